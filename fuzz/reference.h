// SPDX-License-Identifier: MIT
// Plain reference versions of the decoder and the sprite draw, written
// straight from the algorithms the show documents (one code at a time
// through the prefix chain; one pixel at a time with its zero test). The
// fuzz targets compare the show's own routines with them. (Built without
// coverage feedback: it is the yardstick, not the code under test.)
//
// The hardening choices are the decoder's: the code stream ends at the
// block terminator or at the end of the data (result 0), a picture larger
// than the destination is cut (result 1), a prefix chain longer than the
// stack ends the decode (result 0).
#pragma once
#include <cstdint>

#include "gfx/gfx.h"

namespace ref {

int decode_gif(const uint8_t* data, size_t size, uint8_t* dest, size_t dest_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word);

// The drawing step of draw_sprite for an actor already moved to (x, y).
void draw_image(uint8_t* frame, const SpriteSlot& actor, const SpriteSlot& img);

}   // namespace ref
