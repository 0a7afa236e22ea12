// SPDX-License-Identifier: MIT
// From rendered colour to the show's palettes: OKLab, nearest colours, a quantiser for the
// full-screen pictures' own colours, and the sprites' hard-edged mapping to the shared ones.
//
// Use, for a full-screen picture (640x480, fully painted):
//     MappedPicture m = map_scene(render_svg(text, 640, 480));
// gives its pixels and palette: 0-127 the shared ramps, 128-255 chosen from what it renders,
// every pixel the perceptually nearest colour, ordered dither only inside smooth gradients.
// For a sprite: `std::vector<uint8_t> px = map_sprite(render_svg(text, w, h));` uses the shared
// colours 1-127 only and colour 0 (transparent) wherever the picture is less than half covered:
// its outer edge is hard, never blended with what happened to lie behind it when drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "draw.h"
#include "svg_render.h"

struct OkLab {
    float l, a, b;
};

// 8-bit sRGB to OKLab, and back (rounded, clamped to 0-255).
OkLab oklab(int r, int g, int b);
void srgb_of(const OkLab& c, int rgb[3]);
inline float oklab_distance2(const OkLab& p, const OkLab& q) {
    const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

// The entry of `pal` among first..first+count-1 nearest to `c` in OKLab (the lowest on a tie).
int nearest_colour(const Palette& pal, int first, int count, const OkLab& c);

// Two colours of a picture closer than this (8-bit RGB, Euclidean) look the same on screen.
constexpr int NEAR_DUPLICATE_DISTANCE = 6;

// The palette for a full-screen picture: the shared range plus 128 colours of its own, picked
// (weighted k-means in OKLab, the shared colours held fixed) so that what the shared colours
// already show costs nothing, and no own colour lies within NEAR_DUPLICATE_DISTANCE of another
// colour of the palette: the entries go to the picture's areas, gradients and edges.
Palette choose_scene_palette(const RgbaImage& img);

struct MappedPicture {
    std::vector<uint8_t> pixels;
    Palette palette;
};

// Every pixel of `img` (drawn over black where not covered) as its nearest entry of `pal`
// among 1-255. With `dither`, a pixel inside a smooth gradient (no edge in its 3x3
// neighbourhood) that lies between two entries takes one or the other by a 4x4 ordered dither;
// a flat area that has its own entry stays that entry, edges and detail are never dithered,
// nor is any pixel where `no_dither` (one byte a pixel, if given) is not 0: figures, faces.
std::vector<uint8_t> map_pixels(const RgbaImage& img, const Palette& pal, bool dither,
                                const std::vector<uint8_t>* no_dither = nullptr);

// A full-screen picture: its palette chosen and its pixels mapped, with dither outside
// `no_dither`.
MappedPicture map_scene(const RgbaImage& img, const std::vector<uint8_t>* no_dither = nullptr);

// A sprite: colour 0 where alpha < `alpha_threshold`, elsewhere the nearest shared colour 1-127.
std::vector<uint8_t> map_sprite(const RgbaImage& img, int alpha_threshold = 128);

// Measures of a mapped picture, as a reviewer counts them.
// The share of strong edges that are drawn soft: of the pixel pairs one pixel apart
// (horizontally and vertically) whose luminance differs by 96 or more, those whose middle
// pixel lies in between (by at least an eighth of the step from either end).
double soft_edge_share(const std::vector<uint8_t>& pixels, int width, int height,
                       const Palette& pal);
// The share of the colours a picture uses that lie within NEAR_DUPLICATE_DISTANCE of another
// of them.
double near_duplicate_share(const std::vector<uint8_t>& pixels, const Palette& pal);
