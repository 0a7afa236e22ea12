// SPDX-License-Identifier: MIT
// Zafedeco scene (position 32): the Zafe set once more, actor 1 cycling its
// pictures in place.
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"
#include "shots/zafe_cast.h"

void shot_zafe_deco() {
    if (shot_ready == 0) {
        for (int32_t slot = 35; slot <= 40; ++slot) free_sprite_image(slot);
        load_zafe_cast();

        shot_ready = 12345;
        set_actor(1, 37, 40, 3);

        load_background("Zafedeco.gif");

        // The bare picture first, under the old colours.
        copy_background();
        present_frame();
        wait_frame();
        upload_palette();
    }
    copy_background();
    draw_sprite(1, 350, 250);
    present_frame();
    wait_frame();
}
