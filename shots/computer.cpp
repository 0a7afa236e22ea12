// SPDX-License-Identifier: MIT
// The computer: a still picture, then the arm reaching in to leave the
// 666mhz label, then the arm going back out with the Linux picture shown.
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

void load_labels() {
    load_sprite("Linuxec.gif", 10, 229, 170);
    load_sprite("666mhz.gif", 11, 47, 19);
}

}   // namespace

// Position 68: one frame of the computer, nothing after it.
void shot_computer_still() {
    if (shot_ready != 0) return;
    shot_ready = 12345;
    load_background("Ordi.gif");
    copy_background();
    end_frame_wait_first();
    upload_palette();
}

// Position 69: the arm comes in from the lower right; once there the label
// appears under it.
void shot_computer_arm_in() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(10);
        free_sprite_image(11);
        free_sprite_image(12);
        load_labels();
        load_sprite("Bras.gif", 12, 168, 205);
        set_actor(1, 10, 10, 13);
        set_actor(2, 11, 11, 13);
        set_actor(3, 12, 12, 13);
        load_background("Ordi.gif");
        copy_background();
        end_frame_wait_first();
        upload_palette();
        sv_b = 200;
    }
    copy_background();
    sv_b -= 10;
    if (sv_b < 0) {
        sv_b = 0;
        draw_sprite(2, 424, 251);
    }
    draw_sprite(3, sv_b + 527, sv_b + 242);
    end_frame_wait_first();
}

// Position 70: the arm goes back out; the Linux picture and the label lie
// over it.
void shot_computer_arm_out() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(10);
        free_sprite_image(11);
        load_labels();
        set_actor(1, 10, 10, 13);
        set_actor(2, 11, 11, 13);
    }
    sv_b += 10;
    if (sv_b > 200) sv_b = 200;
    copy_background();
    draw_sprite(3, sv_b + 527, sv_b + 242);
    draw_sprite(1, 97, 148);
    draw_sprite(2, 424, 251);
    end_frame_wait_first();
}
