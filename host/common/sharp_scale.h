// SPDX-License-Identifier: MIT
// Enlarging (or shrinking) the 640x480 picture to any size with sharp edges:
// nearest-neighbour up to the next whole multiple of the picture, then
// smoothly down to the size asked for. Every source pixel covers the same
// number of output pixels give or take one, and only the output pixels on
// the boundary between two source pixels are blended.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// How one output column (or row) is made: source `a` and `b` mixed as
// (a * (256 - w) + b * w) / 256; `w` is 0 wherever one source pixel covers
// the output pixel whole.
struct SharpTap {
    uint16_t a, b;
    uint16_t w;
};
// The taps for `out` output pixels from `in` source pixels.
std::vector<SharpTap> sharp_taps(int in, int out);

// A reusable scaler for one output size.
class SharpScaler {
public:
    SharpScaler(int in_w, int in_h, int out_w, int out_h);
    int out_w() const { return out_w_; }
    int out_h() const { return out_h_; }
    // `src`: in_h rows of in_w 0xAARRGGBB pixels; `dst`: out_h rows `pitch`
    // bytes apart.
    void scale(const uint32_t* src, uint32_t* dst, size_t pitch);
    // The output rows [first, second) that source rows [first, end) go into.
    std::pair<int, int> out_rows(int first, int end) const;
    // Only those output rows; `dst` is where the first of them goes.
    void scale_rows(const uint32_t* src, uint32_t* dst, size_t pitch, int first, int end);

private:
    void scale_row(const uint32_t* src_row, uint32_t* out);
    int in_w_, in_h_, out_w_, out_h_;
    std::vector<SharpTap> cols_, rows_;
    std::vector<uint32_t> line_a_, line_b_;
    int line_a_row_ = -1, line_b_row_ = -1;
};

// How the player fits the picture into its window or screen.
enum class Scaling {
    sharp,     // the largest 4:3 size that fits (whole multiples where they nearly fill it)
    integer,   // whole multiples only (the largest 4:3 size when not even one fits)
};
