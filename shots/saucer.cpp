// SPDX-License-Identifier: MIT
// Saucer, still pictures and peeking head (positions 23 to 28).
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

// An actor's settings with its animation started afresh.
void set_fresh_frames(int32_t actor, int32_t first, int32_t last, int32_t delay) {
    set_actor(actor, first, last, delay);
    sprite_table[actor]->frame = 0;
    sprite_table[actor]->delay_count = 0;
}

// One picture, presented once when the position begins; later calls return
// at once and the picture stays on the display.
void still_picture(const char* name) {
    if (shot_ready != 0) return;
    shot_ready = 12345;
    load_background(name);
    copy_background();
    present_frame();
    wait_frame();
    upload_palette();
}

}   // namespace

// Positions 23, 24: the saucer drifts behind the bars. sv_a is the pass count
// kept by the dispatcher.
void shot_saucer_bars() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_background("Libil1.gif");
        copy_background();
        free_sprite_image(30);
        free_sprite_image(31);
        load_sprite("BARREAUX.GIF", 30, 320, 176);
        load_sprite("SOUCOUPE.GIF", 31, 117, 33);
        set_fresh_frames(2, 30, 30, 7);
        set_fresh_frames(3, 31, 31, 7);

        // The plain picture, no bars, no saucer.
        present_frame();
        wait_frame();
        upload_palette();
    }
    copy_background();
    draw_sprite(3, sv_a / 4 + 95, sv_a / 4 + 100);
    draw_sprite(2, 66, 49);
    present_frame();
    wait_frame();
}

void shot_still_dessus() { still_picture("Dessus.gif"); }
void shot_still_bleu() { still_picture("Bleu.gif"); }
void shot_still_portech() { still_picture("Portech.gif"); }

// Position 28: a head slides out from behind an edge at x 414 over the last
// still picture.
void shot_head_peek() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(35);
        load_sprite("Tetepin2.gif", 35, 58, 119);
        set_actor(4, 35, 35, 3);
        set_sprite_clip(4, 414, 1, 640, 480);
        sv_b = 363;
    }
    sv_b += 2;
    if (sv_b > 400) sv_b = 400;
    copy_background();
    draw_sprite(4, sv_b, 140);
    present_frame();
    wait_frame();
}
