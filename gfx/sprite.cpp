// SPDX-License-Identifier: MIT
// Sprite slots and actors.
#include <cstddef>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 headers build some results on a deliberately undefined
// value, which -Wuninitialized reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "driver/demo.h"
#include "gfx/gfx.h"

void load_sprite(const char* name, int32_t slot, int32_t width, int32_t height) {
    gif_width = width;
    gif_height = height;
    if (width <= 0 || height <= 0) return;
    SpriteSlot* s = sprite_table[slot];
    if (!s) return;
    s->width = width;
    s->height = height;
    const size_t bytes = size_t(width) * size_t(height);
    // A fresh block holds zeros, like the other buffers, so that a picture
    // that is missing or cut short leaves the same pixels on every run.
    s->pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!s->pixels) return;
    load_gif(name, s->pixels, bytes, gif_scratch, &gif_width, &gif_height);
    s->frame = 0;
    s->delay_count = 0;
}

void free_sprite_image(int32_t slot) {
    SpriteSlot* s = sprite_table[slot];
    if (s->pixels) {
        sprite_pictures_changed();
        std::free(s->pixels);
        s->pixels = nullptr;
    }
}

void set_sprite_clip(int32_t slot, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    SpriteSlot* s = sprite_table[slot];
    s->clip_left = left;
    s->clip_top = top;
    s->clip_right = right;
    s->clip_bottom = bottom;
}

namespace {
// One row of a sprite: every pixel that is not colour 0 replaces the frame's.
// Sixteen pixels at a time: where the picture holds 0 the frame's byte is
// kept (source | (frame & (source == 0))), which stores back the same byte.
void copy_row_plain(uint8_t* dst, const uint8_t* src, size_t n) {
    size_t c = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; c + 16 <= n; c += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + c));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + c));
        const __m128i keep = _mm_and_si128(_mm_cmpeq_epi8(s, zero), d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + c), _mm_or_si128(s, keep));
    }
#endif
    for (; c < n; ++c) {
        const uint8_t p = src[c];
        if (p != 0) dst[c] = p;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VZ_SPRITE_AVX512 1
// Sixty-four pixels at a time where the processor has byte-masked stores
// (AVX-512 BW): only the bytes that are not 0 are written, the frame's are
// not read; the end of the row with a shorter mask.
__attribute__((target("avx512f,avx512bw,bmi2"))) void copy_row_masked(uint8_t* dst,
                                                                      const uint8_t* src,
                                                                      size_t n) {
    size_t c = 0;
    for (; c + 64 <= n; c += 64) {
        const __m512i s = _mm512_loadu_si512(src + c);
        _mm512_mask_storeu_epi8(dst + c, _mm512_test_epi8_mask(s, s), s);
    }
    if (c < n) {
        const __mmask64 tail = _bzhi_u64(~0ULL, unsigned(n - c));
        const __m512i s = _mm512_maskz_loadu_epi8(tail, src + c);
        _mm512_mask_storeu_epi8(dst + c, _mm512_test_epi8_mask(s, s) & tail, s);
    }
}
#endif

using RowCopy = void (*)(uint8_t*, const uint8_t*, size_t);
bool has_masked_stores() {
#ifdef VZ_SPRITE_AVX512
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}
RowCopy choose_row_copy(bool vector) {
#ifdef VZ_SPRITE_AVX512
    if (vector && has_masked_stores()) return copy_row_masked;
#endif
    (void)vector;
    return copy_row_plain;
}
RowCopy copy_row_transparent = choose_row_copy(true);
}   // namespace

bool sprite_masked_stores(bool allowed) {
    copy_row_transparent = choose_row_copy(allowed);
    return copy_row_transparent != copy_row_plain;
}

void draw_sprite(int32_t slot, int32_t column, int32_t row) {
    SpriteSlot* a = sprite_table[slot];

    a->animate = ON;
    const int32_t old = a->delay_count;
    a->delay_count = old + 1;
    if (old > a->frame_delay) {
        a->delay_count = 0;
        a->frame += 1;
    }
    if (a->frame > a->last_frame) a->frame = a->first_frame;
    if (a->frame < a->first_frame) a->frame = a->first_frame;
    const SpriteSlot* img = sprite_table[a->frame];

    a->x = column + img->offset_x;
    a->y = row + img->offset_y;

    a->visible = ON;
    const int32_t right = a->x + img->width;
    const int32_t bottom = a->y + img->height;
    if (a->clip_left >= right || bottom <= a->clip_top || a->clip_right <= a->x ||
        a->clip_bottom <= a->y)
        return;
    const int32_t cut_left = a->clip_left > a->x ? a->clip_left - a->x : 0;
    const int32_t cut_top = a->y < a->clip_top ? a->clip_top - a->y : 0;
    const int32_t cut_right = right > a->clip_right ? right - a->clip_right : 0;
    const int32_t cut_bottom = bottom > a->clip_bottom ? bottom - a->clip_bottom : 0;
    if (!img->pixels) return;

    const int32_t w = img->width;
    const int32_t col_end = w - cut_right;
    const int32_t row_end = img->height - cut_bottom;
    if (col_end <= cut_left) return;   // an empty clip rectangle (left at or past right)
    const size_t span = size_t(col_end - cut_left);
    if (cut_top >= row_end) return;
    const ptrdiff_t first = ptrdiff_t(a->y + cut_top) * SCREEN_W + a->x + cut_left;
    if (first >= 0) {
        sprite_drawn(img->pixels + size_t(cut_top) * size_t(w) + cut_left, size_t(w), size_t(first),
                     span, size_t(row_end - cut_top));
    } else {
        // Rows that start before the buffer: all the bytes up to the last.
        const ptrdiff_t end = ptrdiff_t(a->y + row_end - 1) * SCREEN_W + a->x + col_end;
        if (end > 0) back_buffer_written(0, size_t(end));
    }
    for (int32_t r = cut_top; r < row_end; ++r) {
        const uint8_t* src = img->pixels + size_t(r) * size_t(w) + cut_left;
        uint8_t* dst = back_buffer + ptrdiff_t(a->y + r) * SCREEN_W + a->x + cut_left;
        copy_row_transparent(dst, src, span);
    }
}
