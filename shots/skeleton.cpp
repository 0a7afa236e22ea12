// SPDX-License-Identifier: MIT
#include "shots/skeleton.h"

#include <cstring>

#include "driver/demo.h"
#include "gfx/gfx.h"

// Fills an actor's sprite slot with a picture range and delay, optionally turning animation on,
// and ends a frame in either order; the slot must exist before the call.
void set_actor_frames(int32_t actor, int32_t first, int32_t last, int32_t delay) {
    SpriteSlot* a = sprite_table[actor];
    a->first_frame = first;
    a->last_frame = last;
    a->frame_delay = delay;
}

void set_actor(int32_t actor, int32_t first, int32_t last, int32_t delay) {
    set_actor_frames(actor, first, last, delay);
    sprite_table[actor]->animate = ON;
}

void end_frame_present_first() {
    present_frame();
    wait_frame();
}

void end_frame_wait_first() {
    wait_frame();
    present_frame();
}
