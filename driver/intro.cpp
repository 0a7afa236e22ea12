// SPDX-License-Identifier: MIT
// Intro: the logo slides down into view.
#include <cstring>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"

// Draws one frame of the logo slide per call; shot_ready limits the set-up to the first, and sv_a
// falls by 3 each time until it rests at 0.
void intro_frame() {
    if (shot_ready == 0) {
        load_background("Logod.gif");
        std::memset(back_buffer, 0, SCREEN_BYTES);
        back_buffer_written(0, SCREEN_BYTES);
        present_frame();
        wait_frame();
        upload_palette();
        shot_ready = 9912345;
        sv_a = 480;
    }
    sv_a -= 3;
    if (sv_a < 0) sv_a = 0;
    // At sv_a 477, the picture's last three rows fill the screen's top.
    std::memcpy(back_buffer, background + size_t(sv_a) * 640, size_t(480 - sv_a) * 640);
    back_buffer_written(0, size_t(480 - sv_a) * 640);
    present_frame();
    wait_frame();
}
