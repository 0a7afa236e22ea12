// Conversion of display memory and colour registers to the window's 32-bit
// pixels (0xAARRGGBB), as the real-time host does once per shown retrace.
#pragma once
#include <cstdint>

struct DisplaySnapshot;

// The host's own conversion (snapshot_to_argb: a 256-entry table, eight
// pixels from one 64-bit load).
void rgba_convert_host(const DisplaySnapshot& s, uint32_t* pixels);
// The plain form, one lookup per byte load, for comparison.
void rgba_convert_plain(const DisplaySnapshot& s, uint32_t* pixels);
