// SPDX-License-Identifier: MIT
// A shot's set-up and frames on arbitrary picture bytes: an optional
// full-screen picture into background and palette, then one to three images
// loaded with load_sprite at a given size, and an actor animated over them
// and drawn with draw_sprite at arbitrary positions inside a clip rectangle.
//
// Input: byte 0 flags (bit 0: load a full-screen picture first; bits 1-2:
// images - 1; bits 3-7: frame_delay), bytes 1-4 width and height (signed,
// -16..900, at most 847 x 374 pixels), bytes 5-12 the clip rectangle (within the screen, as the
// shots keep it, possibly empty or inverted), byte 13 the number of draws
// (1-6), then four bytes per draw (column, row: signed 16-bit), then the
// picture file.
//
// Checked: no write outside the picture blocks and back_buffer
// (sanitizers); the frame is the one a plain per-pixel draw gives
// (fuzz/reference.h), so nothing outside the clip rectangle changes; the
// animation steps as documented (the hold of each image) and the actor's
// position is the one passed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/demo.h"
#include "fuzz/fuzz_machine.h"
#include "fuzz/reference.h"
#include "gfx/gfx.h"

namespace {
QuietMachine quiet;
std::vector<uint8_t> expected(BUFFER_BYTES);
constexpr int ACTOR = 1;
constexpr int FIRST_IMAGE = 6;
constexpr size_t CONTROL_BYTES = 14;

int32_t s16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
int32_t u16(const uint8_t* p) { return int32_t(p[0] | p[1] << 8); }
}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quiet.keep_output = false;
    install_machine(&quiet);
    enter_scratch_dir("sprite");
    init_demo();   // no configuration file here: help text, default rate
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < CONTROL_BYTES) return 0;
    const bool full_screen = data[0] & 1;
    const int images = 1 + ((data[0] >> 1) & 3) % 3;
    const int32_t delay = data[0] >> 3;
    // Sizes up to a little more than the show's largest sprite (847 x 374).
    const int32_t w = s16(data + 1) % 901;
    const int32_t h = s16(data + 3) % 901;
    if (w < -16 || h < -16 || w * h > 847 * 374) return 0;
    const int32_t left = u16(data + 5) % 641, top = u16(data + 7) % 481;
    const int32_t right = u16(data + 9) % 641, bottom = u16(data + 11) % 481;
    const int draws = 1 + data[13] % 6;
    const size_t positions = CONTROL_BYTES;
    if (size < positions + size_t(draws) * 4) return 0;
    const size_t picture = positions + size_t(draws) * 4;
    put_file("pic.gif", data + picture, size - picture);

    if (full_screen) {
        gif_width = 640;
        gif_height = 480;
        load_gif("pic.gif", background, BUFFER_BYTES, palette, &gif_width, &gif_height);
        for (int i = 0; i < 768; ++i) FUZZ_CHECK(palette[i] <= 63);
    }
    std::memcpy(back_buffer, background, BUFFER_BYTES);

    for (int k = 0; k < images; ++k) load_sprite("pic.gif", FIRST_IMAGE + k, w, h);
    SpriteSlot* a = sprite_table[ACTOR];
    a->first_frame = FIRST_IMAGE;
    a->last_frame = FIRST_IMAGE + images - 1;
    a->frame_delay = delay;
    a->animate = ON;
    set_sprite_clip(ACTOR, left, top, right, bottom);

    std::memcpy(expected.data(), back_buffer, BUFFER_BYTES);
    int32_t frame = a->frame, count = a->delay_count;   // the animation, modelled
    for (int d = 0; d < draws; ++d) {
        const int32_t column = s16(data + positions + 4 * d);
        const int32_t row = s16(data + positions + 4 * d + 2);
        draw_sprite(ACTOR, column, row);
        const int32_t old = count++;
        if (old > delay) {
            count = 0;
            ++frame;
        }
        if (frame > a->last_frame || frame < a->first_frame) frame = a->first_frame;
        FUZZ_CHECK(a->frame == frame && a->delay_count == count);
        FUZZ_CHECK(a->x == column && a->y == row);
        ref::draw_image(expected.data(), *a, *sprite_table[a->frame]);
    }
    FUZZ_CHECK(std::memcmp(back_buffer, expected.data(), BUFFER_BYTES) == 0);

    // Outside the clip rectangle back_buffer is still the background.
    const bool empty_clip = right <= left || bottom <= top;
    for (int32_t y = 0; y < 482; ++y) {
        const uint8_t* got = back_buffer + size_t(y) * 640;
        const uint8_t* bg = background + size_t(y) * 640;
        if (empty_clip || y < top || y >= bottom) {
            FUZZ_CHECK(std::memcmp(got, bg, 640) == 0);
        } else {
            FUZZ_CHECK(std::memcmp(got, bg, size_t(left)) == 0);
            FUZZ_CHECK(std::memcmp(got + right, bg + right, size_t(640 - right)) == 0);
        }
    }

    for (int k = 0; k < images; ++k) free_sprite_image(FIRST_IMAGE + k);
    return 0;
}
