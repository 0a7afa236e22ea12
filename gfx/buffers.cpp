// SPDX-License-Identifier: MIT
// Frame buffers, palette, sprite storage and display output.
#include <cstdlib>
#include <cstring>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "platform/dos.h"
#include "platform/observe.h"
#include "platform/vga.h"

SpriteSlot* sprite_table[SPRITE_TABLE_SIZE];
uint8_t* back_buffer;
uint8_t* background;
uint8_t* gif_scratch;
uint8_t* palette;
int32_t gif_width;
int32_t gif_height;

void present_frame() {
    for (uint16_t bank = 0; bank < 5; ++bank) {
        vesa_set_window(bank);
        const size_t words = bank < 4 ? 16384 : 11264;
        vga_window_copy(back_buffer + size_t(bank) * 65536, words * 4);
    }
    observe_present();
}

void wait_frame() {
    for (;;) {
        const uint32_t ticket = dos_timer_ticks();
        if (frame_flag.load() == uint32_t(ON)) break;
        dos_idle_until_tick(ticket);
    }
    frame_flag.store(uint32_t(OFF));
}

void upload_palette() {
    outp(0x3C8, 0);
    for (int i = 0; i < 768; ++i) outp(0x3C9, palette[i]);
}

void load_background(const char* name) {
    gif_width = 640;
    gif_height = 480;
    load_gif(name, background, BUFFER_BYTES, palette, &gif_width, &gif_height);
}

void copy_background() { std::memcpy(back_buffer, background, SCREEN_BYTES); }

const char SIGN_OFF_TEXT[] = "\nFin de la d\x82mo. Merci d'avoir regard\x82, et \x85 bient\x93t!\n";

void close_demo() {
    for (int i = 0; i < SPRITE_TABLE_SIZE; ++i) {
        SpriteSlot* slot = sprite_table[i];
        if (slot) {
            std::free(slot->pixels);
            std::free(slot);
            sprite_table[i] = nullptr;
        } else {
            // The show lists every empty table entry as it goes (a debugging
            // aid of its own, left in): " 100" to " 256" after a normal run.
            dos_printf(" %d", i);
        }
    }
    std::free(palette);
    std::free(background);
    std::free(gif_scratch);
    std::free(back_buffer);
    palette = background = gif_scratch = back_buffer = nullptr;
    vga_set_mode(3);
    dos_printf("%s", SIGN_OFF_TEXT);
}
