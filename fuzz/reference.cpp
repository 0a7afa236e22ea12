// SPDX-License-Identifier: MIT
#include "fuzz/reference.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ref {

// Decodes GIF bytes one code at a time and draws sprites one pixel at a time, as slow plain models
// to compare other results with. The decoder joins the data sub-blocks into one bit stream, then
// expands each code through prefix and suffix tables into a stack that is popped into the
// destination. The two functions share no state.
int decode_gif(const uint8_t* data, size_t size, uint8_t* dest, size_t dest_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word) {
    if (size < 6 || std::memcmp(data, "GIF", 3) != 0) return 0;
    if (size < 792) return 0;
    for (int i = 0; i < 768; ++i) palette_sink[i] = uint8_t(data[13 + i] >> 2);
    *width_word = int32_t(data[786] | data[787] << 8);
    *height_word = int32_t(data[788] | data[789] << 8);
    const int minimum = data[791];
    // Tested after the palette and size words are stored, so a bad code size returns 0 with those
    // outputs already set.
    if (minimum < 2 || minimum > 9) return 0;

    // The sub-blocks, joined.
    std::vector<uint8_t> stream;
    for (size_t p = 792; p < size;) {
        const size_t count = data[p++];
        if (count == 0) break;
        for (size_t i = 0; i < count && p < size; ++i) stream.push_back(data[p++]);
    }
    size_t bit = 0;
    int code_size = minimum + 1;
    // Codes are packed lowest bit first and may straddle bytes; too few bits left means failure.
    auto read_code = [&](uint32_t& code) {
        if (bit + size_t(code_size) > stream.size() * 8) return false;
        code = 0;
        for (int i = 0; i < code_size; ++i, ++bit)
            code |= uint32_t((stream[bit / 8] >> (bit % 8)) & 1) << i;
        return true;
    };

    std::vector<uint8_t> suffix(4097, 0), stack(4097, 0);
    std::vector<uint32_t> prefix(4097, 0);
    uint32_t code_limit = 1u << code_size;
    const uint32_t clear_code = 1u << minimum, end_code = clear_code + 1;
    const uint32_t first_free = clear_code + 2;
    uint32_t next_free = first_free, old_code = 0, first_char = 0;
    size_t out = 0;

    for (;;) {
        uint32_t c;
        if (!read_code(c)) return 0;
        if (c == end_code) return 1;
        if (c == clear_code) {
            code_size = minimum + 1;
            next_free = first_free;
            code_limit = 1u << code_size;
            do {
                if (!read_code(c)) return 0;
            } while (c == clear_code);
            if (c == end_code) return 1;
            // After a clear no table entry exists: with minimum 8, a code of 300 is not below 258
            // and becomes pixel 0.
            if (c >= next_free) c = 0;
            old_code = first_char = c;
            if (out == dest_size) return 1;
            dest[out++] = uint8_t(c);
            continue;
        }
        uint32_t code = c;
        size_t sp = 0;
        // A code not yet in the table stands for the previous string plus its own first pixel,
        // pushed first because the stack empties backwards.
        if (code >= next_free) {
            stack[sp++] = uint8_t(first_char);
            code = old_code;
        }
        while (code >= first_free) {
            // Damaged codes can link a chain into a loop; stopping at 4096 leaves room for the
            // final push below.
            if (sp >= 4096) return 0;
            stack[sp++] = suffix[code];
            code = prefix[code];
        }
        stack[sp++] = uint8_t(code);
        // Once 4096 entries exist the table and old_code stay frozen until a clear.
        if (next_free < code_limit) {
            suffix[next_free] = uint8_t(code);
            first_char = code;
            prefix[next_free] = old_code;
            ++next_free;
            old_code = c;
        }
        // With minimum 8, filling entry 511 makes next_free 512, so the next code has 10 bits.
        if (next_free >= code_limit && code_size < 12) {
            code_limit <<= 1;
            ++code_size;
        }
        const size_t room = dest_size - out;
        if (sp >= room) {   // the destination is full: the rest is cut
            for (size_t i = 0; i < room; ++i) dest[out++] = stack[--sp];
            return 1;
        }
        while (sp > 0) dest[out++] = stack[--sp];
    }
}

void draw_image(uint8_t* frame, const SpriteSlot& actor, const SpriteSlot& img) {
    const int32_t x = actor.x, y = actor.y;
    // An empty or inverted clip leaves the loops nothing to do. The clip must lie within the
    // frame, as no other bound is checked.
    if (!img.pixels) return;
    // The picture's rows and columns that fall inside the clip rectangle.
    const int32_t r0 = std::max(0, actor.clip_top - y);
    const int32_t r1 = std::min(img.height, actor.clip_bottom - y);
    const int32_t c0 = std::max(0, actor.clip_left - x);
    const int32_t c1 = std::min(img.width, actor.clip_right - x);
    for (int32_t r = r0; r < r1; ++r)
        for (int32_t c = c0; c < c1; ++c) {
            const uint8_t p = img.pixels[size_t(r) * size_t(img.width) + size_t(c)];
            if (p != 0) frame[size_t(y + r) * 640 + size_t(x + c)] = p;
        }
}

}   // namespace ref
