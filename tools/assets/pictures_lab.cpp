// The saucer's story: the cell with the barred window, the town from above, inside the
// saucer, the lab door, the penguin taken away, and the operating room.
#include <algorithm>
#include <cmath>

#include "figure.h"
#include "pictures.h"
#include "scenery.h"

namespace vzassets {

namespace {

struct PenguinPose {
    int flippers = 0;   // -1 down, 0 out, 1 up
    Eyes eyes = Eyes::Open;
    bool beak_open = false;
    bool surgeon = false;
    bool standing = false;   // on the floor, with a shadow
};

// A penguin centred at cx whose body spans top..bottom.
void penguin(Canvas& c, int cx, int top, int bottom, const PenguinPose& p) {
    const int h = bottom - top;
    const int bw = h * 30 / 100, head_r = h * 18 / 100;
    const int body_cy = top + h * 58 / 100;
    // Flippers.
    for (int side = -1; side <= 1; side += 2) {
        int sx = cx + side * (bw - 4), sy = body_cy - h / 8;
        // Raised flippers point up and out past the head; lowered ones hang close to the body.
        int tx = sx + side * (p.flippers > 0   ? h * 26 / 100
                              : p.flippers < 0 ? h * 8 / 100
                                               : h * 18 / 100);
        int ty = p.flippers > 0   ? sy - h * 42 / 100
                 : p.flippers < 0 ? sy + h * 30 / 100
                                  : sy + h / 20;
        c.shaded_polygon({{sx - 6 * side, sy - 8}, {tx, ty}, {sx + 8 * side, sy + h / 8}}, kNavy, 3,
                         1);
    }
    // Feet.
    c.ball(cx - bw / 2, bottom - h / 28, bw / 2, h / 22 + 2, kOrange, 2, 3);
    c.ball(cx + bw / 2, bottom - h / 28, bw / 2, h / 22 + 2, kOrange, 2, 3);
    c.ball(cx, body_cy, bw, h * 40 / 100, kNavy, 2, 1);
    c.ball(cx, body_cy + h / 16, bw * 7 / 10, h * 30 / 100, kGrey, 2, 5);
    c.ball(cx, top + head_r + 2, head_r + 4, head_r, kNavy, 2, 1);
    // Face patch, eyes, beak.
    c.ellipse(cx, top + head_r + 6, head_r * 7 / 10, head_r * 6 / 10, shade(kGrey, 6));
    const int ey = top + head_r;
    for (int side = -1; side <= 1; side += 2) {
        int ex = cx + side * head_r * 35 / 100;
        if (p.eyes == Eyes::Closed) {
            c.line(ex - 4, ey + 1, ex + 4, ey + 1, kInk, 2);
        } else {
            int er = p.eyes == Eyes::Wide ? head_r / 4 + 2 : head_r / 5;
            c.blob(ex, ey, er, er + 1, kWhite, kInk, 1);
            c.ellipse(ex, ey + (p.eyes == Eyes::Up ? -er / 2 : 1), std::max(1, er / 2),
                      std::max(1, er / 2), kInk);
        }
    }
    const int by = ey + head_r * 45 / 100;
    if (p.beak_open) {
        c.shaded_polygon({{cx - head_r / 3, by},
                          {cx, by - head_r / 5},
                          {cx + head_r / 3, by},
                          {cx, by + head_r / 6}},
                         kOrange, 6, 4);
        c.shaded_polygon(
            {{cx - head_r / 4, by + 3}, {cx + head_r / 4, by + 3}, {cx, by + head_r / 2}}, kOrange,
            5, 3);
    } else {
        c.shaded_polygon(
            {{cx - head_r / 3, by - 2}, {cx + head_r / 3, by - 2}, {cx, by + head_r / 3}}, kOrange,
            6, 4);
    }
    if (p.surgeon) {
        // Cap and mask.
        c.ball(cx, top + head_r / 3, head_r + 5, head_r / 2 + 2, kGreen, 2, 4);
        c.blob(cx, by + 2, head_r * 6 / 10, head_r * 4 / 10, shade(kTeal, 6), kInk, 2);
        c.line(cx - head_r * 6 / 10, by, cx - head_r - 2, ey - 2, kInk, 2);
        c.line(cx + head_r * 6 / 10, by, cx + head_r + 2, ey - 2, kInk, 2);
    }
    c.outline();
    c.soften_contours();
    if (p.standing) c.ground_shadow(cx, std::min(c.height() - 4, bottom), bw + h / 10, 3);
}

// The penguin peeking round the door jamb (the show hides the picture's columns left of the
// jamb): head and shoulders, a flipper on the edge, the body lost in the dark of the corridor.
void peeking_head(Canvas& c) {
    const int cx = 32;
    c.ball(cx - 2, 96, 22, 44, kNavy, 2, 1);
    c.ball(cx + 2, 100, 14, 34, kGrey, 2, 5);
    c.ball(cx, 32, 23, 21, kNavy, 2, 1);
    c.ellipse(cx + 3, 38, 15, 12, shade(kGrey, 6));
    c.ellipse(cx + 5, 42, 11, 7, kWhite);
    for (int side = -1; side <= 1; side += 2) {
        const int ex = cx + 3 + side * 7;
        c.blob(ex, 32, 5, 6, kWhite, kInk, 1);
        c.ellipse(ex + 2, 33, 2, 3, kInk);
        c.set(ex + 1, 31, kWhite);
    }
    c.shaded_polygon({{cx - 3, 41}, {cx + 11, 41}, {cx + 4, 52}}, kOrange, 6, 4);
    c.curve({{cx - 18, 20}, {cx - 10, 13}, {cx, 11}}, shade(kNavy, 4), 2);   // the lit crown
    // The flipper holding on to the jamb.
    c.shaded_polygon({{4, 58}, {18, 52}, {24, 62}, {10, 72}}, kNavy, 3, 1);
    c.outline();
    c.soften_contours();
    // Toward the bottom it sinks into the corridor's dark.
    for (int y = 78; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const uint8_t v = c.get(x, y);
            if (v == kClear) continue;
            const int k = (y - 78) / 8;
            if (k >= 4)
                c.set(x, y, shade(kTeal, 0));
            else if (v != kInk)
                c.set(x, y, uint8_t(v - std::min(int(v % 8), k + 1)));
        }
}

// The cell. The bars picture covers the window opening at (66, 49), 320x176; the saucer drifts
// behind them from (95, 100). Moonlight falls through the window onto the floor, a bare bulb
// lights the wall around it.
void cell(Canvas& c, PaletteBuilder& pal) {
    // The ramps first: the gloom and the lights below take what room is left.
    const uint8_t night = pal.ramp(16, {2, 2, 12}, {14, 16, 38});
    const uint8_t hill = pal.ramp(4, {4, 6, 16}, {10, 12, 26});
    const uint8_t reveal = pal.ramp(6, {14, 14, 18}, {40, 40, 44});
    const uint8_t flags = pal.ramp(10, {14, 13, 14}, {40, 38, 36});
    const uint8_t flag_joint = pal.colour({8, 8, 10});
    const uint8_t oak = pal.ramp(8, {16, 8, 4}, {46, 30, 16});
    pal.ramp(10, {20, 16, 12}, {63, 56, 40});   // warm shades of stone for the bulb's light
    bricks(c, 0, 0, 640, 400, kGrey, 5);
    // The window: a deep reveal in the thick wall, the night outside.
    c.vgradient(66, 49, 320, 176, night, 16);
    Rng r(9);
    for (int i = 0; i < 70; ++i)
        c.set(r.range(70, 380), r.range(52, 200), i % 5 ? shade(kSky, 6) : kWhite);
    c.ball(330, 90, 22, 22, kYellow, 0, 5);
    c.ellipse(338, 84, 18, 18, night + 3);   // crescent
    {                                        // hills far away, seen through the window only
        Canvas hills(640, 480, 0);
        hills.ellipse(150, 250, 150, 56, hill + 1);
        hills.ellipse(330, 246, 100, 40, hill);
        hills.ellipse(60, 230, 60, 18, hill + 2);
        for (int y = 49; y < 225; ++y)
            for (int x = 66; x < 386; ++x)
                if (uint8_t v = hills.get(x, y)) c.set(x, y, v);
    }
    c.polygon({{56, 39}, {396, 39}, {386, 49}, {66, 49}}, reveal + 1);   // top, in shadow
    c.polygon({{56, 39}, {66, 49}, {66, 225}, {56, 235}}, reveal + 2);   // left
    c.polygon({{396, 39}, {396, 235}, {386, 225}, {386, 49}},
              reveal + 5);   // right, lit by the moon
    c.polygon({{56, 235}, {66, 225}, {386, 225}, {396, 235}}, reveal + 4);   // the sill
    c.frame(56, 39, 341, 197, kInk, 2);
    // The floor: worn stone flags.
    tiles(c, 0, 400, 640, 80, 40, flags, 10, flag_joint);
    c.rect(0, 396, 640, 4, kInk);
    c.rect(0, 392, 640, 4, shade(kGrey, 2));
    {   // the cell is dark away from its bulb
        Canvas gloom(640, 480, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                if (x >= 56 && x < 397 && y >= 39 && y < 236) continue;   // not the window
                const double d = std::hypot(x - 470.0, (y - 40.0) * 1.1);
                gloom.set(x, y, uint8_t(1 + std::min(5, int(d / 90))));
            }
        tint(c, pal, gloom, {3, 3, 10}, 0.09);
    }
    // Moonlight through the window: the bright shape of the opening lies on the floor, slanted.
    {
        Canvas moon(640, 480, 0);
        moon.polygon({{130, 400}, {470, 400}, {560, 480}, {160, 480}}, 2);
        moon.polygon({{150, 412}, {470, 412}, {540, 476}, {176, 476}}, 3);
        // The bars' shadows across the patch.
        for (int x = 104; x < 380; x += 34)
            moon.polygon({{x + 60, 400}, {x + 66, 400}, {x + 100, 480}, {x + 92, 480}}, 1);
        tint(c, pal, moon, {44, 50, 63}, 0.12);
    }
    // The bare bulb and the warm light around it on the wall.
    radial_light(c, pal, 470, 40, 260, 240, {63, 52, 30}, 0.34, 8, {56, 39, 341, 197});
    c.line(470, 0, 470, 24, kInk, 2);
    c.ball(470, 32, 9, 11, kYellow, 2, 5);
    c.ellipse(467, 29, 3, 4, kWhite);
    // The bunk: wooden frame, blanket with folds, a pillow; its shadow on the floor.
    cast_shadow(c, pal, 540, 408, 100, 8);
    c.rect(440, 300, 190, 16, kInk);
    wood(c, 442, 302, 186, 12, oak, 8, 12, 3);
    for (int x : {446, 616}) {
        c.rect(x, 316, 10, 90, kInk);
        wood(c, x + 2, 316, 6, 88, oak, 8, 88, 4);
    }
    c.shaded_polygon({{446, 282}, {626, 282}, {628, 302}, {444, 302}}, kRed, 5, 2);
    folds(c, {{520, 284}, {530, 292}, {528, 300}, {570, 284}, {576, 292}, {582, 300}}, kRed);
    c.ball(474, 280, 26, 10, kGrey, 2, 5);
    // A wanted poster: someone has seen a saucer.
    cast_shadow(c, pal, 560, 104, 58, 74);
    c.rect(500, 30, 110, 140, kInk);
    c.rect(503, 33, 104, 134, shade(kTan, 6));
    c.rect(503, 160, 104, 7, shade(kTan, 5));
    c.text(516, 40, "WANTED", shade(kRed, 2), 1);
    c.ball(555, 100, 36, 9, kSteel, 2, 3);
    c.ball(555, 90, 14, 9, kTeal, 2, 3);
    c.text(510, 140, "5000 F", kInk, 1);
    c.text(510, 152, "reward", shade(kGrey, 3), 1);
    // Bucket with its shadow, and scratch marks counting the days.
    cast_shadow(c, pal, 112, 466, 36, 7);
    c.shaded_polygon({{74, 414}, {126, 414}, {120, 468}, {80, 468}}, kSteel, 6, 3);
    c.ellipse(100, 414, 26, 6, kInk);
    c.ellipse(100, 414, 23, 4, shade(kSteel, 2));
    c.curve({{76, 412}, {100, 388}, {124, 412}}, kInk, 2);
    for (int i = 0; i < 4; ++i) c.line(430 + i * 8, 120, 430 + i * 8, 150, shade(kGrey, 1), 2);
    c.line(424, 140, 462, 128, shade(kGrey, 1), 2);
}

// The town from above, seen from the saucer: roofs with their ridges and tiles, gardens, the
// crossing with the bus on it, the saucer hovering with its shadow just beside it. Light from the
// upper left, so every shadow falls to the lower right.
void from_above(Canvas& c, PaletteBuilder& pal) {
    const uint8_t grass = pal.ramp(10, {8, 22, 6}, {30, 48, 14});
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint32_t k = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
            k ^= k >> 15;
            k *= 0x2c1b3c6du;
            k ^= k >> 12;
            c.set(x, y, uint8_t(grass + 3 + (k % 4) + ((x / 5 + y / 7) % 2)));
        }
    const uint8_t asphalt_ramp = pal.ramp(8, {12, 12, 14}, {26, 26, 28});
    asphalt(c, 0, 200, 640, 70, asphalt_ramp, 8, 5);
    asphalt(c, 280, 0, 70, 480, asphalt_ramp, 8, 6);
    for (int x = 0; x < 640; x += 40)
        if (x + 20 < 276 || x > 354) c.rect(x, 234, 20, 3, shade(kGrey, 6));
    for (int y = 0; y < 480; y += 40)
        if (y + 20 < 196 || y > 274) c.rect(313, y, 3, 20, shade(kGrey, 6));
    for (int i = 0; i < 6; ++i) {   // the zebra crossing
        c.rect(284 + i * 11, 204, 6, 14, kWhite);
        c.rect(284 + i * 11, 252, 6, 14, kWhite);
    }
    const uint8_t kerb = pal.ramp(4, {30, 30, 30}, {54, 54, 52});
    c.rect(0, 194, 640, 6, kerb + 2);
    c.rect(0, 270, 640, 6, kerb + 1);
    c.rect(274, 0, 6, 480, kerb + 3);
    c.rect(350, 0, 6, 480, kerb + 1);
    // Houses: a gabled roof seen from above, lit half and shaded half, rows of tiles, a ridge,
    // a chimney; each casts its shadow down and to the right.
    const uint8_t terracotta = pal.ramp(8, {20, 6, 4}, {62, 34, 20});
    const uint8_t slate = pal.ramp(8, {8, 10, 18}, {34, 38, 48});
    Rng r(21);
    const int blocks[4][4] = {
        {10, 10, 256, 176}, {366, 10, 270, 176}, {10, 286, 256, 186}, {366, 286, 270, 186}};
    Canvas shadow(640, 480, 0);
    struct Roof {
        int x, y, w, h;
        uint8_t ramp;
        bool chimney;
    };
    std::vector<Roof> roofs;
    for (auto& b : blocks)
        for (int y = b[1] + 4; y + 50 <= b[1] + b[3]; y += 62)
            for (int x = b[0] + 4; x + 50 <= b[0] + b[2]; x += 66) {
                const int w = 50 + r.range(-4, 6), h = 44 + r.range(-4, 4);
                if (r.range(0, 5) == 0) {   // a garden with a tree instead of a house
                    foliage(c, x + 26, y + 24, 18, 16, uint32_t(x * 3 + y));
                    for (int dy = 0; dy < 18; ++dy)
                        for (int dx = 0; dx < 18; ++dx) shadow.set(x + 34 + dx, y + 34 + dy, 1);
                    continue;
                }
                roofs.push_back(
                    {x, y, w, h, r.range(0, 2) ? terracotta : slate, r.range(0, 2) == 0});
                for (int dy = 0; dy < h; ++dy)
                    for (int dx = 0; dx < w; ++dx) shadow.set(x + 8 + dx, y + 8 + dy, 2);
            }
    tint(c, pal, shadow, {2, 4, 10}, 0.22);
    for (const Roof& f : roofs) {
        c.rect(f.x, f.y, f.w, f.h, kInk);
        const int ridge = f.y + f.h / 2;
        for (int yy = f.y + 2; yy < f.y + f.h - 2; ++yy) {
            const bool lit = yy < ridge;
            const int row = (yy - f.y) % 6;
            int s = lit ? 6 : 3;
            if (row == 0) s -= 2;                         // the lower edge of a row of tiles
            if (lit && std::abs(yy - ridge) < 5) s = 7;   // the sun on the ridge
            for (int xx = f.x + 2; xx < f.x + f.w - 2; ++xx) {
                const int ss = ((xx - f.x + ((yy - f.y) / 6) * 4) % 8 == 0 && row != 0) ? s - 1 : s;
                c.set(xx, yy, uint8_t(f.ramp + std::clamp(ss, 0, 7)));
            }
        }
        c.rect(f.x + 2, ridge - 1, f.w - 4, 2, f.ramp + 1);
        if (f.chimney) {
            c.rect(f.x + f.w - 16, f.y + 6, 9, 9, kInk);
            c.rect(f.x + f.w - 15, f.y + 7, 7, 7, shade(kBrown, 4));
            c.rect(f.x + f.w - 15, f.y + 7, 7, 2, shade(kBrown, 6));
            c.rect(f.x + f.w - 7, f.y + 15, 5, 6, f.ramp + 2);   // its shadow on the roof
        }
    }
    // The bus on the road and a car on the crossing road, each with its shadow.
    cast_shadow(c, pal, 110, 240, 48, 14);
    c.rect(60, 212, 90, 30, kInk);
    c.rect(62, 214, 86, 26, shade(kYellow, 5));
    c.rect(62, 214, 86, 8, shade(kYellow, 7));
    for (int x = 70; x < 146; x += 14) c.rect(x, 224, 8, 4, shade(kYellow, 4));
    cast_shadow(c, pal, 326, 398, 14, 22);
    c.rect(318, 372, 18, 32, kInk);
    c.rect(320, 374, 14, 28, shade(kRed, 5));
    c.rect(320, 380, 14, 8, shade(kSky, 4));
    // The saucer hovering low over the corner, its shadow close beside it.
    cast_shadow(c, pal, 452, 172, 74, 70);
    c.ball(420, 130, 70, 70, kSteel, 3, 3);
    c.ring(420, 130, 56, 56, shade(kSteel, 2), 2);
    c.ball(420, 130, 30, 30, kTeal, 2, 3);
    c.curve({{400, 116}, {406, 108}, {416, 104}}, shade(kTeal, 7), 3);
    for (int i = 0; i < 10; ++i) {
        double a = i * 0.6283;
        c.blob(420 + int(std::cos(a) * 46), 130 + int(std::sin(a) * 46), 4, 4,
               shade(i % 2 ? kYellow : kRed, 6), kInk, 1);
    }
}

void inside_blue(Canvas& c, PaletteBuilder& pal) {
    uint8_t wall = pal.ramp(32, {2, 6, 20}, {20, 36, 63});
    c.vgradient(0, 0, 640, 480, wall, 32);
    // Riveted hull plates, lit from above.
    {
        Canvas plates(640, 480, 0);
        for (int y = 0; y < 330; y += 55)
            for (int x = ((y / 55) % 2) * 40; x < 640; x += 80) {
                for (int k = 0; k < 80; ++k) plates.set(x + k, y, 3), plates.set(x + k, y + 1, 1);
                for (int k = 0; k < 55; ++k) plates.set(x, y + k, 2);
                for (int k = 8; k < 80; k += 16)
                    plates.set(x + k, y + 6, 3), plates.set(x + k + 1, y + 7, 1);
            }
        Canvas dark(640, 480, 0), lit(640, 480, 0);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const int v = plates.get(x, y);
                if (v == 3 || v == 2) dark.set(x, y, 2);
                if (v == 1) lit.set(x, y, 2);
            }
        tint(c, pal, dark, {0, 2, 10}, 0.2);
        tint(c, pal, lit, {40, 52, 63}, 0.2);
    }
    // Curved ribs of the hull.
    for (int x = 40; x < 640; x += 150) {
        c.rect(x, 0, 18, 480, shade(kNavy, 2));
        c.rect(x + 3, 0, 4, 480, shade(kBlue, 5));
    }
    // Portholes with stars and the Earth.
    for (int i = 0; i < 3; ++i) {
        int cx = 130 + i * 180, cy = 170;
        c.blob(cx, cy, 56, 56, shade(kSteel, 4), kInk, 3);
        c.ellipse(cx, cy, 44, 44, shade(kNavy, 1));
        Rng r(30 + i);
        for (int k = 0; k < 25; ++k) {
            int x = cx + r.range(-40, 40), y = cy + r.range(-40, 40);
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 40 * 40) c.set(x, y, kWhite);
        }
        {   // the glass: a curved reflection across the upper left
            Canvas refl(640, 480, 0);
            for (int y = cy - 44; y < cy + 44; ++y)
                for (int x = cx - 44; x < cx + 44; ++x) {
                    const int dx = x - cx, dy = y - cy;
                    const int d2 = dx * dx + dy * dy;
                    if (d2 < 40 * 40 && d2 > 30 * 30 && dx + dy < -20) refl.set(x, y, 2);
                }
            tint(c, pal, refl, {40, 56, 63}, 0.2);
        }
        if (i == 1) {
            c.ball(cx - 6, cy + 8, 24, 24, kBlue, 1, 3);
            c.ellipse(cx - 12, cy + 2, 8, 6, shade(kGreen, 4));
            c.ellipse(cx + 2, cy + 16, 6, 5, shade(kGreen, 4));
        }
        for (int k = 0; k < 8; ++k) {
            double a = k * 0.785;
            c.ellipse(cx + int(std::cos(a) * 50), cy + int(std::sin(a) * 50), 3, 3,
                      shade(kSteel, 6));
        }
    }
    // Console along the bottom.
    c.rect(0, 330, 640, 150, kInk);
    c.vgradient(0, 334, 640, 146, wall + 4, 10);
    Rng r(5);
    for (int x = 20; x < 620; x += 40)
        for (int y = 350; y < 460; y += 28) {
            int k = r.range(0, 3);
            uint8_t col = k == 0   ? shade(kRed, 6)
                          : k == 1 ? shade(kLime, 6)
                          : k == 2 ? shade(kYellow, 6)
                                   : shade(kSky, 5);
            c.blob(x + 10, y + 8, 8, 6, col, kInk, 2);
        }
    {   // the lights of the console glow on its panel
        Canvas glow(640, 480, 0);
        for (int x = 20; x < 620; x += 40)
            for (int y = 350; y < 460; y += 28)
                for (int dy = -14; dy <= 14; ++dy)
                    for (int dx = -16; dx <= 16; ++dx) {
                        const int d = dx * dx + dy * dy * 2;
                        if (d < 256 && d > 40) glow.set(x + 10 + dx, y + 8 + dy, d < 130 ? 2 : 1);
                    }
        tint(c, pal, glow, {50, 58, 63}, 0.13);
        // A pool of light from the console on the wall above it.
        Canvas up(640, 480, 0);
        for (int y = 250; y < 330; ++y)
            for (int x = 0; x < 640; ++x) up.set(x, y, y > 310 ? 3 : y > 285 ? 2 : 1);
        tint(c, pal, up, {30, 63, 50}, 0.07);
    }
    // The pilot at the console, seen from behind: a big green head with two antennae.
    c.ball(320, 350, 60, 40, kPurple, 3, 2);   // seat back
    c.ball(320, 296, 42, 46, kLime, 3, 2);
    for (int side = -1; side <= 1; side += 2) {
        c.line(320 + side * 18, 256, 320 + side * 40, 222, kInk, 5);
        c.line(320 + side * 18, 256, 320 + side * 40, 222, shade(kLime, 4), 2);
        c.ball(320 + side * 42, 218, 8, 8, kPink, 2, 4);
    }
    c.ball(256, 352, 14, 12, kLime, 2, 3);   // hands on the controls
    c.ball(384, 352, 14, 12, kLime, 2, 3);
}

void lab_door(Canvas& c, PaletteBuilder& pal) {
    uint8_t wall = pal.ramp(16, {20, 24, 30}, {42, 46, 52});
    c.vgradient(0, 0, 640, 480, wall, 16);
    // Wall panels left of the doorway.
    for (int x = 10; x < 400; x += 100) metal_panel(c, x, 40, 90, 360, kSteel);
    // Doorway: the left jamb ends at x 414, the dark corridor beyond it.
    uint8_t corridor = pal.ramp(16, {2, 10, 8}, {10, 40, 30});
    c.vgradient(414, 60, 170, 380, corridor, 16);
    for (int y = 100; y < 440; y += 60) c.rect(414, y, 170, 2, corridor + 12);
    metal_panel(c, 396, 40, 18, 400, kSteel);
    metal_panel(c, 584, 40, 24, 400, kSteel);
    metal_panel(c, 396, 30, 212, 32, kSteel);
    // Half-open sliding door leaf behind the jamb.
    c.rect(550, 62, 34, 378, kInk);
    c.hgradient(552, 62, 30, 378, shade(kSteel, 3), 3);
    // Warning stripes and sign.
    for (int x = 396; x < 608; x += 24)
        c.polygon({{x, 440}, {x + 12, 440}, {x + 24, 452}, {x + 12, 452}}, shade(kYellow, 5));
    c.rect(396, 440, 212, 2, kInk);
    c.rect(430, 8, 150, 20, kInk);
    c.rect(432, 10, 146, 16, shade(kRed, 4));
    c.text(444, 14, "LABO  - X -", kWhite);
    // Keypad with a lit light.
    c.rect(330, 220, 40, 60, kInk);
    c.rect(332, 222, 36, 56, shade(kGrey, 3));
    for (int i = 0; i < 9; ++i)
        c.rect(336 + (i % 3) * 11, 236 + (i / 3) * 12, 8, 8, shade(kGrey, 6));
    c.ellipse(350, 228, 4, 3, shade(kLime, 6));
    const uint8_t floor = pal.ramp(8, {10, 10, 14}, {34, 34, 40});
    tiles(c, 0, 452, 640, 28, 28, floor, 8, floor);
    c.rect(0, 452, 640, 2, kInk);
    // Rivets along the panels, the green glow of the corridor on the jambs and the floor, a lamp
    // over the door and its pool of light.
    for (int x = 10; x < 400; x += 100)
        for (int y = 50; y < 400; y += 40) {
            c.ellipse(x + 6, y, 2, 2, shade(kSteel, 2));
            c.set(x + 5, y - 1, shade(kSteel, 7));
            c.ellipse(x + 84, y, 2, 2, shade(kSteel, 2));
            c.set(x + 83, y - 1, shade(kSteel, 7));
        }
    {
        radial_light(c, pal, 500, 300, 200, 320, {16, 63, 44}, 0.3, 8, {414, 62, 170, 378});
        radial_light(c, pal, 200, 0, 320, 360, {63, 60, 48}, 0.22);
    }
    c.shaded_polygon({{170, 0}, {230, 0}, {236, 12}, {164, 12}}, kSteel, 6, 3);
    c.ellipse(200, 14, 26, 3, shade(kYellow, 7));
}

void taken_away(Canvas& c, PaletteBuilder& pal) {
    sky(c, pal, {0, 0, 8}, {10, 10, 30}, 0, 480);
    stars(c, 11, 300, 300);
    c.ball(560, 70, 30, 30, kYellow, 0, 5);
    uint8_t hill = pal.ramp(8, {4, 10, 6}, {10, 22, 12});
    c.ellipse(120, 520, 360, 160, hill + 2);
    c.ellipse(520, 540, 300, 170, hill + 4);
    c.ellipse(300, 560, 400, 140, hill + 1);
    cast_shadow(c, pal, 580, 412, 40, 6);
    tree(c, 560, 410, 120);
    // Grass on the hills: tufts in the hills' own shades.
    {
        Rng g(41);
        for (int i = 0; i < 900; ++i) {
            const int x = g.range(0, 639), y = g.range(380, 479);
            const uint8_t v = c.get(x, y);
            if (v >= hill && v < hill + 8) {
                c.set(x, y, uint8_t(std::min<int>(hill + 7, v + 2)));
                c.set(x, y - 1, uint8_t(std::min<int>(hill + 7, v + 1)));
            }
        }
    }
    // Tractor beam: a pale cone of light from the saucer to the ground, brighter in its core and
    // in bands that travel up it; it lights the ground where it lands.
    {
        const int top_y = 70, bottom_y = 480, cx = 232;
        Canvas beam(640, 480, 0);
        for (int y = top_y; y < bottom_y; ++y) {
            const double t = double(y - top_y) / (bottom_y - top_y);
            const int half = int(30 + t * 150);
            for (int x = cx - half; x <= cx + half; ++x) {
                const double u = std::fabs(double(x - cx) / half);
                int level = u > 0.9 ? 2 : u > 0.6 ? 3 : 4;
                if ((y / 6) % 5 == 0) level += 1;
                beam.set(x, y, level);
            }
        }
        tint(c, pal, beam, {63, 62, 44}, 0.11);
        Canvas pool(640, 480, 0);
        for (int y = 440; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const double e = std::hypot((x - cx) / 230.0, (y - 470.0) / 30.0);
                if (e < 1.0 && beam.get(x, y) == 0) pool.set(x, y, e < 0.6 ? 2 : 1);
            }
        tint(c, pal, pool, {63, 62, 44}, 0.12);
    }
    // The saucer.
    c.ball(232, 40, 40, 22, kTeal, 2, 3);
    c.ellipse(232, 62, 130, 20, kInk);
    for (int y = -18; y <= 18; ++y)
        for (int x = -128; x <= 128; ++x)
            if (x * x / 16384.0 + y * y / 324.0 <= 1.0)
                c.set(232 + x, 62 + y, shade(kSteel, y < -6 ? 6 : y < 4 ? 5 : 3));
    for (int i = 0; i < 9; ++i)
        c.blob(128 + i * 26, 66, 5, 4, shade(i % 2 ? kYellow : kRed, 6), kInk, 1);
}

// The operating room. The table stands at (198, 254) with its top at row 268 and its feet at
// row 373; the patient's head is put at (248, 123), the surgeon at x 400-450 with his feet at
// row 362. The lamp hangs over the table and lights it from above.
void operating_room(Canvas& c, PaletteBuilder& pal) {
    const uint8_t wall = pal.ramp(10, {14, 30, 30}, {44, 60, 56});
    const uint8_t grout = pal.colour({20, 34, 34});
    tiles(c, 0, 0, 640, 300, 30, wall, 10, grout);
    // Skirting and the floor: larger tiles, darker toward the front.
    const uint8_t floor = pal.ramp(10, {16, 20, 26}, {46, 50, 54});
    const uint8_t floor_grout = pal.colour({12, 14, 20});
    tiles(c, 0, 310, 640, 170, 40, floor, 10, floor_grout);
    c.rect(0, 300, 640, 10, shade(kSteel, 3));
    c.rect(0, 300, 640, 2, shade(kSteel, 6));
    c.rect(0, 309, 640, 1, kInk);
    // A glass-fronted cabinet on the wall at the right, clear of the surgeon.
    const uint8_t sky_glass = pal.ramp(8, {14, 26, 34}, {50, 60, 62});
    c.rect(548, 60, 84, 150, kInk);
    c.rect(552, 64, 76, 142, shade(kGrey, 6));
    glass(c, 558, 70, 30, 130, sky_glass, 8);
    glass(c, 592, 70, 30, 130, sky_glass, 8);
    for (int i = 0; i < 3; ++i) {
        c.rect(558, 110 + i * 36, 64, 3, shade(kGrey, 5));
        for (int k = 0; k < 4; ++k)
            c.ball(566 + k * 15, 100 + i * 36, 4, 8, k % 2 ? kRed : kSky, 1, 3);
    }
    // The monitor on its stand with a heartbeat.
    c.rect(26, 116, 136, 104, kInk);
    c.rect(30, 120, 128, 96, shade(kGrey, 4));
    c.rect(30, 120, 128, 3, shade(kGrey, 6));
    const uint8_t screen = pal.ramp(6, {0, 8, 6}, {4, 22, 16});
    c.vgradient(38, 128, 112, 80, screen, 6);
    for (int y = 130; y < 206; y += 10) c.rect(38, y, 112, 1, screen + 3);
    int prev = 170;
    for (int x = 40; x < 148; ++x) {
        int y = 170;
        int k = (x - 40) % 36;
        if (k == 10)
            y = 140;
        else if (k == 12)
            y = 196;
        else if (k == 14)
            y = 160;
        c.line(x - 1, prev, x, y, shade(kLime, 5), 2);
        c.line(x - 1, prev, x, y, shade(kLime, 7));
        prev = y;
    }
    c.text(42, 130, "72 BPM", shade(kLime, 6));
    c.shaded_polygon({{84, 220}, {104, 220}, {106, 362}, {82, 362}}, kSteel, 5, 2);
    c.shaded_polygon({{54, 360}, {134, 360}, {140, 372}, {48, 372}}, kSteel, 5, 2);
    cast_shadow(c, pal, 96, 374, 56, 7);
    // The drip stand at the head end, behind the table.
    c.shaded_polygon({{180, 96}, {186, 96}, {186, 366}, {180, 366}}, kSteel, 6, 3);
    c.shaded_polygon({{160, 92}, {206, 92}, {206, 98}, {160, 98}}, kSteel, 6, 3);
    c.ball(170, 128, 13, 24, kSky, 2, 4);
    c.ellipse(166, 120, 3, 10, shade(kSky, 7));
    c.curve({{170, 152}, {190, 200}, {236, 236}}, shade(kSky, 5), 2);
    cast_shadow(c, pal, 183, 370, 26, 5);
    // The big lamp over the table, and the pool of light it throws.
    c.rect(296, 0, 8, 34, kInk);
    c.rect(298, 0, 4, 34, shade(kSteel, 5));
    c.ball(300, 54, 116, 30, kSteel, 3, 3);
    c.ellipse(300, 70, 104, 10, kInk);
    for (int i = -2; i <= 2; ++i) c.blob(300 + i * 40, 70, 15, 7, shade(kYellow, 7), kInk, 2);
    {
        Canvas light(640, 480, 0);
        for (int y = 78; y < 380; ++y) {
            const int half = 90 + (y - 78) * 2 / 5;
            for (int x = 300 - half; x <= 300 + half; ++x) {
                const int edge = std::min(x - (300 - half), (300 + half) - x);
                light.set(x, y, edge < 10 ? 1 : edge < 24 ? 2 : 3);
            }
        }
        tint(c, pal, light, {63, 60, 44}, 0.09);
    }
    // The table's shadow on the floor, the tray of instruments on its trolley.
    cast_shadow(c, pal, 298, 372, 118, 10);
    c.shaded_polygon({{470, 316}, {590, 316}, {586, 326}, {474, 326}}, kSteel, 7, 4);
    for (int i = 0; i < 5; ++i)
        c.shaded_polygon(
            {{480 + i * 20, 304}, {485 + i * 20, 304}, {486 + i * 20, 318}, {479 + i * 20, 318}},
            kSteel, 7, 4);
    c.shaded_polygon({{526, 326}, {534, 326}, {534, 364}, {526, 364}}, kSteel, 5, 2);
    c.shaded_polygon({{496, 364}, {566, 364}, {566, 370}, {496, 370}}, kSteel, 5, 2);
    cast_shadow(c, pal, 530, 372, 50, 5);
}

// The table: a steel table on two legs and a trestle, a pillow at the head end and the patient
// lying under a sheet, the chest rising toward the head (which is another picture, drawn
// behind this one: the pillow and the sheet's hem cover its lower edge).
void table(Canvas& c) {
    const int top = 14;   // the table top, row 268 on screen
    // Legs, a cross bar and castors.
    for (int x : {26, 172}) {
        c.shaded_polygon({{x - 5, top + 8}, {x + 5, top + 8}, {x + 5, 108}, {x - 5, 108}}, kSteel,
                         6, 3);
        c.ball(x, 111, 7, 6, kGrey, 2, 2);
    }
    c.shaded_polygon({{26, 80}, {172, 80}, {172, 86}, {26, 86}}, kSteel, 6, 3);
    // The top: a thick steel slab with a lit front edge.
    c.shaded_polygon({{2, top}, {198, top}, {198, top + 12}, {2, top + 12}}, kSteel, 7, 4);
    c.rect(4, top + 2, 192, 1, shade(kSteel, 7));
    // The sheet hanging over the front edge of the table, with folds.
    std::vector<Pt> hang = {{44, top - 2},   {194, top - 2},  {196, top + 30},
                            {176, top + 36}, {150, top + 30}, {122, top + 38},
                            {96, top + 31},  {70, top + 37},  {46, top + 30}};
    c.shaded_polygon(hang, kSky, 7, 5);
    folds(c,
          {{70, top + 4},
           {72, top + 20},
           {70, top + 34},
           {122, top + 4},
           {124, top + 20},
           {122, top + 35},
           {176, top + 4},
           {177, top + 20},
           {176, top + 33}},
          kSky);
    // The body under the sheet: chest, belly, legs, the toes tenting the sheet at the foot end.
    std::vector<Pt> body = {{96, top}, {98, 0},  {148, 0}, {160, 4},
                            {178, 5},  {186, 0}, {194, 2}, {196, top}};
    c.shaded_polygon(body, kSky, 7, 5);
    folds(c, {{120, 3}, {126, 8}, {130, top}, {160, 7}, {166, 10}, {172, top}}, kSky);
    // The pillow under the head.
    c.ball(70, top - 5, 34, 9, kGrey, 2, 5);
    c.outline();
}

// The patient's head lying on the pillow, the top of the head toward the table's head end,
// face to the viewer; the sheet comes up to the chin. Drawn at (248, 123); the table picture
// covers its lowest rows.
void patient_head(Canvas& c, bool awake) {
    Look l = look_gux();
    Pose p;
    p.eyes = awake ? Eyes::Wide : Eyes::Closed;
    p.mouth = awake ? Mouth::Oh : Mouth::Flat;
    p.shadow = false;
    Canvas head(96, 96, 0);
    paint_head_only(head, 48, 48, 26, l, p);
    Canvas lying = rotated(head, 3);   // the top of the head to the left, on the pillow
    c.blit(lying, 28 - 48, 110 - 48);
    // The sheet over the shoulders and chest, its hem at the chin; it runs on into the table's
    // picture at the bottom right.
    c.shaded_polygon({{50, 136}, {52, 112}, {62, 104}, {80, 106}, {95, 118}, {95, 136}}, kSky, 7,
                     5);
    folds(c, {{60, 110}, {66, 122}, {64, 134}, {80, 110}, {84, 122}, {86, 134}}, kSky);
    c.outline();
    if (awake) {   // little stars of surprise
        for (auto [x, y] : {std::pair{12, 66}, std::pair{60, 64}, std::pair{36, 52}}) {
            c.line(x - 4, y - 4, x + 4, y + 4, shade(kYellow, 6), 2);
            c.line(x + 4, y - 4, x - 4, y + 4, shade(kYellow, 6), 2);
            c.set(x, y, kWhite);
        }
    }
}

void probe(Canvas& c) {
    c.rect(16, 0, 8, 30, kInk);
    c.rect(18, 0, 4, 30, shade(kGrey, 3));   // cable
    c.blob(20, 40, 14, 14, shade(kSteel, 4), kInk, 2);
    c.ellipse(20, 40, 5, 5, shade(kRed, 6));
    c.rect(16, 52, 9, 80, kInk);
    c.rect(18, 52, 5, 80, shade(kSteel, 6));
    c.polygon({{15, 132}, {25, 132}, {20, 146}}, kInk);
    c.polygon({{17, 132}, {23, 132}, {20, 143}}, shade(kSteel, 7));
    c.ellipse(20, 147, 2, 2, shade(kLime, 6));
}

}   // namespace

bool paint_lab(std::string_view name, Canvas& c, PaletteBuilder& pal) {
    if (name == "Libil1.gif")
        cell(c, pal);
    else if (name == "Dessus.gif")
        from_above(c, pal);
    else if (name == "Bleu.gif")
        inside_blue(c, pal);
    else if (name == "Portech.gif")
        lab_door(c, pal);
    else if (name == "Emmene.gif")
        taken_away(c, pal);
    else if (name == "TableOp.gif")
        operating_room(c, pal);
    else if (name == "Table.gif")
        table(c);
    else if (name == "Tete111.gif")
        patient_head(c, false);
    else if (name == "Tete222.gif")
        patient_head(c, true);
    else if (name == "SONDE.gif")
        probe(c);
    else if (name == "Tetepin2.gif") {
        peeking_head(c);
    } else if (name == "Ping1.gif" || name == "Ping2.gif") {
        PenguinPose p;
        p.flippers = name == "Ping1.gif" ? 1 : -1;
        p.eyes = Eyes::Wide;
        p.beak_open = name == "Ping1.gif";
        penguin(c, 132, 20, 305, p);
    } else if (name == "TBLPIN1.gif" || name == "TBLPIN2.gif") {
        PenguinPose p;
        p.surgeon = true;
        p.standing = true;
        p.flippers = name == "TBLPIN1.gif" ? 0 : 1;
        penguin(c, 62, 10, 200, p);
    } else
        return false;
    return true;
}

}   // namespace vzassets
