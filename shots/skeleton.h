// SPDX-License-Identifier: MIT
// Steps every shot is built from.
#pragma once
#include <cstdint>

// An actor's animation range and hold; `animate` switched on.
void set_actor(int32_t actor, int32_t first, int32_t last, int32_t delay);
// The same without touching `animate`.
void set_actor_frames(int32_t actor, int32_t first, int32_t last, int32_t delay);
// Ending a frame.
void end_frame_present_first();
void end_frame_wait_first();
