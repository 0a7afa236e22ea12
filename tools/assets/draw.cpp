// SPDX-License-Identifier: MIT
#include "draw.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "font.h"

namespace {

// Rounds to the nearest step instead of truncating: 10 and 21 at t = 0.5 give 16. t = 0 returns a
// and t = 1 returns b exactly, which the ramps rely on for their end colours.
Rgb mix(Rgb a, Rgb b, double t) {
    auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// The shared ramps, dark (shade 0) to light (7), in display units 0-63, mixed by hand per
// material: the shadows of cloth and paint lean toward a cool blue-purple, those of skin toward
// a warm red-brown (never grey-mauve), the lights toward a warm pale yellow; shade 5 is the
// material's own colour. Grey's shade 0 is the see-through colour, 1 the ink.
// clang-format off
constexpr Rgb SHARED_RAMPS[16][8] = {
    {{0, 0, 0}, {5, 4, 8}, {15, 14, 21}, {25, 25, 31}, {36, 36, 40}, {47, 47, 48}, {56, 56, 54},
     {63, 63, 61}},   // grey
    {{15, 6, 5}, {25, 11, 8}, {34, 17, 12}, {43, 25, 17}, {51, 33, 23}, {58, 42, 31},
     {62, 50, 40}, {63, 57, 49}},   // skin
    {{11, 2, 6}, {20, 3, 7}, {30, 5, 8}, {40, 7, 8}, {48, 10, 9}, {55, 15, 11}, {61, 27, 17},
     {63, 42, 30}},   // red
    {{14, 5, 5}, {24, 9, 5}, {34, 14, 5}, {44, 20, 5}, {53, 26, 6}, {60, 33, 8}, {63, 43, 17},
     {63, 53, 33}},   // orange
    {{15, 10, 8}, {25, 17, 8}, {36, 26, 8}, {46, 35, 8}, {54, 44, 9}, {61, 52, 12},
     {63, 58, 26}, {63, 62, 44}},   // yellow
    {{3, 8, 10}, {4, 14, 12}, {6, 21, 13}, {9, 28, 14}, {12, 36, 14}, {17, 44, 15},
     {29, 52, 20}, {45, 59, 32}},   // green
    {{2, 8, 13}, {3, 14, 19}, {4, 21, 25}, {5, 28, 31}, {6, 35, 37}, {8, 42, 42}, {21, 51, 48},
     {39, 58, 54}},   // teal
    {{4, 4, 15}, {6, 8, 23}, {8, 12, 32}, {10, 16, 41}, {12, 20, 49}, {15, 25, 57},
     {27, 37, 61}, {43, 50, 63}},   // blue
    {{8, 3, 15}, {13, 5, 22}, {19, 8, 30}, {25, 10, 37}, {30, 12, 44}, {36, 15, 50},
     {45, 28, 56}, {54, 43, 61}},   // purple
    {{15, 5, 11}, {25, 9, 17}, {35, 14, 23}, {45, 19, 30}, {54, 24, 37}, {61, 31, 44},
     {63, 41, 51}, {63, 52, 57}},   // pink
    {{8, 4, 5}, {13, 7, 5}, {19, 10, 6}, {25, 14, 7}, {31, 18, 8}, {38, 22, 10}, {46, 30, 15},
     {54, 40, 24}},   // brown
    {{12, 7, 5}, {20, 12, 7}, {28, 18, 10}, {36, 25, 14}, {44, 33, 19}, {52, 42, 26},
     {58, 50, 35}, {63, 58, 46}},   // tan
    {{2, 2, 8}, {3, 4, 12}, {5, 6, 17}, {7, 8, 22}, {9, 10, 27}, {11, 13, 33}, {20, 23, 42},
     {33, 36, 52}},   // navy
    {{5, 11, 4}, {9, 19, 4}, {14, 27, 5}, {20, 36, 6}, {27, 45, 7}, {35, 54, 8}, {45, 59, 21},
     {55, 62, 39}},   // lime
    {{5, 6, 10}, {9, 11, 15}, {13, 16, 21}, {18, 21, 27}, {23, 27, 33}, {29, 34, 40},
     {39, 44, 49}, {51, 55, 59}},   // steel
    {{4, 8, 17}, {7, 13, 25}, {10, 19, 33}, {14, 25, 41}, {19, 32, 49}, {25, 40, 56},
     {36, 50, 61}, {50, 58, 63}},   // sky
};
// clang-format on

Rgb shared_colour(int index) { return SHARED_RAMPS[index / 8][index % 8]; }

}   // namespace

// The masks repeat the 4x4 tile in both directions. A tile holds each value from 0 to 15 once, so
// comparing against it spreads a fraction evenly over 16 pixels.
int bayer4(int x, int y) {
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return m[y & 3][x & 3];
}

void set_entry(Palette& p, int index, Rgb c) {
    // Clamping comes before the multiplication, so an out-of-range colour saturates instead of
    // wrapping in the byte: 70 is stored as 252, and -3 as 0.
    auto v = [](int x) { return uint8_t(std::clamp(x, 0, 63) * 4); };
    p[index * 3 + 0] = v(c.r);
    p[index * 3 + 1] = v(c.g);
    p[index * 3 + 2] = v(c.b);
}

Palette shared_palette() {
    Palette p{};
    for (int i = 0; i < FIRST_OWN_COLOUR; ++i) set_entry(p, i, shared_colour(i));
    return p;
}

PaletteBuilder::PaletteBuilder() : pal_(shared_palette()) {}

// Both end colours are included because the step divides by count - 1: four entries from 0 to 63
// hold 0, 21, 42 and 63. A count of 1 skips that division and stores a, which is how colour() adds
// a single entry.
uint8_t PaletteBuilder::ramp(int count, Rgb a, Rgb b) {
    // A ramp that does not fit would hand out index 0 or wrap around: a drawing mistake.
    if (next_ + count > 256) throw std::logic_error("a picture's palette is full");
    int first = next_;
    for (int i = 0; i < count && next_ < 256; ++i, ++next_)
        set_entry(pal_, next_, mix(a, b, count > 1 ? double(i) / (count - 1) : 0.0));
    return uint8_t(first);
}

uint8_t PaletteBuilder::ramp3(int count, Rgb a, Rgb b, Rgb c) {
    if (next_ + count > 256) throw std::logic_error("a picture's palette is full");
    int first = next_;
    // The entry at index half holds b exactly and belongs to the first part. With a count of 8,
    // entries 0 to 4 run from a to b and entries 5 to 7 go on to c in thirds. A count of 2 gives
    // just a and b.
    int half = count / 2;
    for (int i = 0; i < count && next_ < 256; ++i, ++next_) {
        Rgb v = i <= half ? mix(a, b, half ? double(i) / half : 0.0)
                          : mix(b, c, double(i - half) / std::max(1, count - 1 - half));
        set_entry(pal_, next_, v);
    }
    return uint8_t(first);
}

// Searches the shared range as well as the entries added so far. The search starts at 1, so the
// transparent index 0 is never returned, not even for pure black. The colour is clamped first
// because stored entries are clamped too; otherwise an out-of-range request could never match
// exactly.
uint8_t PaletteBuilder::find_or_add(Rgb c, int limit) {
    c = {std::clamp(c.r, 0, 63), std::clamp(c.g, 0, 63), std::clamp(c.b, 0, 63)};
    int best = 1, bd = 1 << 30;
    for (int i = 1; i < next_; ++i) {
        const int dr = pal_[i * 3] / 4 - c.r, dg = pal_[i * 3 + 1] / 4 - c.g,
                  db = pal_[i * 3 + 2] / 4 - c.b;
        // Squared distance with green weighted most and blue least. On a tie the lower index wins,
        // so the shared colours come before a picture's own.
        const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < bd) bd = d, best = i;
    }
    // Capping the limit at 256 means colour() is reached only while an entry is free, so the
    // exception in ramp cannot be thrown from here. Once the limit is reached, the nearest entry
    // stands in.
    if (bd == 0 || next_ >= std::min(limit, 256)) return uint8_t(best);
    return colour(c);
}

Canvas::Canvas(int w, int h, uint8_t fill) : w_(w), h_(h), px_(size_t(w) * h, fill) {}

void Canvas::fill(uint8_t c) { std::fill(px_.begin(), px_.end(), c); }

// Clipping happens once, before the loops, so the pixels can be written without the bounds test in
// set(). A rectangle that lies outside the canvas, or has a negative size, leaves an empty range
// and draws nothing.
void Canvas::rect(int x, int y, int w, int h, uint8_t c) {
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(w_, x + w), y1 = std::min(h_, y + h);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) px_[size_t(yy) * w_ + xx] = c;
}

// The border grows inward from the given rectangle, so the outer size stays w by h whatever the
// thickness.
void Canvas::frame(int x, int y, int w, int h, uint8_t c, int t) {
    rect(x, y, w, t, c);
    rect(x, y + h - t, w, t, c);
    rect(x, y, t, h, c);
    rect(x + w - t, y, t, h, c);
}

void Canvas::line(int x0, int y0, int x1, int y1, uint8_t c, int thick) {
    // One step per pixel along the longer axis, so the line has no gaps. From (0,0) to (4,2) that
    // is five points, with y at 0, 1, 1, 2, 2. When both ends are equal, n is 0 and one point is
    // drawn.
    int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) {
        double t = n ? double(i) / n : 0.0;
        int x = int(std::lround(x0 + (x1 - x0) * t));
        int y = int(std::lround(y0 + (y1 - y0) * t));
        if (thick <= 1)
            set(x, y, c);
        else
            ellipse(x, y, thick / 2, thick / 2, c);
    }
}

// Fills row by row, spanning 2 * rx + 1 by 2 * ry + 1 pixels around the centre. A zero or negative
// radius still leaves a single dot, which the thin strokes of line and curve depend on.
void Canvas::ellipse(int cx, int cy, int rx, int ry, uint8_t c) {
    if (rx <= 0 || ry <= 0) {
        set(cx, cy, c);
        return;
    }
    for (int dy = -ry; dy <= ry; ++dy) {
        // The extra half pixel on the radii keeps the tips from shrinking to a single pixel. With
        // both radii 3, the top row has f = 0.27 and half = 1, so it is 3 pixels wide.
        double f = 1.0 - (double(dy) * dy) / ((ry + 0.5) * (ry + 0.5));
        if (f < 0) continue;
        int half = int((rx + 0.5) * std::sqrt(f));
        int y = cy + dy;
        if (y < 0 || y >= h_) continue;
        int xa = std::max(0, cx - half), xb = std::min(w_ - 1, cx + half);
        for (int x = xa; x <= xb; ++x) px_[size_t(y) * w_ + x] = c;
    }
}

void Canvas::ring(int cx, int cy, int rx, int ry, uint8_t c, int thick) {
    for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx) {
            double o =
                (dx * dx) / ((rx + 0.5) * (rx + 0.5)) + (dy * dy) / ((ry + 0.5) * (ry + 0.5));
            // The inner radii never go below 0.5, which keeps the division valid when the ring is
            // thicker than its radius. The ring is then filled except for its centre pixel.
            double irx = std::max(0.5, rx - thick + 0.5), iry = std::max(0.5, ry - thick + 0.5);
            double i = (dx * dx) / (irx * irx) + (dy * dy) / (iry * iry);
            if (o <= 1.0 && i > 1.0) set(cx + dx, cy + dy, c);
        }
}

// The border is what remains of the ink ellipse after a smaller one is painted over it, so the
// order matters. If thick uses up a radius, the inner call still leaves one dot of c.
void Canvas::blob(int cx, int cy, int rx, int ry, uint8_t c, uint8_t ink, int thick) {
    ellipse(cx, cy, rx, ry, ink);
    ellipse(cx, cy, rx - thick, ry - thick, c);
}

namespace {
int cel_band(double light, int base) {
    // Three hard bands and a small highlight: shadow, body colour, lit side.
    const int dark = std::min(6, base + 1), body = std::min(6, std::max(dark + 1, 5));
    if (light < 0.34) return dark;
    if (light < 0.86) return body;
    return light < 0.97 ? std::min(7, body + 1) : 7;
}
}   // namespace

// Treats the inner ellipse as the front of a sphere and lights each pixel by its surface normal.
// The ink ellipse goes down first and what the shading leaves uncovered is the border. If the
// border takes up the whole radius, the shape stays plain ink.
void Canvas::ball(int cx, int cy, int rx, int ry, int ramp, int thick, int base) {
    ellipse(cx, cy, rx, ry, INK);
    int irx = rx - thick, iry = ry - thick;
    if (irx <= 0 || iry <= 0) return;
    // Direction toward the light, close to unit length, so the product with the normal stays
    // within about 0 to 1 as cel_band expects. y grows downward, so negative x and y mean upper
    // left.
    const double lx = -0.45, ly = -0.6, lz = 0.66;
    for (int dy = -iry; dy <= iry; ++dy)
        for (int dx = -irx; dx <= irx; ++dx) {
            double nx = dx / (irx + 0.5), ny = dy / (iry + 0.5);
            double r2 = nx * nx + ny * ny;
            if (r2 > 1.0) continue;
            double nz = std::sqrt(1.0 - r2);
            double l = std::max(0.0, nx * lx + ny * ly + nz * lz);
            int s = cel_band(l, base);
            // A thin line of the ramp's own dark shade just inside the ink: a coloured inner contour.
            if (r2 > 0.86 && thick > 0 && nx * lx + ny * ly < 0) s = std::max(1, std::min(s, base));
            set(cx + dx, cy + dy, shade(ramp, s));
        }
}

// Scanline fill by the even-odd rule: edge crossings are sorted and filled in pairs, so an area
// that the outline covers twice stays unpainted. Fewer than three points draw nothing.
void Canvas::polygon(const std::vector<Pt>& pts, uint8_t c) {
    if (pts.size() < 3) return;
    int ymin = h_, ymax = -1;
    for (auto& p : pts) ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    ymin = std::max(ymin, 0);
    ymax = std::min(ymax, h_ - 1);
    std::vector<double> xs;
    for (int y = ymin; y <= ymax; ++y) {
        // Rows are sampled at their centre. The points have whole coordinates, so a scanline never
        // passes exactly through a corner and the crossings always come in pairs.
        double sy = y + 0.5;
        xs.clear();
        for (size_t i = 0; i < pts.size(); ++i) {
            Pt a = pts[i], b = pts[(i + 1) % pts.size()];
            // A horizontal edge cannot satisfy either test, so the division by b.y - a.y below
            // never meets zero.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
                xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / double(b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Paints the pixels whose centres lie within the span. Crossings at 2.0 and 6.0 give
            // columns 2 to 5, so a square from (2,2) to (6,6) covers 4x4 pixels and does not
            // overlap a neighbour starting at 6.
            int xa = std::max(0, int(std::ceil(xs[i] - 0.5)));
            int xb = std::min(w_ - 1, int(std::floor(xs[i + 1] - 0.5)));
            for (int x = xa; x <= xb; ++x) px_[size_t(y) * w_ + x] = c;
        }
    }
}

// Draws the shape into a small mask first, then decides ink, rim or band for each pixel by looking
// at its neighbours in the mask. Whatever is already on the canvas therefore cannot disturb the
// outline.
void Canvas::shaded_polygon(const std::vector<Pt>& pts, int ramp, int light, int dark) {
    int xmin = w_, xmax = -1, ymin = h_, ymax = -1;
    for (auto& p : pts)
        xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x), ymin = std::min(ymin, p.y),
        ymax = std::max(ymax, p.y);
    // Two spare pixels around the shape, as far as the rim test looks. At the canvas border there
    // is no spare room, but get() returns 0 outside the mask, so a shape cut off there gets ink
    // along the cut.
    xmin = std::max(0, xmin - 2), ymin = std::max(0, ymin - 2);
    xmax = std::min(w_ - 1, xmax + 2), ymax = std::min(h_ - 1, ymax + 2);
    // A shape wholly off the canvas must stop here, or the mask would be given a negative size.
    if (xmax < xmin || ymax < ymin) return;
    const int mw = xmax - xmin + 1, mh = ymax - ymin + 1;
    Canvas mask(mw, mh, 0);
    std::vector<Pt> local;
    for (auto& p : pts) local.push_back({p.x - xmin, p.y - ymin});
    mask.polygon(local, 1);
    auto in = [&](int x, int y) { return mask.get(x, y) != 0; };
    // Rounds up, so the defaults light 5 and dark 3 give a middle shade of 4.
    const int mid = (light + dark + 1) / 2;
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x) {
            if (!in(x, y)) continue;
            const bool edge1 = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
            if (edge1) {
                set(xmin + x, ymin + y, INK);
                continue;
            }
            const bool edge2 = !in(x - 2, y) || !in(x + 2, y) || !in(x, y - 2) || !in(x, y + 2);
            // Hard bands from the lit top-left to the shaded bottom-right; a rim of the ramp's dark
            // shade inside the ink on the shaded side, a lit rim on the other.
            double t =
                (double(y) / std::max(1, mh - 1)) * 0.75 + (double(x) / std::max(1, mw - 1)) * 0.25;
            // t is 0 at the top left of the bounding box and 1 at the bottom right, with height
            // counting three times as much as width.
            int s = t < 0.34 ? light : t < 0.7 ? mid : dark;
            // If the pixels two below and two to the right are both inside, the nearby edge is
            // above or to the left and gets the lit rim. The defaults give shade 6 there and 2 on
            // the shaded side. The floor of 1 avoids shade 0, which in the grey ramp is
            // transparent.
            if (edge2)
                s = (in(x, y + 2) && in(x + 2, y)) ? std::min(7, light + 1) : std::max(1, dark - 1);
            set(xmin + x, ymin + y, shade(ramp, s));
        }
}

// The position is measured from the unclipped y and h, so a gradient that runs partly off the
// canvas keeps its colours in place. The dither tile follows canvas coordinates, so neighbouring
// gradients share one pattern.
void Canvas::vgradient(int x, int y, int w, int h, uint8_t first, int count) {
    for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx) {
            double t = h > 1 ? double(yy - y) / (h - 1) : 0.0;
            // The dither shifts v by at most 0.47 either way. A row at exactly 2.0 stays flat,
            // while a row at 2.5 takes shade 2 on half of its pixels and shade 3 on the others.
            // The clamp keeps the result inside the ramp.
            double v = t * (count - 1) + (bayer4(xx, yy) - 7.5) / 16.0;
            int i = std::clamp(int(std::lround(v)), 0, count - 1);
            px_[size_t(yy) * w_ + xx] = uint8_t(first + i);
        }
}

void Canvas::hgradient(int x, int y, int w, int h, uint8_t first, int count) {
    for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx) {
            // Same method as vgradient, with the position taken from the column. A width of 1
            // would divide by zero and takes the start of the ramp instead.
            double t = w > 1 ? double(xx - x) / (w - 1) : 0.0;
            double v = t * (count - 1) + (bayer4(xx, yy) - 7.5) / 16.0;
            int i = std::clamp(int(std::lround(v)), 0, count - 1);
            px_[size_t(yy) * w_ + xx] = uint8_t(first + i);
        }
}

// The curve passes through every given point, and its direction at a point depends on the
// neighbours on both sides. Discs of radius thick / 2 are stamped along it, so joints come out
// round.
void Canvas::curve(const std::vector<Pt>& p, uint8_t c, int thick) {
    if (p.empty()) return;
    if (p.size() == 1) {
        ellipse(p[0].x, p[0].y, thick / 2, thick / 2, c);
        return;
    }
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        // The first and last segments lack an outer neighbour and repeat their end point instead.
        // With just two points this gives a straight line.
        Pt p0 = p[i ? i - 1 : 0], p1 = p[i], p2 = p[i + 1],
           p3 = p[i + 2 < p.size() ? i + 2 : i + 1];
        // The horizontal plus vertical distance is at least the straight length, which keeps the
        // discs close together. The minimum of 4 covers points that nearly coincide.
        int steps = std::max(4, (std::abs(p2.x - p1.x) + std::abs(p2.y - p1.y)));
        for (int s = 0; s <= steps; ++s) {
            double t = double(s) / steps, t2 = t * t, t3 = t2 * t;
            // At t = 0 this reduces to b and at t = 1 to cc, so consecutive segments meet at the
            // shared point.
            auto cr = [&](double a, double b, double cc, double d) {
                return 0.5 * (2 * b + (-a + cc) * t + (2 * a - 5 * b + 4 * cc - d) * t2 +
                              (-a + 3 * b - 3 * cc + d) * t3);
            };
            int x = int(std::lround(cr(p0.x, p1.x, p2.x, p3.x)));
            int y = int(std::lround(cr(p0.y, p1.y, p2.y, p3.y)));
            ellipse(x, y, thick / 2, thick / 2, c);
        }
    }
}

void Canvas::outline(uint8_t ink) {
    // Neighbours are read from a copy. Reading the canvas itself would count fresh ink as part of
    // the figure and let the outline spread across the clear area. Diagonal neighbours do not
    // count.
    std::vector<uint8_t> src = px_;
    auto at = [&](int x, int y) -> uint8_t {
        return (x >= 0 && y >= 0 && x < w_ && y < h_) ? src[size_t(y) * w_ + x] : 0;
    };
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            if (at(x, y) == 0 && (at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1)))
                px_[size_t(y) * w_ + x] = ink;
}

// Flood-fills each clear patch to learn its size and whether it reaches the border, and recolours
// it only after that. Patches that touch only diagonally count as separate, and one of exactly
// max_pixels is left alone.
void Canvas::fill_specks(size_t max_pixels, uint8_t c) {
    std::vector<uint8_t> seen(px_.size(), 0);
    std::vector<size_t> patch, todo;
    for (size_t start = 0; start < px_.size(); ++start) {
        if (px_[start] != CLEAR || seen[start]) continue;
        patch.clear();
        todo.assign(1, start);
        // Pixels are marked when queued, not when taken out, so none enters the list twice and
        // patch.size() is a true count.
        seen[start] = 1;
        bool border = false;
        while (!todo.empty()) {
            size_t i = todo.back();
            todo.pop_back();
            patch.push_back(i);
            int x = int(i % w_), y = int(i / w_);
            if (x == 0 || y == 0 || x == w_ - 1 || y == h_ - 1) border = true;
            // -1 stands for no neighbour. The x tests are needed because i + 1 at the end of a row
            // is a valid index, but belongs to the start of the next row.
            const long nb[4] = {x > 0 ? long(i) - 1 : -1, x + 1 < w_ ? long(i) + 1 : -1,
                                y > 0 ? long(i) - w_ : -1, y + 1 < h_ ? long(i) + w_ : -1};
            for (long n : nb)
                if (n >= 0 && px_[size_t(n)] == CLEAR && !seen[size_t(n)]) {
                    seen[size_t(n)] = 1;
                    todo.push_back(size_t(n));
                }
        }
        if (!border && patch.size() < max_pixels)
            for (size_t i : patch) px_[i] = c;
    }
}

void Canvas::replace(int x, int y, int w, int h, uint8_t a, uint8_t b) {
    for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx)
            if (get(xx, yy) == a) set(xx, yy, b);
}

void Canvas::blit(const Canvas& src, int x, int y, bool mirror) {
    for (int yy = 0; yy < src.height(); ++yy)
        for (int xx = 0; xx < src.width(); ++xx) {
            // Mirroring reverses the column read, not the column written, so the picture occupies
            // the same place either way. In a source 4 wide, the first target column reads column
            // 3.
            uint8_t c = src.get(mirror ? src.width() - 1 - xx : xx, yy);
            if (c) set(x + xx, y + yy, c);
        }
}

// Leaves out the one-dot gap after the last glyph, so centred text is not pushed to the left.
// text() returns the full advance, which for non-empty text is larger by `scale` pixels.
int Canvas::text_width(std::string_view s, int scale) {
    return s.empty() ? 0 : (int(s.size()) * GLYPH_ADVANCE - 1) * scale;
}

int Canvas::text(int x, int y, std::string_view s, uint8_t c, int scale) {
    int cx = x;
    for (char ch : s) {
        for (int r = 0; r < GLYPH_ROWS; ++r)
            for (int col = 0; col < GLYPH_WIDTH; ++col)
                if (glyph_dot(ch, col, r)) rect(cx + col * scale, y + r * scale, scale, scale, c);
        cx += GLYPH_ADVANCE * scale;
    }
    return cx - x;
}

// Builds the lettering in a mask and paints it in two passes. x and y give the top left of the
// letters themselves; border and shadow reach beyond them into the padding.
void Canvas::title(int x, int y, std::string_view s, int scale, uint8_t first, int count,
                   uint8_t ink, uint8_t shadow) {
    // Room for the border and the dropped shadow. At scale 8 the pad is 12, while border 2 plus
    // drop 4 reach 6 pixels past the letters.
    const int pad = scale + 4;
    const int mw = text_width(s, scale) + 2 * pad, mh = GLYPH_ROWS * scale + 2 * pad;
    Canvas mask(mw, mh, 0);
    // More than half the dot spacing at larger scales, so neighbouring dots merge into strokes
    // with rounded ends: at scale 8 the dots are 8 apart with radius 5.
    const int rad = std::max(1, int(scale * 0.74));
    for (size_t i = 0; i < s.size(); ++i)
        for (int r = 0; r < GLYPH_ROWS; ++r)
            for (int col = 0; col < GLYPH_WIDTH; ++col)
                if (glyph_dot(s[i], col, r))
                    mask.ellipse(pad + int(i) * GLYPH_ADVANCE * scale + col * scale + scale / 2,
                                 pad + r * scale + scale / 2, rad, rad, 1);
    const int border = std::max(2, scale / 4);
    const int drop = std::max(2, scale / 2);
    // True if a letter pixel lies within `grow` of the point, measured as a disc so that the
    // border has round corners.
    auto inside = [&](int mx, int my, int grow) {
        for (int dy = -grow; dy <= grow; ++dy)
            for (int dx = -grow; dx <= grow; ++dx)
                if (dx * dx + dy * dy <= grow * grow && mask.get(mx + dx, my + dy)) return true;
        return false;
    };
    // Shadow, then border, then the gradient face.
    for (int my = 0; my < mh; ++my)
        for (int mx = 0; mx < mw; ++mx)
            if (inside(mx - drop, my - drop, border)) set(x - pad + mx, y - pad + my, shadow);
    // Needs its own pass after the shadow is complete. The shadow lies down and to the right, so
    // in a single pass it would paint over the letters and border of pixels already done.
    for (int my = 0; my < mh; ++my)
        for (int mx = 0; mx < mw; ++mx) {
            if (mask.get(mx, my)) {
                // 0 at the top of the letters and 1 at GLYPH_HEIGHT. Pixels above or below that
                // stretch are clamped and take the end colours.
                double t = double(my - pad) / (GLYPH_HEIGHT * scale);
                double v = std::clamp(t, 0.0, 1.0) * (count - 1) + (bayer4(mx, my) - 7.5) / 16.0;
                int i = std::clamp(int(std::lround(v)), 0, count - 1);
                // Letter pixels with a gap one or two steps up and to the left turn white, which
                // gives the face a lit upper-left edge.
                bool rim = !mask.get(mx - 1, my - 1) || !mask.get(mx - 2, my - 2);
                set(x - pad + mx, y - pad + my, rim ? WHITE : uint8_t(first + i));
            } else if (inside(mx, my, border)) {
                set(x - pad + mx, y - pad + my, ink);
            }
        }
}

void Canvas::title_centred(int cy, std::string_view s, int scale, uint8_t first, int count,
                           uint8_t ink, uint8_t shadow) {
    int tw = text_width(s, scale);
    // Centres on GLYPH_HEIGHT, while the mask in title uses GLYPH_ROWS, so the two constants must
    // be kept apart here.
    title((w_ - tw) / 2, cy - GLYPH_HEIGHT * scale / 2, s, scale, first, count, ink, shadow);
}

void Canvas::soften_contours() {
    std::vector<uint8_t> src = px_;
    auto at = [&](int x, int y) -> uint8_t {
        return (x >= 0 && y >= 0 && x < w_ && y < h_) ? src[size_t(y) * w_ + x] : INK;
    };
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const uint8_t v = at(x, y);
            // Skips the grey ramp, which holds the clear and ink colours, the picture's own
            // colours, whose indices are not in ramps of 8, and shades that are already dark.
            if (v < 8 || v >= FIRST_OWN_COLOUR || v % 8 < 3) continue;
            // A pixel of colour in the corner of a staircase of ink takes the ramp's dark shade: the
            // step between contour and fill is smoothed with the figure's own colour.
            const bool l = at(x - 1, y) == INK, r = at(x + 1, y) == INK;
            const bool u = at(x, y - 1) == INK, d = at(x, y + 1) == INK;
            // Needs ink on exactly one horizontal and one vertical side. A narrow gap with ink on
            // both sides keeps its colour. Red shade 5, index 21, becomes 18, which is red shade
            // 2. Beyond the canvas counts as ink.
            if ((l || r) && (u || d) && !(l && r) && !(u && d))
                px_[size_t(y) * w_ + x] = uint8_t(v - v % 8 + 2);
        }
}

void Canvas::ground_shadow(int cx, int cy, int rx, int ry) {
    // Drawn after the outline, into transparent pixels only: the figure stands on it, and the
    // shadow has no ink border of its own. Two tones: a soft rim and a darker core.
    for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx) {
            double e = double(dx * dx) / ((rx + 0.5) * (rx + 0.5)) +
                       double(dy * dy) / ((ry + 0.5) * (ry + 0.5));
            // Pixels outside the canvas also read as CLEAR and pass this test; set() then drops
            // them. Where two shadows overlap, the first one drawn stays.
            if (e > 1.0 || get(cx + dx, cy + dy) != CLEAR) continue;
            set(cx + dx, cy + dy,
                e < 0.45  ? shade(NAVY, 0)
                : e < 0.8 ? shade(NAVY, 1)
                          : shade(NAVY, 2));
        }
}

void tint(Canvas& c, PaletteBuilder& pal, const Canvas& mask, Rgb toward, double per_level) {
    // For every mask level, a table from each colour to the tinted one, so a shadow or a patch of
    // light keeps the texture under it.
    std::vector<std::array<int16_t, 256>> maps;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const int level = mask.get(x, y);
            if (!level) continue;
            if (maps.size() < size_t(level) + 1) {
                // New tables are filled with -1, meaning not looked up yet. The zeros that resize
                // leaves would pass for a valid colour index.
                const size_t from = maps.size();
                maps.resize(level + 1);
                for (size_t m = from; m < maps.size(); ++m) maps[m].fill(-1);
            }
            const uint8_t v = c.get(x, y);
            if (v == CLEAR) continue;
            // Remembering the result means one palette search for each pair of level and colour,
            // instead of one per pixel. The tables are not resized while this reference is in use.
            int16_t& to = maps[level][v];
            if (to < 0) {
                const Palette& p = pal.palette();
                // The share of the way to the target colour, at most all of it. With 0.17 per
                // level, level 3 gives 0.51, which moves a component of 40 toward 4 down to 22.
                const double k = std::min(1.0, level * per_level);
                auto ch = [&](int from, int target) {
                    return int(std::lround(from + (target - from) * k));
                };
                to = pal.find_or_add({ch(p[v * 3] / 4, toward.r), ch(p[v * 3 + 1] / 4, toward.g),
                                      ch(p[v * 3 + 2] / 4, toward.b)});
            }
            c.set(x, y, uint8_t(to));
        }
}

void radial_light(Canvas& c, PaletteBuilder& pal, int cx, int cy, int rx, int ry, Rgb toward,
                  double strength, int levels, Box keep_out) {
    Canvas mask(c.width(), c.height(), 0);
    for (int y = std::max(0, cy - ry); y < std::min(c.height(), cy + ry + 1); ++y)
        for (int x = std::max(0, cx - rx); x < std::min(c.width(), cx + rx + 1); ++x) {
            if (x >= keep_out.x && x < keep_out.x + keep_out.w && y >= keep_out.y &&
                y < keep_out.y + keep_out.h)
                continue;
            const double d = std::hypot(double(x - cx) / rx, double(y - cy) / ry);
            // Levels run from 1 near the rim to levels + 1 at the centre: with 8 levels, the
            // centre gets 9. The sum must fit the mask's byte.
            if (d < 1.0) mask.set(x, y, uint8_t(1 + int((1.0 - d) * levels)));
        }
    // Dividing by levels + 1 makes the centre receive exactly `strength`, and the outermost step
    // one share of it.
    tint(c, pal, mask, toward, strength / (levels + 1));
}

void antialias_ink(Canvas& c, PaletteBuilder& pal) {
    // Decisions are read from an untouched copy. Otherwise a pixel already blended would no longer
    // count as ink for the pixels to its right and below, and the result would depend on the scan
    // order.
    const Canvas src = c;
    const Palette& p = pal.palette();
    std::vector<int16_t> blend(256 * 256, -1);   // the colour for each pair of neighbours
    for (int y = 1; y + 1 < c.height(); ++y)
        for (int x = 1; x + 1 < c.width(); ++x) {
            if (src.get(x, y) != INK) continue;
            const uint8_t l = src.get(x - 1, y), r = src.get(x + 1, y), u = src.get(x, y - 1),
                          d = src.get(x, y + 1);
            // Exactly one horizontal and one vertical neighbour off the ink, the other two on it.
            const bool h = (l == INK) != (r == INK), v = (u == INK) != (d == INK);
            if (!h || !v) continue;
            // a is the colour beside the ink pixel and b the one above or below it.
            const uint8_t a = l == INK ? r : l, b = u == INK ? d : u;
            int16_t& to = blend[a * 256 + b];
            if (to < 0) {
                auto ch = [&](int k) {
                    // The mean of three colours in 0-63 units, with the added 1 rounding to
                    // nearest. Ink 5 with reds 55 and 15 gives 76 / 3 = 25.
                    return (p[INK * 3 + k] / 4 + p[a * 3 + k] / 4 + p[b * 3 + k] / 4 + 1) / 3;
                };
                // The limit is above the default of 232, so blends can still get entries of their
                // own after tint has used up its share.
                to = pal.find_or_add({ch(0), ch(1), ch(2)}, 248);
            }
            c.set(x, y, uint8_t(to));
        }
}

// Works backwards from each target pixel to its source, so the result has no holes. One step turns
// the picture clockwise: the top centre reads from the left centre. If the canvas is not square,
// targets whose source falls outside become 0.
Canvas rotated(const Canvas& src, int q) {
    Canvas out(src.width(), src.height(), 0);
    // Centres lie on half pixels for even sizes. In a square canvas the halves cancel out, so
    // pixels map one to one.
    const double cx = (src.width() - 1) / 2.0, cy = (src.height() - 1) / 2.0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            double sx = x - cx, sy = y - cy;
            for (int i = 0; i < q; ++i) {
                double t = sx;
                sx = sy;
                sy = -t;
            }
            out.set(x, y, src.get(int(std::lround(sx + cx)), int(std::lround(sy + cy))));
        }
    return out;
}

// Unlike ground_shadow, this darkens what is already painted and leaves clear pixels clear,
// because it works through tint.
void cast_shadow(Canvas& c, PaletteBuilder& pal, int cx, int cy, int rx, int ry) {
    Canvas mask(c.width(), c.height(), 0);
    for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx) {
            double e = double(dx * dx) / ((rx + 0.5) * (rx + 0.5)) +
                       double(dy * dy) / ((ry + 0.5) * (ry + 0.5));
            // Three rings from the core outward, which tint turns into 51, 34 and 17 percent of
            // the way to the shadow colour.
            if (e <= 1.0) mask.set(cx + dx, cy + dy, e < 0.4 ? 3 : e < 0.75 ? 2 : 1);
        }
    tint(c, pal, mask, {4, 3, 14}, 0.17);
}
