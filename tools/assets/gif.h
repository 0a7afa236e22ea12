// SPDX-License-Identifier: MIT
// GIF files in the subset the show reads: GIF87a, a 256-entry global colour table right after
// the screen descriptor, one image with no local colour table, no interlace, no extensions.
// The writer; the reader is the checker's (gif_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draw.h"
#include "gif_reader.h"

// Encodes with LZW, minimum code size 8, codes up to 12 bits, a clear code whenever the
// table fills.
std::vector<uint8_t> encode_gif(int width, int height, const std::vector<uint8_t>& pixels,
                                const Palette& palette);
