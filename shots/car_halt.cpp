// SPDX-License-Identifier: MIT
// The car holding still after the heads have flown off, and the bus stop with
// its three figures waiting.
#include "gfx/gfx.h"
#include "shots/bus_stop.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

void compose_stop() {
    copy_background();
    draw_sprite(2, 200, 180);
    draw_sprite(3, 10, 200);
    draw_sprite(4, 400, 210);
}

}   // namespace

// Position 37: the car stands where the flight left it (Chefdeco picture, car
// and passenger still loaded); only the passenger animates.
void shot_car_halt() {
    if (shot_ready == 0) {
        set_actor_frames(2, 36, 38, 1);
        shot_ready = 12345;
        upload_palette();   // the colours already loaded, sent again
    }
    copy_background();
    draw_sprite(2, 240, 235);
    draw_sprite(1, -60, 200);
    end_frame_present_first();
}

// Positions 50 and 60: the bus stop, B standing at the right, VOLEM talking.
void shot_stop_b_waits() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_stop_cast(Volem::talking);
        set_actor_frames(4, 41, 41, 5);
        set_actor(3, 21, 22, 7);
        set_actor(2, 15, 15, 5);
        load_background("Busdeco.gif");
        compose_stop();
        end_frame_wait_first();
        upload_palette();
    }
    compose_stop();
    end_frame_wait_first();
}
