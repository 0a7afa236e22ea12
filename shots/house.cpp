// SPDX-License-Identifier: MIT
// The house: the bus brings Zafe, drops him off and drives away while SHD2
// rises past.
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

// Maison.gif, shown bare once; its colours go out after it.
void show_house() {
    load_background("Maison.gif");
    copy_background();
    end_frame_wait_first();
    upload_palette();
}

}   // namespace

// Position 66: the bus drives in with Zafe riding inside and stops at -25.
void shot_house_arrival() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(10);
        free_sprite_image(11);
        load_sprite("BUS.gif", 10, 712, 315);
        load_sprite("Zafept.gif", 11, 105, 150);
        set_actor(1, 10, 10, 13);
        set_actor(2, 11, 11, 13);
        show_house();
        sv_b = 0;
        sv_c = 0;
        sv_a = 640;
    }
    sv_a -= 15;
    if (sv_a < -25) sv_a = -25;
    copy_background();
    draw_sprite(2, sv_a + 200, 210);
    draw_sprite(1, sv_a, 170);
    end_frame_wait_first();
}

// Position 67: Zafe walks off slowly, the bus leaves, SHD2 rises from below.
void shot_house_drop_off() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(10);
        free_sprite_image(11);
        free_sprite_image(12);
        load_sprite("BUS.gif", 10, 712, 315);
        load_sprite("Zafept.gif", 11, 105, 150);
        load_sprite("SHD2.gif", 12, 150, 225);
        set_actor(1, 10, 10, 13);
        set_actor(2, 11, 11, 13);
        set_actor(3, 12, 12, 1);
        show_house();
        sv_c = 700;
        sv_b = 0;
        sv_d = 0;   // sv_a goes on from where the bus stopped
    }
    sv_a -= 7;
    if (sv_a < -800) sv_a = -800;
    sv_c -= 10;
    sv_d += 1;
    copy_background();
    draw_sprite(2, 200 - sv_d, 300);
    draw_sprite(1, sv_a, 170);
    draw_sprite(3, 450, sv_c);
    end_frame_wait_first();
}
