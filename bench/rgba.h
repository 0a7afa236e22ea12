// SPDX-License-Identifier: MIT
// Conversion of display memory and colour registers to the window's 32-bit
// pixels (0xAARRGGBB), as the real-time host does once per shown retrace.
#pragma once
#include <cstdint>

struct DisplaySnapshot;

// The host's own conversion (snapshot_to_argb: 64 pixels at a time by byte
// permutes with AVX-512 VBMI, else a 256-entry table and eight pixels from
// one 64-bit load; argb_vector_lookups picks).
void rgba_convert_host(const DisplaySnapshot& s, uint32_t* pixels);
// The plain form, one lookup per byte load, for comparison.
void rgba_convert_plain(const DisplaySnapshot& s, uint32_t* pixels);
