// SPDX-License-Identifier: MIT
// Reading PNG files back in tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // empty: unreadable
};
// Decodes any PNG into 8-bit RGB.
RgbImage read_png_rgb(const std::string& path);
