// The bus, the house at dusk with its ghost, and the computer with its arm and labels.
#include <algorithm>
#include <cmath>

#include "figure.h"
#include "pictures.h"

namespace vzassets {

namespace {

// The ghost rising over the house: a sheet with a round top, flapping arms raised to scare,
// a wavy hem; white in the light, pale blue in bands toward the shaded right, soft folds.
void ghost(Canvas& c) {
    const int W = c.width(), cx = W / 2;
    std::vector<Pt> sheet;
    for (int i = 0; i <= 20; ++i) {
        double a = 3.14159265 * i / 20;
        sheet.push_back({cx - int(std::cos(a) * 54), 78 - int(std::sin(a) * 66)});
    }
    // The right arm raised, the hem, the left arm raised.
    sheet.insert(sheet.end(),
                 {{cx + 56, 90}, {cx + 70, 62}, {cx + 74, 74}, {cx + 62, 120}, {cx + 60, 196}});
    for (int i = 0; i <= 8; ++i) sheet.push_back({cx + 60 - i * 120 / 8, 206 + (i % 2 ? -18 : 10)});
    sheet.insert(sheet.end(), {{cx - 62, 120}, {cx - 74, 70}, {cx - 68, 56}, {cx - 54, 88}});
    c.polygon(sheet, kWhite);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < W; ++x) {
            if (c.get(x, y) != kWhite) continue;
            const int band = x - (cx + 14 - y / 10);
            if (band > 30)
                c.set(x, y, shade(kSky, 5));
            else if (band > 8)
                c.set(x, y, shade(kSky, 6));
        }
    // Soft creases of the sheet: pale blue lines, lit on their left.
    for (auto crease : {std::vector<Pt>{{cx - 20, 124}, {cx - 24, 160}, {cx - 18, 194}},
                        std::vector<Pt>{{cx + 12, 128}, {cx + 16, 162}, {cx + 12, 198}},
                        std::vector<Pt>{{cx - 56, 84}, {cx - 64, 72}, {cx - 66, 64}}}) {
        c.curve(crease, shade(kSky, 6), 2);
    }
    c.blob(cx - 20, 62, 11, 15, kInk, kInk, 1);
    c.blob(cx + 20, 62, 11, 15, kInk, kInk, 1);
    c.ellipse(cx - 23, 56, 3, 4, kWhite);
    c.ellipse(cx + 17, 56, 3, 4, kWhite);
    c.blob(cx, 104, 13, 17, kInk, kInk, 1);
    c.ellipse(cx, 110, 7, 6, shade(kNavy, 2));
    c.text(cx - 14, 150, "Hou!", shade(kSky, 3), 1);
    c.outline();
    c.soften_contours();
}

void arm(Canvas& c) {
    // Sleeve from the lower right up to the hand at the upper left.
    c.shaded_polygon({{168, 150}, {80, 60}, {52, 90}, {130, 205}, {168, 205}}, kBlue, 5, 3);
    c.rect(70, 60, 2, 2, kInk);
    c.shaded_polygon({{86, 56}, {50, 92}, {40, 80}, {74, 44}}, kWhite, 7, 5);   // cuff
    c.ball(40, 44, 26, 22, kSkin, 2, 2);
    // Fingers pointing up-left, pressing.
    for (int i = 0; i < 4; ++i)
        c.ball(18 + i * 8, 22 - i * 2 + (i == 1 ? -8 : 0), 6, 10, kSkin, 2, 3);
    c.ball(62, 30, 8, 6, kSkin, 2, 3);   // thumb
    c.outline();
}

}   // namespace

bool paint_ride(std::string_view name, Canvas& c, PaletteBuilder&) {
    if (name == "SHD2.gif")
        ghost(c);
    else if (name == "Bras.gif")
        arm(c);
    else
        return false;
    return true;
}

}   // namespace vzassets
