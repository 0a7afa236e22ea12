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

}   // namespace

bool paint_flyer(std::string_view name, Canvas& c, PaletteBuilder&) {
    if (name == "OI1.gif")
        bird(c, 1);
    else if (name == "OI2.gif")
        bird(c, 2);
    else if (name == "OI3.gif")
        bird(c, 3);
    else
        return false;
    return true;
}

}   // namespace vzassets
