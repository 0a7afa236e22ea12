// SPDX-License-Identifier: MIT
#pragma once

#include "host/common/pixel_font.h"

// The kit draws its labels in the shared pixel font (full face, with descenders).
inline constexpr int GLYPH_WIDTH = FONT_W;
inline constexpr int GLYPH_HEIGHT = FONT_H;          // rows above the baseline
inline constexpr int GLYPH_ROWS = FONT_ROWS;         // with the descenders of g, j, p, q, y
inline constexpr int GLYPH_ADVANCE = FONT_ADVANCE;   // one blank column between letters
// glyph_dot(ch, col, row) (host/common/pixel_font.h) tells whether a dot of a glyph is set.
