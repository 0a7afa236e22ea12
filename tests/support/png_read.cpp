// SPDX-License-Identifier: MIT
#include "tests/support/png_read.h"

#include <png.h>

#include <cstdio>

// Decodes a PNG through libpng into tightly packed 8-bit RGB rows. Palette, grey, low-depth and
// 16-bit images are all converted before the size and rows are read, so one buffer layout fits
// them.
RgbImage read_png_rgb(const std::string& path) {
    RgbImage img;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return img;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call jumps back here and makes setjmp nonzero, so both structs
    // and the file are released and the pixels come back empty.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        img.rgb.clear();
        return img;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    img.width = int(png_get_image_width(png, info));
    img.height = int(png_get_image_height(png, info));
    img.rgb.resize(size_t(img.width) * size_t(img.height) * 3);
    for (int y = 0; y < img.height; ++y)
        png_read_row(png, img.rgb.data() + size_t(y) * size_t(img.width) * 3, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return img;
}
