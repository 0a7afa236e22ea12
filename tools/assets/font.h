#pragma once

#include "host/common/pixel_font.h"

// The kit draws its labels in the shared pixel font (full face, with descenders).
namespace vzassets {

inline constexpr int kGlyphWidth = FONT_W;
inline constexpr int kGlyphHeight = FONT_H;          // rows above the baseline
inline constexpr int kGlyphRows = FONT_ROWS;         // with the descenders of g, j, p, q, y
inline constexpr int kGlyphAdvance = FONT_ADVANCE;   // one blank column between letters

// Whether the dot at (col, row) of the character's glyph is set.
inline bool glyph_dot(char ch, int col, int row) { return ::glyph_dot(ch, col, row); }

}   // namespace vzassets
