// The flyer (a bird), the sight, the dropping and its splash, the saucer and the bars.
#include <cmath>

#include "pictures.h"
#include "scenery.h"

namespace vzassets {

namespace {

void bird(Canvas& c, int frame) {
    const int cx = c.width() / 2, cy = 58;
    // Tail.
    c.shaded_polygon({{cx - 18, cy},
                      {cx - 40, cy - 10},
                      {cx - 38, cy + 4},
                      {cx - 40, cy + 14},
                      {cx - 16, cy + 8}},
                     kSteel, 5, 3);
    // Far wing first, then body, then near wing.
    // A wing: a long leaf shape from the shoulder to its tip, with feather lines near the tip.
    auto wing = [&](int dy, int spread, int ramp) {
        Pt root{cx - 2, cy - 2};
        Pt tip = frame == 1   ? Pt{cx - 20 - spread, cy - 48 + dy}
                 : frame == 2 ? Pt{cx - 22 - spread, cy + 34 + dy}
                              : Pt{cx - 42, cy - 10 + dy};
        double mx = (root.x + tip.x) / 2.0, my = (root.y + tip.y) / 2.0;
        double ax = (tip.x - root.x) / 2.0, ay = (tip.y - root.y) / 2.0;
        double len = std::sqrt(ax * ax + ay * ay);
        double nx = -ay / len * 10, ny = ax / len * 10;
        std::vector<Pt> pts;
        for (int k = 0; k < 24; ++k) {
            double t = k * 2 * 3.14159265 / 24;
            double bulge = std::sin(t) > 0 ? 1.0 : 0.55;   // fuller on the leading edge
            pts.push_back({int(mx + ax * std::cos(t) + nx * std::sin(t) * bulge),
                           int(my + ay * std::cos(t) + ny * std::sin(t) * bulge)});
        }
        c.shaded_polygon(pts, ramp, 6, 3);
        for (int k = 1; k <= 3; ++k) {
            double f = 0.35 + 0.15 * k;
            Pt a{int(root.x + (tip.x - root.x) * f), int(root.y + (tip.y - root.y) * f)};
            c.line(a.x, a.y, int(a.x - nx * 0.6), int(a.y - ny * 0.6), shade(ramp, 2), 1);
        }
    };
    wing(6, -6, kSteel);
    c.ball(cx, cy, 22, 17, kSteel, 2, 2);
    c.ellipse(cx + 4, cy + 6, 12, 8, shade(kPink, 6));   // breast
    c.ball(cx + 18, cy - 16, 13, 13, kSteel, 2, 3);
    c.blob(cx + 22, cy - 19, 5, 5, kWhite, kInk, 1);
    c.ellipse(cx + 24, cy - 19, 2, 2, kInk);
    c.shaded_polygon({{cx + 28, cy - 16}, {cx + 41, cy - 12}, {cx + 28, cy - 8}}, kOrange, 6, 4);
    // Legs tucked under.
    c.line(cx - 2, cy + 16, cx - 6, cy + 24, shade(kOrange, 4), 3);
    c.line(cx + 6, cy + 16, cx + 4, cy + 24, shade(kOrange, 4), 3);
    if (frame == 3) {
        wing(-2, 0, kSteel);
        c.ellipse(cx + 22, cy - 22, 6, 2, shade(kSteel, 5));   // half-closed lid, gliding smugly
    } else {
        wing(0, 0, kSteel);
    }
    c.outline();
}

void sight(Canvas& c, int frame) {
    const int col = frame == 1 ? shade(kRed, 5) : shade(kYellow, 6);
    c.ring(11, 11, 10, 10, kInk, 4);
    c.ring(11, 11, 9, 9, uint8_t(col), 2);
    for (int i = 0; i < 4; ++i) {
        int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 3; k <= 11; ++k) {
            if (frame == 2 && k < 6) continue;
            c.set(11 + dx[i] * k, 11 + dy[i] * k, uint8_t(col));
        }
    }
    c.set(11, 11, frame == 1 ? kWhite : shade(kRed, 5));
}

void dropping(Canvas& c, int frame) {
    const int cx = 11, cy = frame == 1 ? 22 : 23;
    c.ellipse(cx, cy, frame == 1 ? 8 : 9, frame == 1 ? 9 : 8, kInk);
    c.polygon({{cx - 4, cy - 6}, {cx, cy - 20 + (frame == 2 ? 3 : 0)}, {cx + 4, cy - 6}}, kInk);
    c.ellipse(cx, cy, frame == 1 ? 6 : 7, frame == 1 ? 7 : 6, kWhite);
    c.polygon({{cx - 2, cy - 5}, {cx, cy - 17 + (frame == 2 ? 3 : 0)}, {cx + 2, cy - 5}}, kWhite);
    c.ellipse(cx + 1, cy + 2, 3, 3, shade(kLime, 5));
    c.set(cx - 3, cy - 2, shade(kGrey, 6));
    if (frame == 2) {   // wobble lines
        c.line(1, 4, 1, 9, shade(kSky, 6));
        c.line(20, 6, 20, 11, shade(kSky, 6));
    }
}

void splash(Canvas& c) {
    const int cx = 118, cy = 30;
    Rng r(77);
    // Big splat around the victim's head with drips running down.
    std::vector<Pt> outline;
    for (int i = 0; i < 28; ++i) {
        double a = i * 2 * 3.14159265 / 28;
        int rad = (i % 2) ? 42 : 62 + r.range(-8, 10);
        outline.push_back({cx + int(std::cos(a) * rad), cy + 12 + int(std::sin(a) * rad * 0.8)});
    }
    c.polygon(outline, shade(kLime, 6));
    for (int i = 0; i < 7; ++i) {
        int x = cx - 48 + i * 16, len = 30 + r.range(0, 70);
        c.rect(x - 4, cy + 30, 9, len, shade(kLime, 6));
        c.ellipse(x, cy + 30 + len, 6, 7, shade(kLime, 6));
    }
    c.ellipse(cx, cy + 10, 40, 26, kWhite);
    c.ellipse(cx - 14, cy + 4, 12, 7, shade(kLime, 7));
    for (int i = 0; i < 12; ++i) {
        int x = cx + r.range(-90, 75), y = r.range(80, 200);
        c.ellipse(x, y, r.range(3, 7), r.range(3, 8), shade(kLime, 6));
    }
    c.text(cx - 32, cy + 4, "SPLAT!", shade(kGreen, 2), 2);
    c.outline(shade(kGreen, 2));
    c.outline();
}

// The saucer, 117x33: a glass dome with a little pilot, the disc in bands (lit top, body,
// shaded underside), a row of lights on the rim and a glowing hatch underneath.
void saucer(Canvas& c) {
    const int cx = 58;
    // Dome: glass, the pilot's head inside, a reflection along its lit edge.
    c.ellipse(cx, 14, 22, 13, kInk);
    c.ellipse(cx, 14, 20, 11, shade(kTeal, 3));
    c.ellipse(cx + 2, 16, 17, 8, shade(kTeal, 2));
    c.ball(cx + 3, 14, 6, 6, kLime, 1, 3);
    c.set(cx + 1, 13, kInk);
    c.set(cx + 5, 13, kInk);
    c.curve({{cx - 15, 14}, {cx - 11, 7}, {cx - 3, 4}}, shade(kTeal, 7), 2);
    c.set(cx + 12, 7, kWhite);
    // Disc.
    c.ellipse(cx, 22, 57, 9, kInk);
    for (int y = -8; y <= 8; ++y)
        for (int x = -56; x <= 56; ++x) {
            const double e = x * x / (56.0 * 56.0) + y * y / 64.0;
            if (e > 1.0) continue;
            int s = y < -4 ? 6 : y < 0 ? 5 : y < 4 ? 4 : 2;
            if (y < -1 && x < -20 && e > 0.6) s = 7;   // the lit rim toward the light
            if (y > 2 && e > 0.7) s = 1;               // the underside's contour
            c.set(cx + x, 22 + y, shade(kSteel, s));
        }
    c.rect(cx - 50, 22, 100, 1, shade(kSteel, 3));
    for (int i = 0; i < 7; ++i) {
        const int x = 18 + i * 13;
        c.ellipse(x, 24, 3, 2, kInk);
        c.ellipse(x, 24, 2, 1, shade(i % 2 ? kYellow : kRed, 6));
        c.set(x - 1, 23, kWhite);
    }
    c.ellipse(cx, 30, 14, 2, shade(kLime, 6));   // the hatch glows underneath
    c.ellipse(cx, 30, 8, 1, shade(kLime, 7));
    c.outline();
    c.soften_contours();
}

void bars(Canvas& c) {
    const int w = c.width(), h = c.height(), f = 14;
    // Stone frame.
    c.rect(0, 0, w, h, kInk);
    c.rect(2, 2, w - 4, h - 4, shade(kGrey, 4));
    c.rect(2, 2, w - 4, 4, shade(kGrey, 6));
    c.rect(f, f, w - 2 * f, h - 2 * f, kInk);
    c.rect(f + 2, f + 2, w - 2 * f - 4, h - 2 * f - 4, kClear);
    // Bars.
    for (int x = f + 24; x < w - f - 8; x += 34) {
        c.rect(x - 4, f, 9, h - 2 * f, kInk);
        c.rect(x - 2, f, 5, h - 2 * f, shade(kSteel, 4));
        c.rect(x - 1, f, 1, h - 2 * f, shade(kSteel, 7));
        c.blob(x, f + 3, 6, 4, shade(kSteel, 3), kInk, 1);
        c.blob(x, h - f - 3, 6, 4, shade(kSteel, 3), kInk, 1);
    }
    c.rect(f, h / 2 - 5, w - 2 * f, 10, kInk);
    c.rect(f, h / 2 - 3, w - 2 * f, 6, shade(kSteel, 4));
    c.rect(f, h / 2 - 2, w - 2 * f, 1, shade(kSteel, 7));
}

}   // namespace

bool paint_flyer(std::string_view name, Canvas& c, PaletteBuilder&) {
    if (name == "OI1.gif")
        bird(c, 1);
    else if (name == "OI2.gif")
        bird(c, 2);
    else if (name == "OI3.gif")
        bird(c, 3);
    else if (name == "VISEUR1.GIF")
        sight(c, 1);
    else if (name == "VISEUR2.GIF")
        sight(c, 2);
    else if (name == "CROTTE.GIF")
        dropping(c, 1);
    else if (name == "CROTTE2.GIF")
        dropping(c, 2);
    else if (name == "SPLASH.GIF")
        splash(c);
    else if (name == "SOUCOUPE.GIF")
        saucer(c);
    else if (name == "BARREAUX.GIF")
        bars(c);
    else
        return false;
    return true;
}

}   // namespace vzassets
