// SPDX-License-Identifier: MIT
#include "host/common/argb.h"

#include <algorithm>
#include <cstring>

#include "host/common/png_write.h"
#include "platform/host.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 headers build some results on a deliberately undefined
// value, which -Wuninitialized reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
// Turns a display snapshot's palette indices into 32-bit pixels, whole or for a range of rows, and
// works out which rows a change touches. The conversions all end in snapshot_rows_to_argb, which
// builds one palette per call and then picks a row routine: the AVX-512 VBMI one while
// vector_lookups is on, the plain table lookup otherwise. At larger scales a row is widened once
// and copied down. vector_lookups is shared by all callers and starts as what the processor
// supports.
#define VZ_ARGB_VBMI 1
#endif

namespace {

constexpr int W = 640, H = 480;

struct Palette {
    uint32_t argb[256];
    // row_vbmi reads these with aligned loads, which fault on an address that is not a multiple of
    // 64, so the alignment must stay.
    alignas(64) uint8_t b[256], g[256], r[256];   // the channels, for the vector lookups
};

// Fills both forms from the same widened channels, so that portable and vector rows give equal
// pixels. A colour is three dac entries in the order red, green, blue: index 5 reads dac[15],
// dac[16] and dac[17].
void make_palette(const DisplaySnapshot& s, Palette& p) {
    for (int i = 0; i < 256; ++i) {
        p.r[i] = widen6(s.dac[i * 3]);
        p.g[i] = widen6(s.dac[i * 3 + 1]);
        p.b[i] = widen6(s.dac[i * 3 + 2]);
        p.argb[i] = 0xFF000000u | uint32_t(p.r[i]) << 16 | uint32_t(p.g[i]) << 8 | p.b[i];
    }
}

// One row of 640 pixels. Eight pixels from one 64-bit load: twice as fast as
// a load per byte.
void row_portable(const uint8_t* src, const Palette& p, uint32_t* dst) {
    for (int i = 0; i < W; i += 8) {
        uint64_t w;
        std::memcpy(&w, src + i, 8);
        // Byte k of the load, counted from the lowest, is pixel i + k; this relies on a
        // little-endian machine.
        for (int k = 0; k < 8; ++k) dst[i + k] = p.argb[(w >> (8 * k)) & 0xFF];
    }
}

#ifdef VZ_ARGB_VBMI
template <bool Streamed>
__attribute__((target("avx512f"))) inline void store(uint32_t* at, __m512i v) {
    if (Streamed)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(at), v);
    else
        _mm512_storeu_si512(at, v);
}

// 64 pixels at a time: each channel looked up in its 256-byte table by two
// 128-entry byte permutes (the index's bit 7 picks which), then the three
// channels and the alpha interleaved into 32-bit pixels. The interleave works
// within 128-bit lanes; the indices are put in the order that makes its
// output come out in place (pixel 16j + 4L + t at byte 16L + 4j + t).
//
// Doubled (the window's default size on most screens), each pixel is stored
// twice over in two rows straight from the registers.
//
// Streamed, the stores bypass the cache (64-byte aligned rows only): for
// memory another process reads next, like a window's shared image.
template <bool Doubled, bool Streamed>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void row_vbmi(const uint8_t* src,
                                                                     const Palette& p,
                                                                     uint32_t* dst, size_t pitch) {
    // ORDER[16] is 4, for example: pixel 4 moves to the start of the second 128-bit lane, where
    // the unpacks leave pixels 4-7 as the second lane of px[0].
    alignas(64) static constexpr uint8_t ORDER[64] = {
        0,  1,  2,  3,  16, 17, 18, 19, 32, 33, 34, 35, 48, 49, 50, 51, 4,  5,  6,  7,  20, 21,
        22, 23, 36, 37, 38, 39, 52, 53, 54, 55, 8,  9,  10, 11, 24, 25, 26, 27, 40, 41, 42, 43,
        56, 57, 58, 59, 12, 13, 14, 15, 28, 29, 30, 31, 44, 45, 46, 47, 60, 61, 62, 63};
    const __m512i order = _mm512_load_si512(ORDER);
    const __m512i b0 = _mm512_load_si512(p.b), b1 = _mm512_load_si512(p.b + 64);
    const __m512i b2 = _mm512_load_si512(p.b + 128), b3 = _mm512_load_si512(p.b + 192);
    const __m512i g0 = _mm512_load_si512(p.g), g1 = _mm512_load_si512(p.g + 64);
    const __m512i g2 = _mm512_load_si512(p.g + 128), g3 = _mm512_load_si512(p.g + 192);
    const __m512i r0 = _mm512_load_si512(p.r), r1 = _mm512_load_si512(p.r + 64);
    const __m512i r2 = _mm512_load_si512(p.r + 128), r3 = _mm512_load_si512(p.r + 192);
    const __m512i alpha = _mm512_set1_epi8(char(0xFF));
    // The arguments run from the highest element down, so this selects pixels 0, 0, 1, 1 up to 7,
    // 7 and twice_hi does the same for 8 to 15.
    const __m512i twice_lo = _mm512_set_epi32(7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
    const __m512i twice_hi =
        _mm512_set_epi32(15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8);
    for (int i = 0; i < W; i += 64) {
        const __m512i idx = _mm512_permutexvar_epi8(order, _mm512_loadu_si512(src + i));
        // The permutes use only the low seven bits of an index. Index 200 has bit 7 set and 72
        // below it, so the blend takes byte 72 of the pair b2, b3, which is p.b[200].
        const __mmask64 high = _mm512_movepi8_mask(idx);
        const __m512i b = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(b0, idx, b1),
                                                 _mm512_permutex2var_epi8(b2, idx, b3));
        const __m512i g = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(g0, idx, g1),
                                                 _mm512_permutex2var_epi8(g2, idx, g3));
        const __m512i r = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(r0, idx, r1),
                                                 _mm512_permutex2var_epi8(r2, idx, r3));
        // The bytes come out as blue, green, red, alpha, which a little-endian machine reads as
        // 0xAARRGGBB; px[j] holds the sixteen pixels from i + 16j on.
        const __m512i bg_lo = _mm512_unpacklo_epi8(b, g), bg_hi = _mm512_unpackhi_epi8(b, g);
        const __m512i ra_lo = _mm512_unpacklo_epi8(r, alpha),
                      ra_hi = _mm512_unpackhi_epi8(r, alpha);
        const __m512i px[4] = {
            _mm512_unpacklo_epi16(bg_lo, ra_lo), _mm512_unpackhi_epi16(bg_lo, ra_lo),
            _mm512_unpacklo_epi16(bg_hi, ra_hi), _mm512_unpackhi_epi16(bg_hi, ra_hi)};
        for (int j = 0; j < 4; ++j) {
            if (!Doubled) {
                store<Streamed>(dst + i + 16 * j, px[j]);
                continue;
            }
            const __m512i lo = _mm512_permutexvar_epi32(twice_lo, px[j]);
            const __m512i hi = _mm512_permutexvar_epi32(twice_hi, px[j]);
            uint32_t* a = dst + 2 * (i + 16 * j);
            // The pitch counts bytes, not pixels, hence the step through uint8_t*.
            uint32_t* b = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(a) + pitch);
            store<Streamed>(a, lo);
            store<Streamed>(a + 16, hi);
            store<Streamed>(b, lo);
            store<Streamed>(b + 16, hi);
        }
    }
}

// All three features are needed, since row_vbmi is compiled for them and would stop on an illegal
// instruction without them. This runs during static initialisation, so the processor data is set
// up before it is queried.
bool has_vbmi() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}
const bool VBMI = has_vbmi();
#else
constexpr bool VBMI = false;
#endif

// Must stay below VBMI: within a file, dynamic initialisation follows the order of definition.
bool vector_lookups = VBMI;

void widen_row(const uint32_t* src, int scale, uint32_t* dst) {
    for (int i = 0; i < W; ++i)
        for (int k = 0; k < scale; ++k) dst[i * scale + k] = src[i];
}

}   // namespace

bool argb_vector_lookups(bool allowed) {
    vector_lookups = allowed && VBMI;
    return vector_lookups;
}

void snapshot_rows_to_argb(const DisplaySnapshot& s, int scale, int first, int end,
                           uint32_t* pixels, size_t pitch, bool shared) {
    // Here y counts output rows from the top of the whole scaled picture, while pixels points at
    // row first * scale. With first 10 and scale 2, y = 21 is one pitch below pixels.
    auto row_at = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                           size_t(y - first * scale) * pitch);
    };
    const size_t row_bytes = size_t(W) * size_t(scale) * 4;
    if (s.mode != 0x101) {
        // Clears only the pixels; any padding between the end of a row and the next pitch is left
        // alone.
        for (int y = first * scale; y < end * scale; ++y) std::memset(row_at(y), 0, row_bytes);
        return;
    }
    Palette p;
    make_palette(s, p);
#ifdef VZ_ARGB_VBMI
    if (vector_lookups && scale <= 2) {
        // Streaming stores fault on unaligned addresses, and the OR tests start and pitch
        // together: a pitch of 2560 passes, 2564 leaves bit 2 set and gets ordinary stores.
        const bool stream = shared && ((reinterpret_cast<uintptr_t>(pixels) | pitch) & 63) == 0;
        auto row = stream ? (scale == 1 ? row_vbmi<false, true> : row_vbmi<true, true>)
                          : (scale == 1 ? row_vbmi<false, false> : row_vbmi<true, false>);
        for (int y = first; y < end; ++y) row(s.vram + size_t(y) * W, p, row_at(scale * y), pitch);
        // Streaming stores are weakly ordered. The fence puts them before any later store, such as
        // one that tells a reader the picture is ready.
        if (stream) _mm_sfence();
        return;
    }
#endif
    alignas(64) uint32_t line[W];
    for (int y = first; y < end; ++y) {
        uint32_t* out = row_at(y * scale);
        if (scale == 1) {
            row_portable(s.vram + size_t(y) * W, p, out);
            continue;
        }
#ifdef VZ_ARGB_VBMI
        if (vector_lookups)
            row_vbmi<false, false>(s.vram + size_t(y) * W, p, line, 0);
        else
#endif
            row_portable(s.vram + size_t(y) * W, p, line);
        widen_row(line, scale, out);
        // With scale 3, picture row 5 is widened into output row 15 and copied to 16 and 17.
        for (int k = 1; k < scale; ++k) std::memcpy(row_at(y * scale + k), out, row_bytes);
    }
}

void snapshot_to_argb_scaled(const DisplaySnapshot& s, int scale, uint32_t* pixels, size_t pitch,
                             bool shared) {
    snapshot_rows_to_argb(s, scale, 0, H, pixels, pitch, shared);
}

std::vector<RowRun> changed_rows(const DisplayChange& c) {
    // A register change can recolour any pixel, so the block flags do not matter then.
    if (c.registers) return {{0, H}};
    std::vector<RowRun> runs;
    for (size_t b = 0; b * VGA_BLOCK_BYTES < size_t(W) * H; ++b) {
        if (!c.block(b)) continue;
        // Blocks need not end where rows do, so first rounds down and end rounds up. If a block
        // were 4096 bytes, block 1 would touch rows 6 to 12, giving [6, 13).
        const int first = int(b * VGA_BLOCK_BYTES / W);
        const int end = std::min(H, int(((b + 1) * VGA_BLOCK_BYTES + W - 1) / W));
        // Blocks come in ascending order, so comparing with the last run is enough; neighbours
        // that share a row or just touch become one run.
        if (!runs.empty() && runs.back().end >= first)
            runs.back().end = end;
        else
            runs.push_back({first, end});
    }
    return runs;
}

void snapshot_to_argb(const DisplaySnapshot& s, uint32_t* pixels) {
    snapshot_to_argb_scaled(s, 1, pixels, W * 4, false);
}
