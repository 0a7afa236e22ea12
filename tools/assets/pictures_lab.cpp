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

}   // namespace

bool paint_lab(std::string_view name, Canvas& c, PaletteBuilder&) {
    if (name == "Tete111.gif")
        patient_head(c, false);
    else if (name == "Tete222.gif")
        patient_head(c, true);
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
