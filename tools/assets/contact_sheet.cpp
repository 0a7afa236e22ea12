#include "contact_sheet.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "asset_table.h"
#include "check.h"
#include "font.h"
#include "gif.h"

namespace vzassets {

namespace {

struct RgbImage {
  int w, h;
  std::vector<uint8_t> px;  // RGB
  RgbImage(int w_, int h_, uint8_t r, uint8_t g, uint8_t b) : w(w_), h(h_), px(size_t(w_) * h_ * 3) {
    for (size_t i = 0; i < px.size(); i += 3) px[i] = r, px[i + 1] = g, px[i + 2] = b;
  }
  void set(int x, int y, int r, int g, int b) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &px[(size_t(y) * w + x) * 3];
    p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
  }
  void rect(int x, int y, int rw, int rh, int r, int g, int b) {
    for (int yy = y; yy < y + rh; ++yy)
      for (int xx = x; xx < x + rw; ++xx) set(xx, yy, r, g, b);
  }
  void text(int x, int y, const std::string& s, int r, int g, int b, int scale = 1) {
    for (size_t i = 0; i < s.size(); ++i)
      for (int row = 0; row < kGlyphRows; ++row)
        for (int col = 0; col < kGlyphWidth; ++col)
          if (glyph_dot(s[i], col, row))
            rect(x + int(i) * kGlyphAdvance * scale + col * scale, y + row * scale, scale, scale, r, g, b);
  }
};

bool write_png(const RgbImage& img, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, img.w, img.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.h; ++y)
    png_write_row(png, const_cast<png_bytep>(&img.px[size_t(y) * img.w * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// Draws a decoded picture scaled into a box, averaging the source pixels under each target
// pixel. Sprites get a checkerboard where they are transparent.
void thumbnail(RgbImage& sheet, const DecodedGif& g, bool sprite, int bx, int by, int bw, int bh) {
  double scale = std::min(double(bw) / g.width, double(bh) / g.height);
  if (scale >= 1.0) scale = std::min(4.0, std::floor(scale));
  int tw = std::max(1, int(g.width * scale)), th = std::max(1, int(g.height * scale));
  int ox = bx + (bw - tw) / 2, oy = by + (bh - th) / 2;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      int sx0 = std::min(g.width - 1, int(x / scale)), sx1 = std::max(sx0 + 1, int((x + 1) / scale));
      int sy0 = std::min(g.height - 1, int(y / scale)), sy1 = std::max(sy0 + 1, int((y + 1) / scale));
      sx1 = std::min(sx1, g.width), sy1 = std::min(sy1, g.height);
      int checker = ((x / 6) + (y / 6)) % 2 ? 200 : 160;
      long r = 0, gg = 0, b = 0, n = 0;
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
          uint8_t c = g.pixels[size_t(sy) * g.width + sx];
          if (sprite && c == 0) {
            r += checker, gg += checker, b += checker;
          } else {
            r += g.palette[c * 3] * 255 / 252;
            gg += g.palette[c * 3 + 1] * 255 / 252;
            b += g.palette[c * 3 + 2] * 255 / 252;
          }
          ++n;
        }
      if (n) sheet.set(ox + x, oy + y, int(r / n), int(gg / n), int(b / n));
    }
}

}  // namespace

bool write_contact_sheet(const std::string& dir, const std::string& png_path, std::string* error) {
  constexpr int kCols = 6, kCellW = 216, kCellH = 200, kBoxW = 200, kBoxH = 150, kMargin = 16,
                kHeader = 56;
  const int rows = int((kAssetPictureCount + kCols - 1) / kCols);
  RgbImage sheet(kMargin * 2 + kCols * kCellW, kHeader + rows * kCellH + kMargin, 28, 30, 40);
  sheet.text(kMargin, 14, "VZDEMO PICTURE KIT", 250, 220, 120, 3);
  sheet.text(kMargin, 40, std::to_string(kAssetPictureCount) + " pictures from " + dir +
                              "   (sprites on a checkerboard: colour 0 is transparent)",
             180, 190, 210);
  for (size_t i = 0; i < kAssetPictureCount; ++i) {
    const AssetPicture& a = kAssetPictures[i];
    const int cx = kMargin + int(i % kCols) * kCellW, cy = kHeader + int(i / kCols) * kCellH;
    sheet.rect(cx + 2, cy + 2, kCellW - 4, kCellH - 4, 44, 47, 60);
    const std::string found = find_case_insensitive(dir, a.name);
    std::vector<uint8_t> bytes;
    DecodedGif g;
    bool ok = false;
    if (read_picture(dir, found, size_t(a.width) * size_t(a.height), bytes))
      ok = decode_gif(bytes, g) && g.width > 0 && g.height > 0;
    if (ok)
      thumbnail(sheet, g, a.kind == PictureKind::Sprite, cx + 8, cy + 8, kBoxW, kBoxH);
    else
      sheet.text(cx + 60, cy + 75, found.empty() ? "missing" : "unreadable", 255, 90, 90, 2);
    const bool size_ok = ok && g.width == a.width && g.height == a.height;
    sheet.text(cx + 8, cy + kBoxH + 14, a.name, 255, 255, 255);
    std::string sz = std::to_string(a.width) + "x" + std::to_string(a.height);
    if (ok && !size_ok) sz += " (file " + std::to_string(g.width) + "x" + std::to_string(g.height) + ")";
    sheet.text(cx + 8, cy + kBoxH + 24, sz, size_ok ? 150 : 255, size_ok ? 200 : 90, size_ok ? 150 : 90);
    sheet.text(cx + 8, cy + kBoxH + 34, a.scene, 160, 170, 200);
  }
  if (!write_png(sheet, png_path)) {
    if (error) *error = "cannot write " + png_path;
    return false;
  }
  return true;
}

}  // namespace vzassets
