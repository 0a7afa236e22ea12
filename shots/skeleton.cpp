#include "shots/skeleton.h"

#include <cstring>

#include "driver/demo.h"
#include "gfx/gfx.h"

void load_background(const char* name) {
    gif_width = 640;
    gif_height = 480;
    load_gif(name, background, BUFFER_BYTES, palette, &gif_width, &gif_height);
}

void copy_background() { std::memcpy(back_buffer, background, SCREEN_BYTES); }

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
