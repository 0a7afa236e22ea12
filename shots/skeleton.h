// Steps every shot is built from.
#pragma once
#include <cstdint>

// Background picture into `background`, its colours into `palette`.
void load_background(const char* name);
// Copy the 640x480 picture of `background` into `back_buffer`.
void copy_background();
// An actor's animation range and hold; `animate` switched on.
void set_actor(int32_t actor, int32_t first, int32_t last, int32_t delay);
// The same without touching `animate`.
void set_actor_frames(int32_t actor, int32_t first, int32_t last, int32_t delay);
// Ending a frame.
void end_frame_present_first();
void end_frame_wait_first();
