// SPDX-License-Identifier: MIT
// Zafe decor arrival (positions 20, 21): actor 1 slides in from the right
// over "Zafedeco.gif", then stands and cycles its pictures.
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"
#include "shots/zafe_cast.h"

void load_zafe_cast() {
    load_sprite("ZAFE1.GIF", 35, 174, 228);
    load_sprite("ZAFE2.GIF", 36, 174, 228);
    load_sprite("ZAFE3.GIF", 37, 174, 228);
    load_sprite("ZAFE4.GIF", 38, 174, 228);
    load_sprite("ZAFE5.GIF", 39, 174, 228);
    load_sprite("ZAFE6.GIF", 40, 174, 228);
}

namespace {

void show_zafe(int32_t x) {
    copy_background();
    draw_sprite(1, x, 250);
    present_frame();
    wait_frame();
}

}   // namespace

// Position 20: the new set; actor 1 slides in to x 350.
void shot_zafe_arrives() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(35);
        free_sprite_image(36);
        free_sprite_image(37);
        load_zafe_cast();   // 38 to 40 are still empty
        set_actor(1, 38, 38, 5);
        load_background("Zafedeco.gif");

        // The bare picture goes out once under the old colours.
        copy_background();
        present_frame();
        wait_frame();
        upload_palette();

        sv_a = 440;
    }
    sv_a -= 13;
    if (sv_a < 350) sv_a = 350;
    show_zafe(sv_a);
}

// Position 21: actor 1 stands at x 350 and cycles four pictures.
void shot_zafe_anim() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        for (int32_t slot = 35; slot <= 40; ++slot) free_sprite_image(slot);
        load_zafe_cast();
        set_actor(1, 37, 40, 3);
    }
    show_zafe(350);
}
