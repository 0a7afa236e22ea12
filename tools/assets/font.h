#pragma once

namespace vzassets {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;  // rows above the baseline
inline constexpr int kGlyphRows = 9;    // with the descenders of g, j, p, q, y
inline constexpr int kGlyphAdvance = 6;  // one blank column between letters

// Whether the dot at (col, row) of the character's 5x7 glyph is set.
bool glyph_dot(char ch, int col, int row);

}  // namespace vzassets
