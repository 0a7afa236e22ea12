// Zafe's room, the chief's street and the chief's long car.
#include <cmath>

#include "figure.h"
#include "pictures.h"

namespace vzassets {

namespace {

void car(Canvas& c) {
    const int W = c.width();
    const int red = kRed;
    // Body.
    std::vector<Pt> body = {{8, 200},   {30, 160},  {170, 150}, {230, 40},  {640, 30},
                            {720, 150}, {830, 160}, {842, 200}, {842, 262}, {8, 262}};
    // Painted in horizontal bands as a car body catches the light: the lit roof and pillars, a
    // highlight along the shoulder, the flank, the shaded lower body under the chrome.
    c.polygon(body, kInk);
    std::vector<Pt> inner;
    for (Pt p : body) inner.push_back({p.x + (p.x < 420 ? 3 : -3), p.y + (p.y < 200 ? 3 : -3)});
    c.polygon(inner, shade(red, 5));
    c.replace(0, 0, W, 150, shade(red, 5), shade(red, 6));
    c.replace(0, 150, W, 4, shade(red, 5), shade(red, 7));
    c.replace(0, 176, W, 20, shade(red, 5), shade(red, 4));
    c.replace(0, 204, W, 60, shade(red, 5), shade(red, 3));
    // Windows (see-through) with chrome frames.
    // Windows are see-through (the passenger sits behind the middle one); the glass shows only as
    // short glints in the front and rear windows' corners, never across a face.
    auto window = [&](std::vector<Pt> pts, bool glint) {
        c.polygon(pts, kInk);
        std::vector<Pt> inner;
        int cx = 0, cy = 0;
        for (Pt p : pts) cx += p.x, cy += p.y;
        cx /= int(pts.size());
        cy /= int(pts.size());
        for (Pt p : pts) inner.push_back({p.x + (cx - p.x) / 14, p.y + (cy - p.y) / 8});
        c.polygon(inner, kClear);
        if (glint)
            for (int i = 0; i < 2; ++i)
                c.line(inner[0].x + 10 + i * 9, inner[0].y - 8, inner[0].x + 22 + i * 9,
                       inner[0].y - 34, shade(kSky, 7 - i), 2);
    };
    window({{190, 150}, {240, 48}, {292, 46}, {292, 150}}, true);
    window({{300, 150}, {300, 44}, {420, 42}, {420, 150}}, false);
    window({{428, 150}, {428, 42}, {620, 38}, {690, 150}}, true);
    c.rect(292, 40, 8, 112, kInk);
    c.rect(420, 40, 8, 112, kInk);
    // A long highlight along the shoulder of the body, and the shaded sill under the stripe.
    c.line(30, 158, 180, 152, shade(red, 7), 2);
    c.line(700, 152, 826, 162, shade(red, 7), 2);
    c.rect(10, 240, 830, 20, shade(red, 2));
    // Door seams as creases: a dark line with a lit edge beside it; wheel arches in shadow.
    for (int x : {296, 424}) c.rect(x + 3, 152, 1, 108, shade(red, 7));
    // Chrome stripe, door lines and handles.
    c.rect(20, 196, 810, 8, kInk);
    c.rect(20, 198, 810, 4, shade(kGrey, 7));
    c.rect(296, 150, 3, 110, kInk);
    c.rect(424, 150, 3, 110, kInk);
    c.rect(380, 170, 26, 6, shade(kGrey, 6));
    c.rect(500, 170, 26, 6, shade(kGrey, 6));
    // Lights and bumpers.
    c.blob(22, 182, 14, 12, shade(kYellow, 7), kInk, 2);
    c.blob(832, 182, 8, 12, shade(kRed, 6), kInk, 2);
    c.rect(0, 240, 60, 16, kInk);
    c.rect(2, 242, 56, 12, shade(kGrey, 6));
    c.rect(W - 60, 240, 60, 16, kInk);
    c.rect(W - 58, 242, 56, 12, shade(kGrey, 6));
    // Wheels.
    for (int wx : {165, 690}) {
        c.ellipse(wx, 262, 70, 70, shade(red, 2));
        c.ellipse(wx, 262, 66, 66, kClear);
        c.blob(wx, 272, 56, 56, shade(kGrey, 2), kInk, 3);
        c.blob(wx, 272, 30, 30, shade(kGrey, 6), kInk, 2);
        for (int k = 0; k < 6; ++k) {
            double a = k * 1.047;
            c.line(wx, 272, wx + int(std::cos(a) * 26), 272 + int(std::sin(a) * 26),
                   shade(kGrey, 4), 2);
        }
        c.ellipse(wx, 272, 6, 6, kInk);
    }
    c.text(600, 220, "VZ-1", kWhite, 2);
    c.outline();
}

}   // namespace

bool paint_street(std::string_view name, Canvas& c, PaletteBuilder&) {
    if (name == "Voituref.gif")
        car(c);
    else
        return false;
    return true;
}

}   // namespace vzassets
