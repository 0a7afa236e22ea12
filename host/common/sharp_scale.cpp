// SPDX-License-Identifier: MIT
#include "host/common/sharp_scale.h"

#include <algorithm>
#include <cstring>

std::vector<SharpTap> sharp_taps(int in, int out) {
    std::vector<SharpTap> taps(size_t(std::max(out, 0)));
    if (in <= 0 || out <= 0) return taps;
    // The picture enlarged n times by repeating pixels, then sampled at the
    // centre of each output pixel with a linear filter.
    const int64_t n = std::max<int64_t>(1, (int64_t(out) + in - 1) / in);
    const int64_t big = int64_t(in) * n;
    for (int x = 0; x < out; ++x) {
        // Position in the enlarged picture, in 1/256ths: (x + 0.5) * big / out - 0.5.
        const int64_t p = ((2 * int64_t(x) + 1) * big * 256) / (2 * int64_t(out)) - 128;
        int64_t i = p >> 8;   // p may be below 0 at the first pixel
        int64_t f = p & 255;
        if (i < 0) {
            i = 0;
            f = 0;
        }
        if (i >= big - 1) {
            i = big - 1;
            f = 0;
        }
        const uint16_t a = uint16_t(i / n);
        const uint16_t b = uint16_t(std::min<int64_t>(i + 1, big - 1) / n);
        taps[size_t(x)] = a == b || f == 0 ? SharpTap{a, a, 0} : SharpTap{a, b, uint16_t(f)};
    }
    return taps;
}

namespace {

inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    // Red and blue together, then alpha and green, each channel in 16 bits.
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ag =
        ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
    return rb | ag;
}

}   // namespace

SharpScaler::SharpScaler(int in_w, int in_h, int out_w, int out_h)
    : in_w_(in_w),
      in_h_(in_h),
      out_w_(out_w),
      out_h_(out_h),
      cols_(sharp_taps(in_w, out_w)),
      rows_(sharp_taps(in_h, out_h)),
      line_a_(size_t(std::max(out_w, 0))),
      line_b_(size_t(std::max(out_w, 0))) {}

void SharpScaler::scale_row(const uint32_t* s, uint32_t* out) {
    for (int x = 0; x < out_w_; ++x) {
        const SharpTap& t = cols_[size_t(x)];
        out[x] = t.w == 0 ? s[t.a] : mix(s[t.a], s[t.b], t.w);
    }
}

void SharpScaler::scale(const uint32_t* src, uint32_t* dst, size_t pitch) {
    scale_rows(src, dst, pitch, 0, in_h_);
}

std::pair<int, int> SharpScaler::out_rows(int first, int end) const {
    // The taps go down the source in order: the rows that read any of
    // [first, end) are one run.
    auto reads = [&](const SharpTap& t) {
        return (t.a >= first && t.a < end) || (t.w != 0 && t.b >= first && t.b < end);
    };
    int y0 = 0;
    while (y0 < out_h_ && !reads(rows_[size_t(y0)])) ++y0;
    int y1 = y0;
    while (y1 < out_h_ && reads(rows_[size_t(y1)])) ++y1;
    return {y0, y1};
}

void SharpScaler::scale_rows(const uint32_t* src, uint32_t* dst, size_t pitch, int first, int end) {
    line_a_row_ = line_b_row_ = -1;
    const auto [y0, y1] = out_rows(first, end);
    for (int y = y0; y < y1; ++y) {
        uint32_t* out =
            reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + size_t(y - y0) * pitch);
        const SharpTap& t = rows_[size_t(y)];
        // Source rows scaled across once and kept while the next output rows use them.
        auto row = [&](int r) -> const uint32_t* {
            if (r == line_a_row_) return line_a_.data();
            if (r == line_b_row_) return line_b_.data();
            std::swap(line_a_, line_b_);
            std::swap(line_a_row_, line_b_row_);
            scale_row(src + size_t(r) * size_t(in_w_), line_a_.data());
            line_a_row_ = r;
            return line_a_.data();
        };
        if (t.w == 0) {
            std::memcpy(out, row(t.a), size_t(out_w_) * 4);
            continue;
        }
        const uint32_t* a = row(t.a);
        const uint32_t* b = row(t.b);
        for (int x = 0; x < out_w_; ++x) out[x] = mix(a[x], b[x], t.w);
    }
}
