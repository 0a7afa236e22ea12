#include "scenery.h"

#include <algorithm>
#include <cmath>

namespace vzassets {

void sky(Canvas& c, PaletteBuilder& pal, Rgb top, Rgb bottom, int y0, int y1) {
  uint8_t first = pal.ramp(32, top, bottom);
  c.vgradient(0, y0, c.width(), y1 - y0, first, 32);
}

void cloud(Canvas& c, int x, int y, int s) {
  const int puffs[5][3] = {{0, 0, 10}, {-12, 4, 8}, {12, 4, 8}, {-5, -5, 8}, {7, -4, 7}};
  for (auto& p : puffs) c.ellipse(x + p[0] * s / 10, y + p[1] * s / 10 + 2, p[2] * s / 10 + 1, p[2] * s / 13 + 1, shade(kSky, 5));
  for (auto& p : puffs) c.ellipse(x + p[0] * s / 10, y + p[1] * s / 10, p[2] * s / 10, p[2] * s / 13, kWhite);
  c.ellipse(x, y + s / 3, s * 18 / 10, s / 6, shade(kGrey, 6));
}

void stars(Canvas& c, uint32_t seed, int count, int y_max) {
  Rng r(seed);
  for (int i = 0; i < count; ++i) {
    int x = r.range(0, c.width() - 1), y = r.range(0, y_max);
    int b = r.range(0, 9);
    c.set(x, y, b > 7 ? kWhite : shade(kSky, 6));
    if (b == 9) {
      c.set(x - 1, y, shade(kSky, 6));
      c.set(x + 1, y, shade(kSky, 6));
      c.set(x, y - 1, shade(kSky, 6));
      c.set(x, y + 1, shade(kSky, 6));
    }
  }
}

void house_front(Canvas& c, int x, int top, int w, int bottom, int wall, int roof, bool night,
                 uint32_t seed) {
  Rng r(seed);
  c.rect(x, top, w, bottom - top, kInk);
  c.rect(x + 2, top + 2, w - 4, bottom - top - 2, shade(wall, night ? 2 : 4));
  c.rect(x + 2, top + 2, 6, bottom - top - 2, shade(wall, night ? 1 : 3));
  // Roof edge.
  c.rect(x - 4, top - 8, w + 8, 10, kInk);
  c.rect(x - 2, top - 6, w + 4, 6, shade(roof, night ? 2 : 4));
  // Windows.
  const int cols = std::max(1, (w - 16) / 34);
  const int gap = (w - cols * 22) / (cols + 1);
  for (int wy = top + 16; wy + 30 < bottom - 8; wy += 46)
    for (int i = 0; i < cols; ++i) {
      int wx = x + gap + i * (22 + gap);
      c.rect(wx - 2, wy - 2, 26, 34, kInk);
      bool lit = night ? r.range(0, 3) != 0 : false;
      if (night) {
        c.rect(wx, wy, 22, 30, lit ? shade(kYellow, 5 + r.range(0, 1)) : shade(kNavy, 2));
      } else {
        c.vgradient(wx, wy, 22, 30, shade(kSky, 6), 1);
        c.rect(wx, wy + 15, 22, 15, shade(kSky, 4));
        c.line(wx + 3, wy + 12, wx + 10, wy + 3, kWhite, 2);
      }
      c.rect(wx + 10, wy, 2, 30, shade(kGrey, night ? 2 : 6));
      c.rect(wx - 3, wy + 30, 28, 4, shade(kGrey, night ? 3 : 6));
      if (!night && r.range(0, 2) == 0) c.rect(wx, wy, 8, 30, shade(kRed, 4));  // curtain
    }
}

void tree(Canvas& c, int x, int ground, int h) {
  const int tw = std::max(6, h / 10);
  c.rect(x - tw / 2 - 2, ground - h / 2, tw + 4, h / 2, kInk);
  c.rect(x - tw / 2, ground - h / 2, tw, h / 2, shade(kBrown, 3));
  c.rect(x - tw / 2, ground - h / 2, 3, h / 2, shade(kBrown, 5));
  const int r = h / 3;
  const int puffs[6][2] = {{0, -h + r}, {-r / 2, -h + r + r / 3}, {r / 2, -h + r + r / 3},
                           {-r * 2 / 3, -h / 2 - r / 6}, {r * 2 / 3, -h / 2 - r / 6}, {0, -h / 2 - r / 3}};
  for (auto& p : puffs) c.ellipse(x + p[0], ground + p[1], r / 2 + 2, r / 2 + 2, kInk);
  for (auto& p : puffs) c.ball(x + p[0], ground + p[1], r / 2 + 2, r / 2 + 2, kGreen, 2, 2);
}

void pavement(Canvas& c, PaletteBuilder& pal, int y0, int y1, Rgb light, Rgb dark) {
  uint8_t first = pal.ramp(16, dark, light);
  c.vgradient(0, y0, c.width(), y1 - y0, first + 4, 12);
  // Joints: rows get further apart towards the viewer.
  int y = y0, step = 8;
  while (y < y1) {
    c.rect(0, y, c.width(), 1, first + 1);
    int row = y;
    y += step;
    step += 4;
    int off = ((row / 7) % 2) * 24;
    for (int x = off; x < c.width(); x += 48 + step) c.rect(x, row, 1, std::min(y, y1) - row, first + 1);
  }
}

void bricks(Canvas& c, int x, int y, int w, int h, int ramp, uint32_t seed) {
  Rng r(seed);
  c.rect(x, y, w, h, shade(ramp, 2));
  for (int row = 0; row * 14 < h; ++row) {
    int off = (row % 2) * 16;
    for (int bx = -off; bx < w; bx += 32) {
      int s = 3 + r.range(0, 2);
      int x0 = std::max(x, x + bx + 1), x1 = std::min(x + w, x + bx + 31);
      if (x1 > x0) {
        c.rect(x0, y + row * 14 + 1, x1 - x0, 12, shade(ramp, s));
        c.rect(x0, y + row * 14 + 1, x1 - x0, 2, shade(ramp, s + 1));
      }
    }
  }
}

void metal_panel(Canvas& c, int x, int y, int w, int h, int ramp) {
  c.rect(x, y, w, h, kInk);
  c.hgradient(x + 2, y + 2, w - 4, h - 4, shade(ramp, 3), 1);
  for (int i = 0; i < w - 4; ++i) {
    double t = double(i) / std::max(1, w - 5);
    int s = int(std::lround(3 + 3 * std::exp(-std::pow((t - 0.3) * 4, 2)) - t));
    c.rect(x + 2 + i, y + 2, 1, h - 4, shade(ramp, std::clamp(s, 1, 7)));
  }
}

}  // namespace vzassets
