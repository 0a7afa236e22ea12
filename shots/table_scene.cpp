// SPDX-License-Identifier: MIT
// Rising figure and table scene (positions 29, 30).
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

// The bare new picture goes out before anything is loaded; this one waits
// for the retrace first.
void show_bare_background(const char* name) {
    load_background(name);
    copy_background();
    wait_frame();
    present_frame();
    upload_palette();
}

}   // namespace

// Position 29: a tall figure rises one pixel a pass over "Emmene.gif".
void shot_ping_rise() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        show_bare_background("Emmene.gif");
        free_sprite_image(35);
        free_sprite_image(36);
        load_sprite("Ping1.gif", 35, 265, 315);
        load_sprite("Ping2.gif", 36, 265, 315);
        set_actor(4, 35, 36, 5);
        // Actor 4 keeps this clip for the rest of the show.
        set_sprite_clip(4, 1, 1, 640, 480);
        sv_a = 0;
    }
    sv_a -= 1;
    copy_background();
    draw_sprite(4, 100, sv_a + 300);
    present_frame();
    wait_frame();
}

// Position 30: three figures at the table; actor 3 moves left to x 400 and
// settles on its second picture.
void shot_table_op() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        show_bare_background("TableOp.gif");
        for (int32_t slot = 35; slot <= 40; ++slot) free_sprite_image(slot);
        load_sprite("Table.gif", 35, 201, 119);
        load_sprite("TBLPIN1.gif", 36, 125, 206);
        load_sprite("TBLPIN2.gif", 37, 125, 206);
        load_sprite("Tete111.gif", 38, 95, 136);
        load_sprite("Tete222.gif", 39, 95, 136);
        set_actor(3, 36, 37, 13);
        set_actor(4, 35, 35, 5);
        set_actor(5, 38, 38, 5);
        sv_a = 0;
    }
    const int32_t passes = sv_a;
    sv_a = passes + 1;
    if (passes > 100) {
        sprite_table[3]->first_frame = 37;
        sprite_table[3]->last_frame = 37;
        sv_a = 100;
    }
    copy_background();
    draw_sprite(3, 450 - sv_a / 2, 160);
    draw_sprite(5, 248, 123);
    draw_sprite(4, 198, 254);
    present_frame();
    wait_frame();
}
