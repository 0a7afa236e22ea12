// Zafe's room, the chief's street and the chief's long car.
#include <cmath>

#include "figure.h"
#include "pictures.h"
#include "scenery.h"

namespace vzassets {

namespace {

void zafe_room(Canvas& c, PaletteBuilder& pal) {
    uint8_t paper = pal.ramp(8, {30, 12, 30}, {46, 24, 44});
    for (int x = 0; x < 640; x += 32) {
        c.rect(x, 0, 16, 400, paper + 3);
        c.rect(x + 16, 0, 16, 400, paper + 5);
        c.rect(x + 16, 0, 1, 400, paper + 6);
        c.rect(x + 31, 0, 1, 400, paper + 4);
        for (int y = 20; y < 400; y += 40) {
            const int cy = y + (x / 32 % 2) * 20;
            c.ellipse(x + 24, cy, 3, 3, paper + 7);
            c.set(x + 24, cy - 6, paper + 6), c.set(x + 24, cy + 6, paper + 6);
            c.set(x + 8, cy + 10, paper + 1), c.set(x + 7, cy + 11, paper + 2),
                c.set(x + 9, cy + 11, paper + 2);
        }
    }
    // Window with the town at night.
    c.rect(40, 50, 200, 160, kInk);
    uint8_t night = pal.ramp(8, {4, 4, 16}, {16, 12, 36});
    c.vgradient(46, 56, 188, 148, night, 8);
    for (int i = 0; i < 6; ++i) {
        int bx = 50 + i * 32, top = 120 + (i * 37) % 60;
        c.rect(bx, top, 28, 204 - top, shade(kNavy, 1));
        for (int y = top + 6; y < 200; y += 14) c.rect(bx + 6, y, 6, 6, shade(kYellow, 6));
    }
    c.rect(138, 56, 6, 148, kInk);
    c.rect(46, 128, 188, 6, kInk);
    {   // the room's lamp reflected in the panes
        Canvas gl(640, 480, 0);
        gl.polygon({{60, 204}, {80, 204}, {130, 56}, {110, 56}}, 1);
        gl.polygon({{160, 204}, {172, 204}, {222, 56}, {210, 56}}, 1);
        tint(c, pal, gl, {40, 40, 60}, 0.25);
    }
    // Curtains either side of the window, with folds.
    for (int side = 0; side < 2; ++side) {
        const int x0 = side ? 226 : 24;
        c.shaded_polygon({{x0, 40},
                          {x0 + 30, 40},
                          {x0 + 26 + (side ? 8 : -8), 226},
                          {x0 - 4 + (side ? 8 : -8), 226}},
                         kRed, 5, 3);
        folds(c,
              {{x0 + 8, 46},
               {x0 + 7, 130},
               {x0 + 6 + (side ? 4 : -6), 220},
               {x0 + 19, 46},
               {x0 + 19, 130},
               {x0 + 18 + (side ? 6 : -4), 220}},
              kRed);
    }
    c.rect(16, 34, 252, 8, kInk);
    c.rect(18, 36, 248, 4, shade(kBrown, 5));
    // Poster with a big note, and a guitar on the wall.
    c.rect(290, 40, 120, 160, kInk);
    c.rect(294, 44, 112, 152, shade(kYellow, 5));
    c.ellipse(335, 150, 18, 13, kInk);
    c.rect(350, 70, 6, 80, kInk);
    c.polygon({{356, 70}, {386, 86}, {386, 100}, {356, 86}}, kInk);
    c.text(300, 176, "REGGAE NITE", shade(kRed, 3));
    c.ball(520, 220, 40, 50, kOrange, 2, 2);
    c.ball(520, 160, 28, 30, kOrange, 2, 2);
    c.ellipse(520, 200, 12, 12, kInk);
    c.rect(514, 40, 12, 110, kInk);
    c.rect(516, 40, 8, 110, shade(kBrown, 4));
    for (int i = 0; i < 4; ++i) c.rect(517 + i * 2, 40, 1, 190, shade(kGrey, 7));
    // Floor and rug.
    uint8_t boards = pal.ramp(10, {18, 8, 4}, {50, 32, 16});
    wood(c, 0, 400, 640, 80, boards, 10, 10, 17);
    c.rect(0, 396, 640, 4, kInk);
    c.rect(0, 388, 640, 8, shade(kBrown, 3));   // skirting board
    c.rect(0, 388, 640, 2, shade(kBrown, 6));
    c.ellipse(420, 456, 200, 22, kInk);
    c.ellipse(420, 456, 196, 19, shade(kGreen, 4));
    c.ellipse(420, 454, 190, 15, shade(kGreen, 5));
    c.ellipse(420, 456, 150, 13, shade(kYellow, 5));
    c.ellipse(420, 455, 146, 10, shade(kYellow, 6));
    c.ellipse(420, 456, 100, 8, shade(kRed, 4));
    c.ellipse(420, 455, 96, 5, shade(kRed, 5));
    for (int x = 224; x < 620; x += 6)
        c.line(x, 476 - std::abs(x - 420) / 40, x - 2, 479, shade(kYellow, 6));
    // Record player on a crate and a speaker.
    c.rect(40, 320, 140, 80, kInk);
    c.rect(44, 324, 132, 72, shade(kBrown, 4));
    c.rect(40, 300, 140, 22, kInk);
    c.rect(44, 302, 132, 18, shade(kGrey, 3));
    c.ellipse(100, 304, 40, 8, kInk);
    c.ellipse(100, 303, 4, 2, shade(kRed, 5));
    c.line(150, 296, 120, 306, shade(kSteel, 6), 2);
    cast_shadow(c, pal, 128, 402, 90, 8);
    cast_shadow(c, pal, 248, 402, 46, 7);
    c.rect(200, 260, 70, 140, kInk);
    c.rect(204, 264, 62, 132, shade(kGrey, 2));
    c.blob(235, 300, 22, 22, shade(kGrey, 3), kInk, 3);
    c.blob(235, 360, 26, 26, shade(kGrey, 3), kInk, 3);
    // The warm light of a lamp on the wall at the right, and the gloom under the ceiling.
    {
        radial_light(c, pal, 600, 140, 300, 260, {63, 50, 30}, 0.3);
        Canvas gloom(640, 480, 0);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 640; ++x) gloom.set(x, y, y < 10 ? 3 : y < 20 ? 2 : 1);
        tint(c, pal, gloom, {8, 2, 14}, 0.12);
    }
    c.rect(596, 120, 12, 40, kInk);
    c.shaded_polygon({{582, 100}, {622, 100}, {630, 128}, {574, 128}}, kOrange, 7, 5);
    // Music in the air.
    for (int i = 0; i < 4; ++i) {
        int x = 120 + i * 40, y = 270 - i * 30;
        c.ellipse(x, y, 5, 4, kWhite);
        c.rect(x + 4, y - 18, 2, 18, kWhite);
    }
}

// The chief's street: the headquarters with its columns and steps in the middle, houses either
// side, the pavement and the road across the bottom. The car stands with its wheels below the
// bottom edge; B is seen from the waist up at (300, 300).
void chief_street(Canvas& c, PaletteBuilder& pal) {
    sky(c, pal, {20, 36, 58}, {52, 56, 60}, 0, 330);
    cloud(c, 90, 50, 34);
    cloud(c, 540, 80, 28);
    cloud(c, 330, 24, 18);
    // The headquarters: ashlar stone, pediment, columns in three bands, a flag.
    const uint8_t stone = pal.ramp(12, {26, 24, 26}, {62, 60, 52});
    c.polygon({{144, 112}, {320, 38}, {496, 112}}, kInk);
    c.polygon({{156, 108}, {320, 46}, {484, 108}}, stone + 9);
    c.polygon({{186, 104}, {320, 56}, {454, 104}}, stone + 7);
    c.rect(136, 106, 368, 16, kInk);
    c.rect(138, 108, 364, 12, stone + 10);
    c.rect(138, 117, 364, 3, stone + 6);
    c.rect(160, 122, 320, 200, kInk);
    for (int y = 124; y < 322; y += 16)
        for (int x = 162 + ((y / 16) % 2) * 20; x < 478; x += 40) {
            c.rect(std::max(162, x), y, std::min(38, 478 - x), 14, stone + 5 + (x * 7 + y) % 3);
            c.rect(std::max(162, x), y, std::min(38, 478 - x), 1, stone + 8);
        }
    c.rect(162, 124, 316, 6, stone + 3);   // shadow under the entablature
    // The doorway between the middle columns, dark with a lit lamp.
    c.rect(296, 200, 48, 122, kInk);
    c.vgradient(300, 204, 40, 118, stone, 4);
    c.ellipse(320, 214, 5, 5, shade(kYellow, 7));
    for (int x = 170; x < 480; x += 52) {
        if (x > 280 && x < 340) continue;
        c.rect(x, 122, 28, 200, kInk);
        for (int k = 0; k < 24; ++k) {
            const double t = k / 23.0;
            const int band = t < 0.2 ? 8 : t < 0.55 ? 10 : t < 0.8 ? 7 : 4;   // lit from the left
            c.rect(x + 2 + k, 130, 1, 184, stone + band);
        }
        for (int k = 6; k < 22; k += 5) c.rect(x + 2 + k, 130, 1, 184, stone + 6);   // flutes
        c.rect(x - 4, 122, 36, 8, kInk);
        c.rect(x - 2, 124, 32, 4, stone + 10);
        c.rect(x - 4, 312, 36, 10, kInk);
        c.rect(x - 2, 314, 32, 6, stone + 8);
    }
    c.text(268, 84, "Q.G. DU CHEF", kInk);
    c.rect(318, 0, 4, 44, kInk);
    c.rect(319, 0, 2, 44, shade(kGrey, 6));
    c.shaded_polygon({{322, 2}, {344, 4}, {362, 10}, {344, 16}, {322, 20}}, kRed, 6, 3);
    // Houses either side, down to the pavement.
    house_front(c, -10, 90, 150, 352, kTan, kBrown, false, 61);
    house_front(c, 500, 100, 150, 352, kPink, kGrey, false, 62);
    // Steps in front of the headquarters, each with a lit nosing and a shaded riser.
    for (int i = 0; i < 4; ++i) {
        const int y = 322 + i * 8, x0 = 150 - i * 6, x1 = 490 + i * 6;
        c.rect(x0, y, x1 - x0, 8, kInk);
        c.rect(x0 + 1, y + 1, x1 - x0 - 2, 2, stone + 11);
        c.rect(x0 + 1, y + 3, x1 - x0 - 2, 4, stone + 6 - i);
    }
    pavement(c, pal, 354, 402, {50, 48, 44}, {28, 27, 28});
    // The road: asphalt, a lit kerb, lane marks.
    const uint8_t road = pal.ramp(10, {8, 8, 12}, {26, 26, 30});
    asphalt(c, 0, 404, 640, 76, road, 10, 63);
    c.rect(0, 400, 640, 4, shade(kGrey, 6));
    c.rect(0, 403, 640, 1, shade(kGrey, 3));
    for (int x = 0; x < 640; x += 90) c.rect(x + 10, 446, 50, 5, shade(kGrey, 6));
    tree(c, 600, 372, 160);
    cast_shadow(c, pal, 624, 376, 40, 6);
    // A street lamp at the left with its shadow on the pavement.
    c.shaded_polygon({{106, 156}, {112, 156}, {114, 376}, {104, 376}}, kNavy, 4, 1);
    c.ball(109, 150, 12, 10, kNavy, 2, 2);
    c.ellipse(109, 156, 6, 3, shade(kYellow, 7));
    cast_shadow(c, pal, 124, 378, 30, 4);
}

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

bool paint_street(std::string_view name, Canvas& c, PaletteBuilder& pal) {
    if (name == "Zafedeco.gif")
        zafe_room(c, pal);
    else if (name == "Chefdeco.gif")
        chief_street(c, pal);
    else if (name == "Voituref.gif")
        car(c);
    else
        return false;
    return true;
}

}   // namespace vzassets
