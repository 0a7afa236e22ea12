// SPDX-License-Identifier: MIT
// The show's globals back to their state at program start, so that the show
// can run again in the same process.
#include <cstdlib>
#include <cstring>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"

void show_reset() {
    // What init_demo took and a show left early (a key in the start-up, a
    // music error, a cut run) did not give back. The music system's own reset
    // frees the modules these handles point to.
    for (SpriteSlot*& s : sprite_table) {
        if (!s) continue;
        std::free(s->pixels);
        std::free(s);
        s = nullptr;
    }
    std::free(palette);
    std::free(background);
    std::free(gif_scratch);
    std::free(back_buffer);
    palette = background = gif_scratch = back_buffer = nullptr;
    frame_marks_reset();
    gif_width = 0;
    gif_height = 0;

    main_module = nullptr;
    finale_module = nullptr;
    music_status = 0;
    retrace_sync = 0;

    vblank_rate = 0;
    frame_count.store(0);
    frame_flag.store(0);
    ON.store(0);
    OFF.store(0);
    std::memset(config_token, 0, sizeof config_token);
    config_found = 0;

    shot_index = 0;
    shot_ready = 0;
    demo_over = 0;
    sv_a = sv_b = sv_c = sv_d = sv_e = sv_f = sv_g = 0;
}
