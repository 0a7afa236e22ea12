// SPDX-License-Identifier: MIT
// The operating table: the TBLPIN figure slides left with the probe, then the
// probe is taken away and the head changes.
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

// Position 49.
void shot_operating_table() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_background("TableOp.gif");
        // The bare table room stays on screen while the figures load.
        copy_background();
        end_frame_wait_first();
        upload_palette();
        for (int slot = 35; slot <= 40; ++slot) free_sprite_image(slot);
        load_sprite("Table.gif", 35, 201, 119);
        load_sprite("TBLPIN1.gif", 36, 125, 206);
        load_sprite("TBLPIN2.gif", 37, 125, 206);
        load_sprite("Tete111.gif", 38, 95, 136);
        load_sprite("Tete222.gif", 39, 95, 136);
        load_sprite("SONDE.gif", 40, 40, 150);
        set_actor(2, 40, 40, 13);   // probe
        set_actor(3, 36, 37, 13);   // TBLPIN
        set_actor(4, 35, 35, 5);    // table
        set_actor(5, 38, 38, 5);    // head
        sv_b = ON;                  // probe shown
        sv_a = 0;
    }
    sv_a += 5;
    if (sv_a > 200) {
        // Slide over: the probe goes, TBLPIN settles, the head changes.
        sv_b = OFF;
        sprite_table[3]->first_frame = 36;
        sprite_table[3]->last_frame = 36;
        sprite_table[5]->first_frame = 39;
        sprite_table[5]->last_frame = 39;
        sv_a = 200;
    }
    copy_background();
    draw_sprite(3, 450 - sv_a / 2, 160);
    if (sv_b == ON) draw_sprite(2, 430 - sv_a / 2, 120);
    draw_sprite(5, 248, 123);
    draw_sprite(4, 198, 254);
    end_frame_present_first();
}
