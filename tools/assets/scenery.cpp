#include "scenery.h"

#include <algorithm>
#include <cmath>

namespace vzassets {

void sky(Canvas& c, PaletteBuilder& pal, Rgb top, Rgb bottom, int y0, int y1) {
    uint8_t first = pal.ramp(32, top, bottom);
    c.vgradient(0, y0, c.width(), y1 - y0, first, 32);
}

void cloud(Canvas& c, int x, int y, int s) {
    // Puffs in three bands: the sky-tinted shade underneath, a pale body, white where the light falls.
    const int puffs[5][3] = {{0, 0, 10}, {-12, 4, 8}, {12, 4, 8}, {-5, -5, 8}, {7, -4, 7}};
    for (auto& p : puffs)
        c.ellipse(x + p[0] * s / 10, y + p[1] * s / 10 + 2, p[2] * s / 10 + 1, p[2] * s / 13 + 1,
                  shade(kSky, 5));
    for (auto& p : puffs)
        c.ellipse(x + p[0] * s / 10, y + p[1] * s / 10, p[2] * s / 10, p[2] * s / 13,
                  shade(kSky, 7));
    for (auto& p : puffs)
        c.ellipse(x + p[0] * s / 10 - s / 12, y + p[1] * s / 10 - s / 14, p[2] * s / 10 * 3 / 4,
                  p[2] * s / 13 * 3 / 4, kWhite);
    c.ellipse(x, y + s / 3, s * 18 / 10, s / 6, shade(kSky, 6));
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
    if (night) {
        c.rect(x + 2, top + 2, w - 4, bottom - top - 2, shade(wall, 2));
    } else {
        bricks(c, x + 2, top + 2, w - 4, bottom - top - 2, wall, seed * 7 + 1);
    }
    // The wall's shaded side and the shadow under the eaves.
    for (int yy = top + 2; yy < bottom; ++yy)
        for (int xx = x + 2; xx < x + 8; ++xx) {
            const uint8_t v = c.get(xx, yy);
            if (v >= 8 && v < kFirstOwnColour && v % 8 > 1) c.set(xx, yy, uint8_t(v - 1));
        }
    c.rect(x + 2, top + 2, w - 4, 4, shade(wall, 1));
    // Roof edge: a cornice with a lit top and dentils under it.
    c.rect(x - 4, top - 10, w + 8, 12, kInk);
    c.rect(x - 2, top - 8, w + 4, 8, shade(roof, night ? 2 : 4));
    c.rect(x - 2, top - 8, w + 4, 2, shade(roof, night ? 3 : 6));
    for (int dx = x; dx < x + w - 4; dx += 10) c.rect(dx + 2, top, 5, 3, shade(roof, 2));
    // Windows.
    const int cols = std::max(1, (w - 16) / 34);
    const int gap = (w - cols * 22) / (cols + 1);
    for (int wy = top + 16; wy + 30 < bottom - 8; wy += 46)
        for (int i = 0; i < cols; ++i) {
            int wx = x + gap + i * (22 + gap);
            c.rect(wx - 4, wy - 4, 30, 4, shade(wall, 6));   // lintel
            c.rect(wx - 2, wy - 2, 26, 34, kInk);
            bool lit = night ? r.range(0, 3) != 0 : false;
            if (night) {
                c.rect(wx, wy, 22, 30, lit ? shade(kYellow, 5 + r.range(0, 1)) : shade(kNavy, 2));
            } else {
                glass(c, wx, wy, 22, 30, shade(kSky, 2), 6);
                if (r.range(0, 2) == 0) {   // curtains drawn aside, with folds
                    c.rect(wx, wy, 7, 30, shade(kRed, 4));
                    for (int k = 1; k < 7; k += 3) c.rect(wx + k, wy, 1, 30, shade(kRed, 3));
                    c.rect(wx + 15, wy, 7, 30, shade(kRed, 4));
                    for (int k = 16; k < 22; k += 3) c.rect(wx + k, wy, 1, 30, shade(kRed, 6));
                }
            }
            c.rect(wx + 10, wy, 2, 30, shade(kGrey, night ? 2 : 6));
            c.rect(wx, wy + 14, 22, 2, shade(kGrey, night ? 2 : 6));
            c.rect(wx - 3, wy + 30, 28, 4, shade(kGrey, night ? 3 : 6));
            c.rect(wx - 3, wy + 33, 28, 1, shade(kGrey, 3));   // the sill's shadow
        }
}

void tree(Canvas& c, int x, int ground, int h) {
    const int tw = std::max(6, h / 10);
    c.shaded_polygon({{x - tw / 2 - 3, ground},
                      {x - tw / 2, ground - h / 2},
                      {x + tw / 2, ground - h / 2},
                      {x + tw / 2 + 3, ground}},
                     kBrown, 5, 2);
    for (int i = 0; i < 3; ++i)
        c.line(x - tw / 4 + i * 3, ground - 6 - i * 9, x - tw / 4 + i * 3, ground - 14 - i * 9,
               shade(kBrown, 2));
    const int r = h / 3;
    const int puffs[6][2] = {{0, -h + r},
                             {-r / 2, -h + r + r / 3},
                             {r / 2, -h + r + r / 3},
                             {-r * 2 / 3, -h / 2 - r / 6},
                             {r * 2 / 3, -h / 2 - r / 6},
                             {0, -h / 2 - r / 3}};
    for (auto& p : puffs) c.ellipse(x + p[0], ground + p[1], r / 2 + 4, r / 2 + 4, kInk);
    uint32_t seed = uint32_t(x * 31 + ground * 7 + h);
    for (auto& p : puffs) foliage(c, x + p[0], ground + p[1], r / 2 + 2, r / 2 + 2, seed++);
}

void foliage(Canvas& c, int cx, int cy, int rx, int ry, uint32_t seed, int ramp) {
    Rng r(seed);
    c.ellipse(cx, cy, rx, ry, shade(ramp, 2));
    // Leaf clusters: each a small cel-shaded disc; the light ones gather at the upper left.
    const int n = std::max(6, rx * ry / 40);
    for (int i = 0; i < n; ++i) {
        const double a = r.range(0, 628) / 100.0, d = std::sqrt(r.range(0, 100) / 100.0) * 0.82;
        const int x = cx + int(std::cos(a) * rx * d), y = cy + int(std::sin(a) * ry * d);
        const double lit = -(std::cos(a) * 0.6 + std::sin(a) * 0.8) * d + r.range(-20, 20) / 100.0;
        const int s = lit > 0.35 ? 6 : lit > -0.1 ? 5 : lit > -0.45 ? 4 : 3;
        const int lr = std::max(2, std::min(rx, ry) / 4 + r.range(-1, 2));
        c.ellipse(x, y, lr, std::max(2, lr * 3 / 4), shade(ramp, s - 1));
        c.ellipse(x - 1, y - 1, std::max(1, lr - 2), std::max(1, lr * 3 / 4 - 2), shade(ramp, s));
        if (s >= 6 && r.range(0, 2) == 0) c.set(x - lr / 2, y - lr / 2, shade(kLime, 7));
    }
}

void wood(Canvas& c, int x, int y, int w, int h, uint8_t first, int count, int plank,
          uint32_t seed) {
    Rng r(seed);
    for (int py = y; py < y + h; py += plank) {
        const int base = r.range(count / 3, count * 2 / 3);
        const double phase = r.range(0, 100) / 10.0, freq = 0.02 + r.range(0, 10) / 1000.0;
        const int knot_x = x + r.range(0, std::max(1, w - 1));
        for (int yy = py; yy < std::min(y + h, py + plank); ++yy)
            for (int xx = x; xx < x + w; ++xx) {
                // Grain: wavy streaks along the plank, darker toward its lower edge.
                const double g = std::sin(xx * freq + phase +
                                          std::sin(xx * 0.013 + yy * 0.9) * 1.6 + (yy - py) * 0.7);
                int s = base + (g > 0.75 ? 2 : g > 0.2 ? 1 : g < -0.7 ? -1 : 0);
                if (yy == py) s = count - 1;       // lit top edge of the plank
                if (yy == py + plank - 1) s = 0;   // the gap between planks
                const int dk = (xx - knot_x) * (xx - knot_x) / 4 +
                               (yy - py - plank / 2) * (yy - py - plank / 2);
                if (dk < 6)
                    s = 1;
                else if (dk < 14)
                    s = base - 2;
                c.set(xx, yy, uint8_t(first + std::clamp(s, 0, count - 1)));
            }
    }
}

void asphalt(Canvas& c, int x, int y, int w, int h, uint8_t first, int count, uint32_t seed) {
    Rng r(seed);
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) {
            uint32_t k = uint32_t(xx) * 73856093u ^ uint32_t(yy) * 19349663u ^ seed * 83492791u;
            k ^= k >> 13;
            k *= 0x5bd1e995u;
            k ^= k >> 15;
            const double t = double(yy - y) / std::max(1, h - 1);
            int s = int(t * (count - 3)) + 1 + int(k % 3) - 1;
            if (k % 23 == 0) s += 2;   // a light pebble
            c.set(xx, yy, uint8_t(first + std::clamp(s, 0, count - 1)));
        }
    for (int i = 0; i < 3; ++i) {   // cracks
        int cx = x + r.range(0, w - 1), cy = y + r.range(0, h - 1);
        for (int k = 0; k < 14; ++k) {
            int nx = cx + r.range(2, 6), ny = cy + r.range(-2, 2);
            if (ny >= y && ny < y + h) c.line(cx, cy, std::min(nx, x + w - 1), ny, first);
            cx = nx, cy = std::clamp(ny, y, y + h - 1);
        }
    }
}

void tiles(Canvas& c, int x, int y, int w, int h, int size, uint8_t first, int count,
           uint8_t grout) {
    for (int ty = y; ty < y + h; ty += size)
        for (int tx = x; tx < x + w; tx += size) {
            const int var = ((tx / size) * 7 + (ty / size) * 3) % 3 - 1;
            for (int yy = ty; yy < std::min(y + h, ty + size); ++yy)
                for (int xx = tx; xx < std::min(x + w, tx + size); ++xx) {
                    const int u = xx - tx, v = yy - ty;
                    int s;
                    if (u == 0 || v == 0)
                        s = -1;   // grout
                    else if (u == 1 || v == 1)
                        s = count - 1;
                    else if (u == size - 1 || v == size - 1)
                        s = 1;
                    else {
                        s = count / 2 + var;
                        const int d = u - v;   // a glossy streak across the tile
                        if (d > size / 4 && d < size / 4 + 3) s = count - 2;
                    }
                    c.set(xx, yy, s < 0 ? grout : uint8_t(first + std::clamp(s, 0, count - 1)));
                }
        }
}

void glass(Canvas& c, int x, int y, int w, int h, uint8_t first, int count) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) {
            const double t = double(yy - y) / std::max(1, h - 1);
            int s = int((1.0 - t) * (count - 1) * 0.7);
            const int d = (xx - x) + (yy - y) / 2;   // diagonal bands of reflected light
            const int band1 = w / 5, band2 = w / 2;
            if (d >= band1 && d < band1 + std::max(3, w / 6))
                s = count - 1;
            else if (d >= band2 && d < band2 + std::max(2, w / 14))
                s = count - 2;
            c.set(xx, yy, uint8_t(first + std::clamp(s, 0, count - 1)));
        }
}

void folds(Canvas& c, const std::vector<Pt>& creases, int ramp) {
    for (size_t i = 0; i + 2 < creases.size(); i += 3) {
        std::vector<Pt> crease = {creases[i], creases[i + 1], creases[i + 2]};
        std::vector<Pt> lit;
        for (Pt p : crease) lit.push_back({p.x - 1, p.y - 2});
        c.curve(lit, shade(ramp, 7), 2);
        c.curve(crease, shade(ramp, 3), 2);
    }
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
        for (int x = off; x < c.width(); x += 48 + step)
            c.rect(x, row, 1, std::min(y, y1) - row, first + 1);
    }
}

void bricks(Canvas& c, int x, int y, int w, int h, int ramp, uint32_t seed) {
    Rng r(seed);
    c.rect(x, y, w, h, shade(ramp, 2));   // mortar
    for (int row = 0; row * 14 < h; ++row) {
        int off = (row % 2) * 16;
        for (int bx = -off; bx < w; bx += 32) {
            int s = 3 + r.range(0, 2);
            if (r.range(0, 11) == 0) s = 2;   // a sooty brick
            int x0 = std::max(x, x + bx + 1), x1 = std::min(x + w, x + bx + 31);
            const int top = y + row * 14 + 1, bottom = std::min(y + h, top + 12);
            if (x1 <= x0 || bottom <= top) continue;
            c.rect(x0, top, x1 - x0, bottom - top, shade(ramp, s));
            c.rect(x0, top, x1 - x0, 1, shade(ramp, s + 1));                // lit top edge
            c.rect(x0, top + 1, 1, bottom - top - 1, shade(ramp, s + 1));   // lit left edge
            c.rect(x0, bottom - 1, x1 - x0, 1, shade(ramp, s - 1));         // shaded lower edge
            if (r.range(0, 3) == 0 && bottom - top >= 5) {   // a worn corner or a chip
                int cx = r.range(x0, x1 - 1), cy = r.range(top + 2, bottom - 2);
                c.set(cx, cy, shade(ramp, s - 1));
                c.set(cx + 1, cy, shade(ramp, s + 1));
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

}   // namespace vzassets
