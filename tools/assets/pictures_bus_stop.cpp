// The bus stop by day (Busdeco) and the road at sunset where the bus picks the friends up
// (Busdecof).
#include <algorithm>
#include <cmath>

#include "pictures.h"
#include "scenery.h"

namespace vzassets {

namespace {

void bus_stop_sign(Canvas& c, int x, int ground, bool night) {
    c.rect(x - 4, ground - 300, 8, 300, kInk);
    c.rect(x - 2, ground - 298, 4, 298, shade(kSteel, night ? 3 : 5));
    c.blob(x, ground - 300, 30, 30, shade(kRed, 4), kInk, 3);
    c.ellipse(x, ground - 300, 22, 22, kWhite);
    c.text(x - 16, ground - 310, "BUS", shade(kBlue, 3), 2);
    c.text(x - 14, ground - 294, "N 42", shade(kNavy, 3), 1);
    // Timetable.
    c.rect(x + 6, ground - 240, 30, 44, kInk);
    c.rect(x + 8, ground - 238, 26, 40, shade(kYellow, 6));
    for (int i = 0; i < 5; ++i) c.rect(x + 11, ground - 233 + i * 7, 20, 2, shade(kGrey, 3));
}

void busdeco(Canvas& c, PaletteBuilder& pal) {
    sky(c, pal, {18, 34, 60}, {48, 58, 63}, 0, 340);
    c.ball(560, 60, 34, 34, kYellow, 0, 5);
    cloud(c, 120, 60, 40);
    cloud(c, 330, 40, 30);
    cloud(c, 470, 110, 26);
    // Houses behind the pavement.
    const int ramps[6] = {kTan, kRed, kSteel, kOrange, kPink, kTan};
    const int tops[6] = {150, 110, 170, 130, 160, 120};
    int x = -20;
    for (int i = 0; i < 6; ++i) {
        int w = 100 + (i * 37) % 60;
        house_front(c, x, tops[i], w, 336, ramps[i], i % 2 ? kBrown : kGrey, false, 10 + i);
        x += w;
    }
    // A shop window with an awning over part of the street.
    c.rect(250, 250, 180, 86, kInk);
    glass(c, 254, 254, 172, 82, shade(kSky, 2), 6);
    for (int i = 0; i < 9; ++i) {
        c.polygon(
            {{244 + i * 22, 226}, {266 + i * 22, 226}, {266 + i * 22, 248}, {244 + i * 22, 248}},
            i % 2 ? kWhite : shade(kRed, 4));
        c.ellipse(255 + i * 22, 248, 11, 5, i % 2 ? kWhite : shade(kRed, 4));
    }
    c.rect(244, 222, 198, 4, kInk);
    // The café's sign high on the front, clear of Dru's cap.
    c.rect(262, 154, 116, 20, kInk);
    c.rect(264, 156, 112, 16, shade(kTan, 6));
    c.rect(264, 170, 112, 2, shade(kTan, 4));
    c.text(284, 160, "CAFE DU COIN", shade(kRed, 2), 1);
    cast_shadow(c, pal, 96, 352, 56, 7);
    tree(c, 70, 350, 190);
    pavement(c, pal, 336, 456, {50, 48, 44}, {26, 25, 24});
    // Curb and road.
    uint8_t road = pal.ramp(8, {10, 10, 12}, {22, 22, 24});
    c.rect(0, 456, 640, 6, shade(kGrey, 6));
    c.rect(0, 462, 640, 2, kInk);
    c.vgradient(0, 464, 640, 16, road, 8);
    for (int i = 0; i < 640; i += 80) c.rect(i + 20, 474, 40, 3, shade(kYellow, 6));
    cast_shadow(c, pal, 626, 453, 22, 4);
    bus_stop_sign(c, 612, 452, false);
    // Litter bin.
    cast_shadow(c, pal, 14, 441, 16, 4);
    c.shaded_polygon({{-4, 380}, {16, 380}, {16, 440}, {-4, 440}}, kGreen, 5, 2);
    c.rect(0, 386, 14, 2, shade(kGreen, 2));
}

void busdecof(Canvas& c, PaletteBuilder& pal) {
    // The ramps first: the light of the low sun and of the lamp take the room that is left.
    const uint8_t streak = pal.ramp(4, {50, 20, 30}, {63, 40, 40});
    const uint8_t silhouette = pal.ramp(4, {8, 4, 14}, {20, 10, 24});
    const uint8_t road = pal.ramp(12, {8, 6, 12}, {30, 22, 28});
    sky(c, pal, {20, 8, 30}, {63, 36, 16}, 0, 330);
    c.ball(470, 250, 46, 46, kOrange, 0, 4);
    pavement(c, pal, 360, 400, {40, 30, 34}, {20, 14, 20});
    c.rect(0, 400, 640, 5, shade(kGrey, 5));
    asphalt(c, 0, 405, 640, 75, road, 12, 23);
    // The low sun's glow in the sky around it and on the street.
    radial_light(c, pal, 470, 250, 240, 200, {63, 44, 20}, 0.4);
    // Long streaks of cloud in the evening light.
    for (int i = 0; i < 5; ++i) c.rect(30 + i * 110, 60 + i * 28, 160, 6, streak + (i % 4));
    stars(c, 7, 40, 70);
    // Buildings in silhouette with lit windows.
    int x = 0;
    for (int i = 0; i < 8; ++i) {
        int w = 60 + (i * 29) % 50, top = 140 + (i * 53) % 110;
        c.rect(x, top, w, 360 - top, silhouette + (i % 3));
        Rng r(40 + i);
        for (int wy = top + 10; wy < 330; wy += 18)
            for (int wx = x + 8; wx + 8 < x + w; wx += 16)
                if (r.range(0, 2) == 0) c.rect(wx, wy, 8, 10, shade(kYellow, 5 + r.range(0, 2)));
        x += w;
    }
    for (int i = 0; i < 640; i += 100)
        c.polygon({{i + 10, 450}, {i + 70, 450}, {i + 66, 458}, {i + 6, 458}}, shade(kYellow, 5));
    bus_stop_sign(c, 40, 398, true);
    // Street lamp.
    c.rect(300, 160, 6, 240, kInk);
    c.rect(301, 160, 4, 240, shade(kSteel, 3));
    c.blob(315, 160, 18, 8, shade(kSteel, 3), kInk, 2);
    c.ellipse(315, 168, 10, 4, shade(kYellow, 7));
    radial_light(c, pal, 315, 400, 120, 50, {63, 56, 30}, 0.3);   // the lamp's pool on the pavement
    cast_shadow(c, pal, 322, 402, 30, 4);
}

}   // namespace

bool paint_bus_stop(std::string_view name, Canvas& c, PaletteBuilder& pal) {
    if (name == "Busdeco.gif")
        busdeco(c, pal);
    else if (name == "Busdecof.gif")
        busdecof(c, pal);
    else
        return false;
    return true;
}

}   // namespace vzassets
