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
    for (int y = 20; y < 400; y += 40) c.ellipse(x + 24, y + (x / 32 % 2) * 20, 3, 3, paper + 7);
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
  uint8_t boards = pal.ramp(8, {26, 14, 6}, {44, 28, 14});
  for (int y = 400; y < 480; y += 10) c.rect(0, y, 640, 10, boards + 2 + (y / 10) % 4);
  c.rect(0, 396, 640, 4, kInk);
  c.ellipse(420, 456, 200, 22, kInk);
  c.ellipse(420, 456, 196, 19, shade(kGreen, 4));
  c.ellipse(420, 456, 150, 13, shade(kYellow, 5));
  c.ellipse(420, 456, 100, 8, shade(kRed, 4));
  // Record player on a crate and a speaker.
  c.rect(40, 320, 140, 80, kInk);
  c.rect(44, 324, 132, 72, shade(kBrown, 4));
  c.rect(40, 300, 140, 22, kInk);
  c.rect(44, 302, 132, 18, shade(kGrey, 3));
  c.ellipse(100, 304, 40, 8, kInk);
  c.ellipse(100, 303, 4, 2, shade(kRed, 5));
  c.line(150, 296, 120, 306, shade(kSteel, 6), 2);
  c.rect(200, 260, 70, 140, kInk);
  c.rect(204, 264, 62, 132, shade(kGrey, 2));
  c.blob(235, 300, 22, 22, shade(kGrey, 3), kInk, 3);
  c.blob(235, 360, 26, 26, shade(kGrey, 3), kInk, 3);
  // Music in the air.
  for (int i = 0; i < 4; ++i) {
    int x = 120 + i * 40, y = 270 - i * 30;
    c.ellipse(x, y, 5, 4, kWhite);
    c.rect(x + 4, y - 18, 2, 18, kWhite);
  }
}

void chief_street(Canvas& c, PaletteBuilder& pal) {
  sky(c, pal, {24, 40, 58}, {50, 56, 60}, 0, 300);
  cloud(c, 90, 50, 34);
  cloud(c, 540, 80, 28);
  // The headquarters: columns, pediment and a flag.
  uint8_t stone = pal.ramp(8, {34, 32, 28}, {58, 56, 50});
  c.polygon({{150, 110}, {320, 40}, {490, 110}}, kInk);
  c.polygon({{160, 106}, {320, 46}, {480, 106}}, stone + 6);
  c.rect(140, 106, 360, 14, kInk);
  c.rect(142, 108, 356, 10, stone + 5);
  c.rect(160, 120, 320, 200, stone + 3);
  for (int x = 170; x < 480; x += 52) {
    c.rect(x, 120, 28, 200, kInk);
    c.hgradient(x + 2, 120, 24, 200, stone + 2, 6);
  }
  c.text(268, 84, "Q.G. DU CHEF", kInk);
  c.rect(318, 0, 4, 44, kInk);
  c.polygon({{322, 2}, {360, 10}, {322, 20}}, shade(kRed, 5));
  // Side buildings.
  house_front(c, -10, 90, 150, 320, kTan, kBrown, false, 61);
  house_front(c, 500, 100, 150, 320, kPink, kGrey, false, 62);
  // Stairs, pavement and road.
  for (int i = 0; i < 4; ++i) c.rect(150 + i * 6, 320 + i * 8, 340 - i * 12, 8, i % 2 ? stone + 4 : stone + 6);
  pavement(c, pal, 352, 400, {48, 46, 42}, {30, 28, 26});
  uint8_t road = pal.ramp(8, {10, 10, 12}, {24, 24, 26});
  c.vgradient(0, 400, 640, 80, road, 8);
  c.rect(0, 398, 640, 4, shade(kGrey, 6));
  for (int x = 0; x < 640; x += 90) c.rect(x + 10, 446, 50, 5, kWhite);
  tree(c, 600, 360, 150);
}

void car(Canvas& c) {
  const int W = c.width();
  const int red = kRed;
  // Body.
  std::vector<Pt> body = {{8, 200}, {30, 160}, {170, 150}, {230, 40}, {640, 30}, {720, 150},
                          {830, 160}, {842, 200}, {842, 262}, {8, 262}};
  c.shaded_polygon(body, red, 6, 2);
  // Windows (see-through) with chrome frames.
  auto window = [&](std::vector<Pt> pts) {
    c.polygon(pts, kInk);
    std::vector<Pt> inner;
    int cx = 0, cy = 0;
    for (Pt p : pts) cx += p.x, cy += p.y;
    cx /= int(pts.size());
    cy /= int(pts.size());
    for (Pt p : pts) inner.push_back({p.x + (cx - p.x) / 14, p.y + (cy - p.y) / 8});
    c.polygon(inner, kClear);
    for (int i = 0; i < 2; ++i)
      c.line(inner[0].x + 18 + i * 12, inner[2].y + 8, inner[0].x + 40 + i * 12, inner[0].y - 20,
             shade(kSky, 7), 2);
  };
  window({{190, 150}, {240, 48}, {292, 46}, {292, 150}});
  window({{300, 150}, {300, 44}, {420, 42}, {420, 150}});
  window({{428, 150}, {428, 42}, {620, 38}, {690, 150}});
  c.rect(292, 40, 8, 112, kInk);
  c.rect(420, 40, 8, 112, kInk);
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
    c.ellipse(wx, 262, 66, 66, kClear);
    c.blob(wx, 272, 56, 56, shade(kGrey, 2), kInk, 3);
    c.blob(wx, 272, 30, 30, shade(kGrey, 6), kInk, 2);
    for (int k = 0; k < 6; ++k) {
      double a = k * 1.047;
      c.line(wx, 272, wx + int(std::cos(a) * 26), 272 + int(std::sin(a) * 26), shade(kGrey, 4), 2);
    }
    c.ellipse(wx, 272, 6, 6, kInk);
  }
  c.text(600, 220, "VZ-1", kWhite, 2);
  c.outline();
}

}  // namespace

bool paint_street(std::string_view name, Canvas& c, PaletteBuilder& pal) {
  if (name == "Zafedeco.gif") zafe_room(c, pal);
  else if (name == "Chefdeco.gif") chief_street(c, pal);
  else if (name == "Voituref.gif") car(c);
  else return false;
  return true;
}

}  // namespace vzassets
