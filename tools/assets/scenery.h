// Pieces of scenery shared by the full-screen pictures.
#pragma once

#include <cstdint>

#include "draw.h"

namespace vzassets {

// Deterministic pseudo-random numbers for scattering stars, bricks and leaves.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
};

// Sky gradient from `top` to `bottom` over rows y0..y1 with its own 32 colours.
void sky(Canvas& c, PaletteBuilder& pal, Rgb top, Rgb bottom, int y0, int y1);
void cloud(Canvas& c, int x, int y, int size);
void stars(Canvas& c, uint32_t seed, int count, int y_max);
// A town house front: wall colour ramp (shared), roof ramp, windows lit (night) or glass (day).
void house_front(Canvas& c, int x, int top, int w, int bottom, int wall_ramp, int roof_ramp,
                 bool night, uint32_t seed);
void tree(Canvas& c, int x, int ground, int height);
// Paved ground with joints between y0 and y1.
void pavement(Canvas& c, PaletteBuilder& pal, int y0, int y1, Rgb light, Rgb dark);
// Brick wall filling a rectangle, using a shared ramp.
void bricks(Canvas& c, int x, int y, int w, int h, int ramp, uint32_t seed);
// Textures. `first`..`first+count-1` is an own ramp from dark to light unless said otherwise.
// Planks running across with grain lines and the odd knot.
void wood(Canvas& c, int x, int y, int w, int h, uint8_t first, int count, int plank,
          uint32_t seed);
// Road surface: speckled grit, tar patches and a crack or two.
void asphalt(Canvas& c, int x, int y, int w, int h, uint8_t first, int count, uint32_t seed);
// Square tiles with grout, a bevel (lit top-left edge, shaded bottom-right) and a gloss streak.
void tiles(Canvas& c, int x, int y, int w, int h, int size, uint8_t first, int count,
           uint8_t grout);
// A pane of glass: the sky reflected in a gradient with two diagonal reflection bands.
void glass(Canvas& c, int x, int y, int w, int h, uint8_t first, int count);
// A clump of leaves lit from the upper left (shared green ramps), for trees and bushes.
void foliage(Canvas& c, int cx, int cy, int rx, int ry, uint32_t seed, int ramp = kGreen);
// Cloth folds: curved creases (dark line, lit edge) across a shape already painted in `ramp`.
void folds(Canvas& c, const std::vector<Pt>& creases, int ramp);

// Shiny vertical panel (metal) with a highlight stripe.
void metal_panel(Canvas& c, int x, int y, int w, int h, int ramp);

}   // namespace vzassets
