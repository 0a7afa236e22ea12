// SPDX-License-Identifier: MIT
#include "bench/rgba.h"

#include <cstring>

#include "host/common/argb.h"
#include "host/common/png_write.h"
#include "platform/host.h"

namespace {
// Entry i reads red, green and blue from dac[3i], dac[3i+1] and dac[3i+2], each passed through
// widen6; alpha is fixed at 0xFF.
inline void build_lut(const DisplaySnapshot& s, uint32_t* lut) {
    for (int i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | uint32_t(widen6(s.dac[i * 3])) << 16 |
                 uint32_t(widen6(s.dac[i * 3 + 1])) << 8 | widen6(s.dac[i * 3 + 2]);
}
}   // namespace

void rgba_convert_host(const DisplaySnapshot& s, uint32_t* pixels) { snapshot_to_argb(s, pixels); }

void rgba_convert_plain(const DisplaySnapshot& s, uint32_t* pixels) {
    // In a mode other than 0x101 the whole output is zeroed, alpha included, without reading vram
    // or dac.
    if (s.mode != 0x101) {
        std::memset(pixels, 0, 640 * 480 * 4);
        return;
    }
    uint32_t lut[256];
    build_lut(s, lut);
    for (size_t i = 0; i < 640 * 480; ++i) pixels[i] = lut[s.vram[i]];
}
