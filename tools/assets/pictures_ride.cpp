// The bus, the house at dusk with its ghost, and the computer with its arm and labels.
#include <algorithm>
#include <cmath>

#include "figure.h"
#include "pictures.h"

namespace vzassets {

namespace {

void bus(Canvas& c) {
    const int W = c.width();
    // Body: yellow, rounded front on the left (it drives to the left).
    c.shaded_polygon({{6, 60}, {30, 14}, {W - 10, 10}, {W - 4, 40}, {W - 4, 266}, {6, 266}},
                     kYellow, 6, 3);
    c.rect(10, 196, W - 16, 12, kInk);
    c.rect(10, 198, W - 16, 8, shade(kRed, 4));
    // Destination sign.
    c.rect(40, 18, 150, 22, kInk);
    c.rect(42, 20, 146, 18, shade(kNavy, 1));
    c.text(50, 25, "42  CENTRE", shade(kOrange, 6));
    // Windscreen with the driver.
    c.polygon({{16, 56}, {34, 44}, {108, 44}, {108, 186}, {16, 186}}, kInk);
    c.polygon({{20, 58}, {36, 48}, {104, 48}, {104, 182}, {20, 182}}, shade(kSky, 5));
    {
        Look d = look_chief();
        d.hair = Hair::Cap;
        d.hat_ramp = kNavy;
        d.moustache = true;
        d.shirt = kNavy;
        Canvas driver(90, 140, 0);
        Pose p;
        p.look = -3;
        paint_figure_from_top(driver, 46, 170, 30, d, p);
        for (int y = 0; y < 134; ++y)
            for (int x = 0; x < 84; ++x)
                if (uint8_t v = driver.get(x, y)) c.set(20 + x, 48 + y, v);
        c.line(30, 170, 90, 150, kInk, 4);   // steering wheel
    }
    c.line(86, 72, 98, 52, shade(kSky, 7),
           2);   // a glint in the windscreen's corner, off the driver
    c.line(92, 76, 100, 62, shade(kSky, 6), 1);
    // Door.
    c.rect(112, 44, 52, 220, kInk);
    c.rect(116, 48, 20, 214, shade(kSky, 4));
    c.rect(140, 48, 20, 214, shade(kSky, 4));
    // Passenger windows: the upper part is open (transparent) so the riders' heads and shoulders
    // show through; below it the seat backs. The glass shows as a glint in each window's top corner,
    // clear of the faces.
    for (int x = 172; x + 100 <= W - 8; x += 108) {
        c.rect(x, 40, 102, 154, kInk);
        c.rect(x + 4, 44, 94, 80, kClear);
        c.rect(x + 4, 124, 94, 66, shade(kNavy, 2));
        c.ball(x + 28, 134, 22, 12, kTeal, 2, 2);   // seat backs
        c.ball(x + 72, 134, 22, 12, kTeal, 2, 2);
        c.rect(x + 4, 146, 94, 44, shade(kNavy, 1));
        c.rect(x + 4, 120, 94, 4, shade(kGrey, 6));   // the rail along the window
        c.line(x + 80, 50, x + 92, 46, shade(kSky, 7), 2);
        c.line(x + 86, 56, x + 94, 52, shade(kSky, 6), 1);
    }
    c.rect(10, 212, W - 16, 50, shade(kYellow, 3));     // the shaded skirt under the stripe
    c.line(14, 16, W - 16, 13, shade(kYellow, 7), 2);   // highlight along the roof
    // Wheels, lights, bumper.
    for (int wx : {120, W - 130}) {
        c.ellipse(wx, 266, 56, 50, kClear);
        c.blob(wx, 268, 44, 44, shade(kGrey, 2), kInk, 3);
        c.blob(wx, 268, 20, 20, shade(kGrey, 6), kInk, 2);
    }
    c.blob(14, 226, 10, 12, shade(kYellow, 7), kInk, 2);
    c.blob(W - 10, 226, 6, 12, shade(kRed, 6), kInk, 2);
    c.rect(0, 250, 50, 12, kInk);
    c.rect(2, 252, 46, 8, shade(kGrey, 6));
    c.outline();
}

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
    if (name == "BUS.gif")
        bus(c);
    else if (name == "SHD2.gif")
        ghost(c);
    else if (name == "Bras.gif")
        arm(c);
    else
        return false;
    return true;
}

}   // namespace vzassets
