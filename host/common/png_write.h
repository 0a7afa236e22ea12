// SPDX-License-Identifier: MIT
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
// zlib level 0-9, or -1 for libpng's default.
bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height,
                   int level = -1);
// Straight (not premultiplied) alpha, 4 bytes a pixel.
bool write_png_rgba(const std::string& path, const uint8_t* rgba, int width, int height);
bool write_snapshot_png(const std::string& path, const DisplaySnapshot& s, int level = -1);

// Saves the snapshot as DIR/vzdemo-NNNN.png with the first number whose file
// does not exist yet (the file is created exclusively, so an existing file
// is never overwritten). Returns the path, or "" on failure, with the reason
// in `error` when given.
std::string save_screenshot(const DisplaySnapshot& s, const std::string& dir = ".",
                            std::string* error = nullptr);
