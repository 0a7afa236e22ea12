// SPDX-License-Identifier: MIT
#include "host/common/sheet_layout.h"

#include "host/common/pixel_font.h"
#include "host/common/png_write.h"

// The pixels are packed RGB rows with no padding, so pixel (x, y) starts at byte (y * width + x) *
// 3.
SheetCanvas::SheetCanvas(int width, int height, Rgb8 background)
    : w_(width), h_(height), px_(size_t(width) * size_t(height) * 3) {
    for (size_t i = 0; i < px_.size(); i += 3) {
        px_[i] = background.r;
        px_[i + 1] = background.g;
        px_[i + 2] = background.b;
    }
}

void SheetCanvas::set(int x, int y, Rgb8 c) {
    // rect() and the full face of text() draw through here, so shapes may hang over an edge and
    // lose just the part outside.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    uint8_t* p = &px_[(size_t(y) * size_t(w_) + size_t(x)) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void SheetCanvas::rect(int x, int y, int w, int h, Rgb8 c) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) set(xx, yy, c);
}

void SheetCanvas::text(int x, int y, const std::string& s, Rgb8 c, int k, Face face) {
    if (face == Face::compact) {
        const uint8_t colour[3] = {c.r, c.g, c.b};
        draw_text(px_.data(), w_, h_, x, y, s, colour, k);
        return;
    }
    // Character i starts i * FONT_ADVANCE * k to the right of x, on one line: there is no
    // wrapping, and a newline takes up a cell like another character.
    for (size_t i = 0; i < s.size(); ++i)
        for (int row = 0; row < FONT_ROWS; ++row)
            for (int col = 0; col < FONT_W; ++col)
                if (glyph_dot(s[i], col, row))
                    rect(x + int(i) * FONT_ADVANCE * k + col * k, y + row * k, k, k, c);
}

bool SheetCanvas::write_png(const std::string& path) const {
    return write_png_rgb(path, px_.data(), w_, h_);
}
