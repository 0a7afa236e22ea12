// SPDX-License-Identifier: MIT
// The 5x7 pixel font of every label we draw: on captured pictures, contact
// sheets and the asset kit's pictures. Printable ASCII; other characters come
// out as a hollow box (labels) or as '?' (glyph_dot).
#pragma once
#include <cstdint>
#include <string>

constexpr int FONT_W = 5;         // dots across
constexpr int FONT_H = 7;         // rows above the baseline
constexpr int FONT_ROWS = 9;      // with the descenders of g, j, p, q, y
constexpr int FONT_ADVANCE = 6;   // one blank column between letters

// The compact face: seven rows of the glyph for c, top first, bit 4 the
// leftmost dot; g, j, p, q and y sit on the baseline.
const uint8_t* font_glyph(char c);

// The full face: whether dot (col, row) of c is set, rows 0-8, the last two
// below the baseline for the letters with descenders.
bool glyph_dot(char c, int col, int row);

// Draws text in the compact face into an RGB picture (width w, height h) with
// its top-left corner at (x, y), each font dot as a k x k block; clips at the
// borders.
void draw_text(uint8_t* rgb, int w, int h, int x, int y, const std::string& text,
               const uint8_t colour[3], int k = 1);
int text_width(const std::string& text, int k = 1);
