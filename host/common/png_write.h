// PNG output of what the display shows.
#pragma once
#include <cstdint>
#include <string>

struct DisplaySnapshot;

// 6-bit colour register value widened to 8 bits: v*255/63, rounded.
inline uint8_t widen6(uint8_t v) { return uint8_t((unsigned(v & 63) * 255 + 31) / 63); }

// RGB bytes (640*480*3) of a snapshot as the display shows it; black when the
// display is not in graphics mode.
void snapshot_to_rgb(const DisplaySnapshot& s, uint8_t* rgb);
bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height);
bool write_snapshot_png(const std::string& path, const DisplaySnapshot& s);
