// SPDX-License-Identifier: MIT
// A display picture as the window's 32-bit pixels (0xAARRGGBB, alpha 0xFF):
// each palette index through the colour registers, widened as widen6 does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host.h"

// 640x480 pixels, rows of 640; black when the display is not in graphics mode.
void snapshot_to_argb(const DisplaySnapshot& s, uint32_t* pixels);
// The same at a whole scale (1-16): every pixel a scale x scale block, into
// 480*scale rows that start `pitch` bytes apart (at least 2560*scale; a
// multiple of 4). `shared`: the pixels are for another process to read (a
// window's shared image), not this one; they are written past the cache.
void snapshot_to_argb_scaled(const DisplaySnapshot& s, int scale, uint32_t* pixels, size_t pitch,
                             bool shared = false);
// Only the picture's rows [first, end), each as snapshot_to_argb_scaled
// writes it; `pixels` is where row `first` goes (its first of `scale` rows).
void snapshot_rows_to_argb(const DisplaySnapshot& s, int scale, int first, int end,
                           uint32_t* pixels, size_t pitch, bool shared = false);

// The picture's rows a change touches, as runs [first, end) from top to
// bottom, those that meet joined: the rows of its changed blocks of display
// memory, or all 480 when its registers changed.
struct RowRun {
    int first, end;
};
std::vector<RowRun> changed_rows(const DisplayChange& c);

// Whether the conversion may use the processor's vector lookups (AVX-512
// VBMI) where it has them; returns whether it uses them now. For tests and
// benchmarks that compare them with the portable form.
bool argb_vector_lookups(bool allowed);
