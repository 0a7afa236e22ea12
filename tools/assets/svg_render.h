// SPDX-License-Identifier: MIT
// Drawing vector art: SVG text rendered by librsvg and cairo into an RGBA image.
//
// Use: `RgbaImage img = render_svg(embedded_file("scenes/Portech.svg"), 640, 480);`
// The document's viewBox (or its width and height) is scaled to fill the image; the result is
// anti-aliased and the same bytes on every run. Pixels are red, green, blue, alpha, 8 bits each,
// row by row, with straight (not premultiplied) alpha: an edge pixel of a shape drawn over
// nothing keeps the shape's own colour and says how much of it covers the pixel.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;   // 4 bytes a pixel
    const uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
    uint8_t* at(int x, int y) { return rgba.data() + (size_t(y) * width + x) * 4; }
};

// Renders `svg` at `width` x `height`; throws std::runtime_error when librsvg cannot read it.
RgbaImage render_svg(std::string_view svg, int width, int height);

// Lays `top` over `base` (same size), straight alpha both.
void composite_over(RgbaImage& base, const RgbaImage& top);
