// Conversion of display memory and colour registers to the window's 32-bit
// pixels (0xAARRGGBB), as the real-time host does once per shown retrace.
#pragma once
#include <cstdint>

struct DisplaySnapshot;

// The host's conversion as it stands: a 256-entry table, then one lookup per
// pixel.
void rgba_convert_host(const DisplaySnapshot& s, uint32_t* pixels);
// The same result, eight pixels from one 64-bit load (the conversion
// proposed for the host).
void rgba_convert_fast(const DisplaySnapshot& s, uint32_t* pixels);
