// A small 5x7 pixel font for labels on captured pictures: digits, lower-case
// letters (upper case is drawn in lower case) and a few signs.
#pragma once
#include <cstdint>
#include <string>

constexpr int FONT_W = 5, FONT_H = 7, FONT_ADVANCE = 6;

// Rows of the glyph for c, top first, bit 4 the leftmost pixel. Characters
// the font lacks come out as a hollow box.
const uint8_t* font_glyph(char c);

// Draws text into an RGB picture (width w, height h) with its top-left corner
// at (x, y), each font pixel as a k x k block; clips at the borders.
void draw_text(uint8_t* rgb, int w, int h, int x, int y, const std::string& text,
               const uint8_t colour[3], int k = 1);
int text_width(const std::string& text, int k = 1);
