// SPDX-License-Identifier: MIT
// The bus ride: the bus drives in, the three small figures board it, take
// their places along it, and the bus drives off with them.
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

// The bus in slot 10 and the three figures in 11-13, each shown by one actor.
void load_bus_and_figures() {
    for (int slot = 10; slot <= 13; ++slot) free_sprite_image(slot);
    load_sprite("BUS.gif", 10, 712, 315);
    load_sprite("Volempt.gif", 11, 105, 150);
    load_sprite("Drupt.gif", 12, 105, 150);
    load_sprite("Zafept.gif", 13, 105, 150);
    for (int actor = 1; actor <= 4; ++actor) set_actor(actor, 9 + actor, 9 + actor, 13);
}

// Each figure moves along the bus to its place.
void spread_out() {
    sv_a += 25;
    if (sv_a > 420) sv_a = 420;
    sv_b += 20;
    if (sv_b > 260) sv_b = 260;
    sv_c += 15;
    if (sv_c > 110) sv_c = 110;
}

}   // namespace

// Position 62: the bus drives in from the right and stops at -25.
void shot_bus_arrives() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_bus_and_figures();
        load_background("Busdecof.gif");
        copy_background();
        end_frame_wait_first();
        upload_palette();
        sv_b = 0;
        sv_c = 0;
        sv_a = 640;
    }
    sv_a -= 15;
    if (sv_a < -25) sv_a = -25;
    copy_background();
    draw_sprite(4, 150, 250);
    draw_sprite(3, 200, 250);
    draw_sprite(2, 250, 250);
    draw_sprite(1, sv_a, 170);
    end_frame_wait_first();
}

// Position 63: the three figures gather and rise by 40 pixels.
void shot_bus_boarding() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_bus_and_figures();
        sv_b = 0;
        sv_c = 0;
    }
    sv_c -= 2;
    if (sv_c < -40) sv_c = -40;
    copy_background();
    draw_sprite(4, 150, 250 + sv_c);
    draw_sprite(3, 150, 250 + sv_c);
    draw_sprite(2, 150, 250 + sv_c);
    draw_sprite(1, -25, 170);
    end_frame_wait_first();
}

// Position 64: the figures move apart along the bus.
void shot_bus_seating() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_bus_and_figures();
        sv_b = 0;
    }
    spread_out();
    copy_background();
    draw_sprite(4, sv_a + 150, 210);
    draw_sprite(3, sv_b + 150, 210);
    draw_sprite(2, sv_c + 150, 210);
    draw_sprite(1, -25, 170);
    end_frame_wait_first();
}

// Position 65: the bus scrolls off to the left with everybody on it.
void shot_bus_departs() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_bus_and_figures();
        sv_d = 0;
    }
    spread_out();
    sv_d += 15;
    copy_background();
    draw_sprite(4, sv_a + 150 - sv_d, 210);
    draw_sprite(3, sv_b + 150 - sv_d, 210);
    draw_sprite(2, sv_c + 150 - sv_d, 210);
    draw_sprite(1, -25 - sv_d, 170);
    end_frame_wait_first();
}
