// SPDX-License-Identifier: MIT
// Drawing on 8-bit indexed pictures: shapes, gradients, shading, outlines, text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 256 colours, red/green/blue, 8-bit values that are multiples of 4 (the show keeps the top 6 bits).
using Palette = std::array<uint8_t, 768>;

struct Rgb {
    int r, g, b;   // 0-63, the display's colour register range
};

// The shared colour scheme. Indices 0-127 are identical in every palette of the kit, so sprites
// look right on whichever background is on screen; 128-255 belong to each full-screen picture.
// Index 0 is the sprites' transparent colour and is never used inside a figure.
// The shared range is 16 ramps of 8 shades, dark (0) to light (7).
enum Ramp : int {
    GREY = 0,   // 0 = transparent/black, 1 = outline ink, 2..7 grey to white
    SKIN,
    RED,
    ORANGE,
    YELLOW,
    GREEN,
    TEAL,
    BLUE,
    PURPLE,
    PINK,
    BROWN,
    TAN,
    NAVY,
    LIME,
    STEEL,
    SKY,
};
constexpr uint8_t shade(int ramp, int s) { return uint8_t(ramp * 8 + (s < 0 ? 0 : s > 7 ? 7 : s)); }
inline constexpr uint8_t CLEAR = 0;
inline constexpr uint8_t INK = 1;
inline constexpr uint8_t WHITE = 7;
inline constexpr int FIRST_OWN_COLOUR = 128;

// Builds a palette: the shared range plus ramps allocated from index 128 on.
class PaletteBuilder {
public:
    PaletteBuilder();
    // Allocates `count` entries blending from `a` to `b`; returns the first index.
    uint8_t ramp(int count, Rgb a, Rgb b);
    // Three-point ramp a -> b -> c.
    uint8_t ramp3(int count, Rgb a, Rgb b, Rgb c);
    uint8_t colour(Rgb c) { return ramp(1, c, c); }
    // The index of colour `c`: an entry that already holds it, else a new entry while fewer than
    // `limit` are in use (the rest stays free for ramps painted later), else the nearest entry.
    uint8_t find_or_add(Rgb c, int limit = 232);
    const Palette& palette() const { return pal_; }

private:
    Palette pal_{};
    int next_ = FIRST_OWN_COLOUR;
};

Palette shared_palette();   // the shared range, own range left black
void set_entry(Palette& p, int index, Rgb c);

struct Pt {
    int x, y;
};

class Canvas {
public:
    Canvas(int w, int h, uint8_t fill = 0);
    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<uint8_t>& pixels() const { return px_; }
    std::vector<uint8_t>& pixels() { return px_; }

    void set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * w_ + x] = c;
    }
    uint8_t get(int x, int y) const {
        return (x >= 0 && y >= 0 && x < w_ && y < h_) ? px_[size_t(y) * w_ + x] : 0;
    }

    void fill(uint8_t c);
    void rect(int x, int y, int w, int h, uint8_t c);
    void frame(int x, int y, int w, int h, uint8_t c, int thick = 1);
    void line(int x0, int y0, int x1, int y1, uint8_t c, int thick = 1);
    void ellipse(int cx, int cy, int rx, int ry, uint8_t c);
    void ring(int cx, int cy, int rx, int ry, uint8_t c, int thick);
    // Filled ellipse with a border of `ink`.
    void blob(int cx, int cy, int rx, int ry, uint8_t c, uint8_t ink = INK, int thick = 2);
    // Filled ellipse shaded along a ramp, lit from the upper left, with an ink border.
    void ball(int cx, int cy, int rx, int ry, int ramp, int thick = 2, int base = 2);
    void polygon(const std::vector<Pt>& pts, uint8_t c);
    // Polygon shaded by a vertical position on a ramp (top light, bottom dark) plus ink outline.
    void shaded_polygon(const std::vector<Pt>& pts, int ramp, int light = 5, int dark = 3);
    // Vertical gradient over `count` consecutive indices starting at `first`, ordered dither.
    void vgradient(int x, int y, int w, int h, uint8_t first, int count);
    void hgradient(int x, int y, int w, int h, uint8_t first, int count);
    // Thick curve through points (Catmull-Rom), for arms, legs and tails.
    void curve(const std::vector<Pt>& pts, uint8_t c, int thick);
    // Marks every clear pixel next to a non-clear one with `ink`, giving figures an outer outline.
    void outline(uint8_t ink = INK);
    // Fills every enclosed clear patch smaller than `max_pixels` (one not reaching the border)
    // with `c`: specks of transparency left between shapes would show the background.
    void fill_specks(size_t max_pixels, uint8_t c = INK);
    // Replaces colour a with b inside a rectangle.
    void replace(int x, int y, int w, int h, uint8_t a, uint8_t b);
    // Copies another canvas in, colour 0 transparent.
    void blit(const Canvas& src, int x, int y, bool mirror = false);

    // 5x7 pixel text; `scale` enlarges each dot to a square. Returns the width drawn.
    int text(int x, int y, std::string_view s, uint8_t c, int scale = 1);
    static int text_width(std::string_view s, int scale = 1);
    // Large title lettering: gradient fill over `first`..`first+count-1`, ink outline, drop shadow.
    void title(int x, int y, std::string_view s, int scale, uint8_t first, int count,
               uint8_t ink = INK, uint8_t shadow = INK);
    void title_centred(int cy, std::string_view s, int scale, uint8_t first, int count,
                       uint8_t ink = INK, uint8_t shadow = INK);

    // Smooths the inside of ink contours: colour pixels in the corner of an ink staircase take
    // their ramp's dark shade.
    void soften_contours();
    // A figure's soft shadow on the ground, painted into transparent pixels around its feet.
    void ground_shadow(int cx, int cy, int rx, int ry);

private:
    int w_, h_;
    std::vector<uint8_t> px_;
};

// A soft pool of light (or gloom) around (cx, cy), fading over `levels` steps to nothing at the
// ellipse rx, ry; nothing inside the rectangle `keep_out` (x, y, w, h; w 0 for none).
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
void radial_light(Canvas& c, PaletteBuilder& pal, int cx, int cy, int rx, int ry, Rgb toward,
                  double strength, int levels = 8, Box keep_out = {});

// Smooths the outer side of ink contours on a full-screen picture: an ink pixel on the corner of
// a staircase takes the mean of the ink and the two colours beside it.
void antialias_ink(Canvas& c, PaletteBuilder& pal);

// The canvas turned by `q` quarter turns around its centre (a square canvas keeps everything).
Canvas rotated(const Canvas& src, int q);

// Moves every pixel under `mask` (levels 1, 2, ...) toward `toward` by `per_level` per level,
// (exact where the palette has room, else the nearest colour): shadows and pools of light over
// painted scenery.
void tint(Canvas& c, PaletteBuilder& pal, const Canvas& mask, Rgb toward, double per_level);
// A soft, cool shadow on the ground of a full-screen picture, under something standing there.
void cast_shadow(Canvas& c, PaletteBuilder& pal, int cx, int cy, int rx, int ry);

// 4x4 ordered dither threshold, 0..15.
int bayer4(int x, int y);
