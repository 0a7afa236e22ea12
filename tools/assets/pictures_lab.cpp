// The saucer's story: the cell with the barred window, the town from above, inside the
// saucer, the lab door, the penguin taken away, and the operating room.
#include <cmath>

#include "figure.h"
#include "pictures.h"
#include "scenery.h"

namespace vzassets {

namespace {

struct PenguinPose {
  int flippers = 0;  // -1 down, 0 out, 1 up
  Eyes eyes = Eyes::Open;
  bool beak_open = false;
  bool surgeon = false;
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
    int tx = sx + side * (p.flippers > 0 ? h * 26 / 100 : p.flippers < 0 ? h * 8 / 100 : h * 18 / 100);
    int ty = p.flippers > 0 ? sy - h * 42 / 100 : p.flippers < 0 ? sy + h * 30 / 100 : sy + h / 20;
    c.shaded_polygon({{sx - 6 * side, sy - 8}, {tx, ty}, {sx + 8 * side, sy + h / 8}}, kNavy, 3, 1);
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
      c.ellipse(ex, ey + (p.eyes == Eyes::Up ? -er / 2 : 1), std::max(1, er / 2), std::max(1, er / 2), kInk);
    }
  }
  const int by = ey + head_r * 45 / 100;
  if (p.beak_open) {
    c.shaded_polygon({{cx - head_r / 3, by}, {cx, by - head_r / 5}, {cx + head_r / 3, by}, {cx, by + head_r / 6}}, kOrange, 6, 4);
    c.shaded_polygon({{cx - head_r / 4, by + 3}, {cx + head_r / 4, by + 3}, {cx, by + head_r / 2}}, kOrange, 5, 3);
  } else {
    c.shaded_polygon({{cx - head_r / 3, by - 2}, {cx + head_r / 3, by - 2}, {cx, by + head_r / 3}}, kOrange, 6, 4);
  }
  if (p.surgeon) {
    // Cap and mask.
    c.ball(cx, top + head_r / 3, head_r + 5, head_r / 2 + 2, kGreen, 2, 4);
    c.blob(cx, by + 2, head_r * 6 / 10, head_r * 4 / 10, shade(kTeal, 6), kInk, 2);
    c.line(cx - head_r * 6 / 10, by, cx - head_r - 2, ey - 2, kInk, 2);
    c.line(cx + head_r * 6 / 10, by, cx + head_r + 2, ey - 2, kInk, 2);
  }
  c.outline();
}

void cell(Canvas& c, PaletteBuilder& pal) {
  bricks(c, 0, 0, 640, 400, kGrey, 5);
  // Window opening: the night outside.
  uint8_t night = pal.ramp(16, {2, 2, 12}, {12, 14, 34});
  c.vgradient(66, 49, 320, 176, night, 16);
  stars(c, 3, 0, 0);
  Rng r(9);
  for (int i = 0; i < 60; ++i) c.set(r.range(70, 380), r.range(52, 220), i % 5 ? shade(kSky, 6) : kWhite);
  c.ball(330, 90, 22, 22, kYellow, 0, 5);
  c.ellipse(338, 84, 18, 18, night + 3);  // crescent
  // Hills far away, seen through the window only.
  Canvas hills(640, 480, 0);
  hills.ellipse(150, 240, 140, 50, shade(kNavy, 2));
  hills.ellipse(330, 236, 100, 40, shade(kNavy, 1));
  for (int y = 49; y < 225; ++y)
    for (int x = 66; x < 386; ++x)
      if (uint8_t v = hills.get(x, y)) c.set(x, y, v);
  // Floor.
  uint8_t floor = pal.ramp(16, {24, 22, 20}, {40, 38, 34});
  c.vgradient(0, 400, 640, 80, floor, 16);
  c.rect(0, 398, 640, 3, kInk);
  // Bunk.
  c.rect(440, 300, 190, 16, kInk);
  c.rect(442, 302, 186, 12, shade(kBrown, 4));
  c.rect(446, 280, 180, 22, kInk);
  c.rect(448, 282, 176, 18, shade(kRed, 3));
  c.blob(470, 282, 24, 10, kWhite, kInk, 2);
  for (int x : {446, 620}) c.rect(x, 316, 8, 90, kInk), c.rect(x + 2, 316, 4, 88, shade(kBrown, 3));
  // A wanted poster: someone has seen a saucer.
  c.rect(500, 30, 110, 140, kInk);
  c.rect(503, 33, 104, 134, shade(kTan, 6));
  c.text(516, 40, "WANTED", shade(kRed, 2), 1);
  c.ball(555, 100, 36, 9, kSteel, 2, 3);
  c.ball(555, 90, 14, 9, kTeal, 2, 3);
  c.text(510, 140, "5000 F", kInk, 1);
  c.text(510, 152, "reward", shade(kGrey, 3), 1);
  // A bare bulb and the light it throws on the wall and floor.
  c.line(250, 0, 250, 24, kInk, 2);
  c.blob(250, 30, 8, 10, shade(kYellow, 7), kInk, 2);
  for (int y = 40; y < 480; ++y) {
    int half = (y - 40) / 2;
    for (int x = 250 - half; x <= 250 + half; ++x)
      if ((x + y) % 4 == 0 && c.get(x, y) != kInk && (x < 66 || x >= 386 || y >= 225)) c.set(x, y, shade(kYellow, 5));
  }
  // Bucket and scratch marks counting the days.
  c.blob(100, 440, 26, 30, shade(kSteel, 4), kInk, 2);
  c.ellipse(100, 414, 24, 6, shade(kSteel, 2));
  for (int i = 0; i < 4; ++i) c.line(470 + i * 8, 120, 470 + i * 8, 150, shade(kGrey, 1), 2);
  c.line(464, 140, 502, 128, shade(kGrey, 1), 2);
}

void from_above(Canvas& c, PaletteBuilder& pal) {
  uint8_t grass = pal.ramp(8, {10, 30, 8}, {22, 44, 14});
  c.vgradient(0, 0, 640, 480, grass, 8);
  uint8_t asphalt = pal.ramp(4, {14, 14, 16}, {22, 22, 24});
  c.rect(0, 200, 640, 70, asphalt + 1);
  c.rect(280, 0, 70, 480, asphalt + 2);
  for (int x = 0; x < 640; x += 40) c.rect(x, 234, 20, 3, kWhite);
  for (int y = 0; y < 480; y += 40) c.rect(313, y, 3, 20, kWhite);
  c.rect(0, 196, 640, 4, shade(kGrey, 6));
  c.rect(0, 270, 640, 4, shade(kGrey, 6));
  c.rect(276, 0, 4, 480, shade(kGrey, 6));
  c.rect(350, 0, 4, 480, shade(kGrey, 6));
  // Roofs.
  Rng r(21);
  const int blocks[4][4] = {{10, 10, 260, 180}, {370, 10, 260, 180}, {10, 290, 260, 180}, {370, 290, 260, 180}};
  for (auto& b : blocks)
    for (int y = b[1]; y + 50 <= b[1] + b[3]; y += 60)
      for (int x = b[0]; x + 50 <= b[0] + b[2]; x += 64) {
        int ramp = (r.range(0, 2) == 0) ? kRed : r.range(0, 1) ? kOrange : kBrown;
        c.rect(x, y, 56, 50, kInk);
        c.rect(x + 2, y + 2, 26, 46, shade(ramp, 5));
        c.rect(x + 28, y + 2, 26, 46, shade(ramp, 3));
        if (r.range(0, 3) == 0) c.ball(x + 28, y + 25, 12, 12, kGreen, 2, 2);  // a tree in a yard
      }
  // The bus on the road and the saucer's shadow over the crossing.
  c.rect(60, 214, 90, 30, kInk);
  c.rect(62, 216, 86, 26, shade(kYellow, 5));
  c.rect(66, 220, 78, 4, shade(kYellow, 7));
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      double dx = (x - 330) / 150.0, dy = (y - 250) / 90.0;
      if (dx * dx + dy * dy < 1.0 && ((x + y) % 2 == 0)) c.set(x, y, kInk);
    }
  c.ball(420, 130, 70, 70, kSteel, 3, 3);
  c.ball(420, 130, 30, 30, kTeal, 2, 3);
  for (int i = 0; i < 10; ++i) {
    double a = i * 0.6283;
    c.blob(420 + int(std::cos(a) * 52), 130 + int(std::sin(a) * 52), 4, 4, shade(kYellow, 6), kInk, 1);
  }
}

void inside_blue(Canvas& c, PaletteBuilder& pal) {
  uint8_t wall = pal.ramp(32, {2, 6, 20}, {20, 36, 63});
  c.vgradient(0, 0, 640, 480, wall, 32);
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
    if (i == 1) {
      c.ball(cx - 6, cy + 8, 24, 24, kBlue, 1, 3);
      c.ellipse(cx - 12, cy + 2, 8, 6, shade(kGreen, 4));
      c.ellipse(cx + 2, cy + 16, 6, 5, shade(kGreen, 4));
    }
    for (int k = 0; k < 8; ++k) {
      double a = k * 0.785;
      c.ellipse(cx + int(std::cos(a) * 50), cy + int(std::sin(a) * 50), 3, 3, shade(kSteel, 6));
    }
  }
  // Console along the bottom.
  c.rect(0, 330, 640, 150, kInk);
  c.vgradient(0, 334, 640, 146, wall + 4, 10);
  Rng r(5);
  for (int x = 20; x < 620; x += 40)
    for (int y = 350; y < 460; y += 28) {
      int k = r.range(0, 3);
      uint8_t col = k == 0 ? shade(kRed, 6) : k == 1 ? shade(kLime, 6) : k == 2 ? shade(kYellow, 6) : shade(kSky, 5);
      c.blob(x + 10, y + 8, 8, 6, col, kInk, 2);
    }
  // The pilot at the console, seen from behind: a big green head with two antennae.
  c.ball(320, 350, 60, 40, kPurple, 3, 2);  // seat back
  c.ball(320, 296, 42, 46, kLime, 3, 2);
  for (int side = -1; side <= 1; side += 2) {
    c.line(320 + side * 18, 256, 320 + side * 40, 222, kInk, 5);
    c.line(320 + side * 18, 256, 320 + side * 40, 222, shade(kLime, 4), 2);
    c.ball(320 + side * 42, 218, 8, 8, kPink, 2, 4);
  }
  c.ball(256, 352, 14, 12, kLime, 2, 3);  // hands on the controls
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
  for (int i = 0; i < 9; ++i) c.rect(336 + (i % 3) * 11, 236 + (i / 3) * 12, 8, 8, shade(kGrey, 6));
  c.ellipse(350, 228, 4, 3, shade(kLime, 6));
  uint8_t floor = pal.ramp(8, {14, 14, 18}, {30, 30, 36});
  c.vgradient(0, 452, 640, 28, floor, 8);
}

void taken_away(Canvas& c, PaletteBuilder& pal) {
  sky(c, pal, {0, 0, 8}, {10, 10, 30}, 0, 480);
  stars(c, 11, 300, 300);
  c.ball(560, 70, 30, 30, kYellow, 0, 5);
  uint8_t hill = pal.ramp(8, {4, 10, 6}, {10, 22, 12});
  c.ellipse(120, 520, 360, 160, hill + 2);
  c.ellipse(520, 540, 300, 170, hill + 4);
  c.ellipse(300, 560, 400, 140, hill + 1);
  tree(c, 560, 410, 120);
  // Tractor beam: a pale cone from the saucer to the ground, dithered over the scene.
  const int top_y = 70, bottom_y = 470;
  for (int y = top_y; y < bottom_y; ++y) {
    double t = double(y - top_y) / (bottom_y - top_y);
    int half = int(30 + t * 150), cx = 232;
    for (int x = cx - half; x <= cx + half; ++x)
      if ((x + y) % 2 == 0) c.set(x, y, (y / 3) % 5 ? shade(kYellow, 7) : kWhite);
  }
  // The saucer.
  c.ball(232, 40, 40, 22, kTeal, 2, 3);
  c.ellipse(232, 62, 130, 20, kInk);
  for (int y = -18; y <= 18; ++y)
    for (int x = -128; x <= 128; ++x)
      if (x * x / 16384.0 + y * y / 324.0 <= 1.0) c.set(232 + x, 62 + y, shade(kSteel, y < -6 ? 6 : y < 4 ? 5 : 3));
  for (int i = 0; i < 9; ++i) c.blob(128 + i * 26, 66, 5, 4, shade(i % 2 ? kYellow : kRed, 6), kInk, 1);
}

void operating_room(Canvas& c, PaletteBuilder& pal) {
  uint8_t tile = pal.ramp(8, {20, 38, 34}, {36, 54, 48});
  for (int y = 0; y < 380; y += 24)
    for (int x = 0; x < 640; x += 24) {
      c.rect(x, y, 24, 24, tile + 1);
      c.rect(x + 1, y + 1, 22, 22, tile + 4 + ((x / 24 + y / 24) % 2));
    }
  // Floor.
  for (int y = 380; y < 480; y += 20)
    for (int x = 0; x < 640; x += 40) c.rect(x + (y / 20 % 2) * 20, y, 20, 20, shade(kGrey, 5));
  c.rect(0, 376, 640, 4, kInk);
  // The big lamp above the table.
  c.rect(296, 0, 8, 40, kInk);
  c.blob(300, 60, 110, 34, shade(kSteel, 5), kInk, 3);
  for (int i = -2; i <= 2; ++i) c.blob(300 + i * 38, 70, 14, 10, shade(kYellow, 7), kInk, 2);
  // Light falling on the table.
  for (int y = 90; y < 376; ++y) {
    int half = 60 + (y - 90) / 2;
    for (int x = 300 - half; x <= 300 + half; ++x)
      if ((x + y) % 3 == 0) c.set(x, y, tile + 7);
  }
  // Monitor with a heartbeat and a drip stand.
  c.rect(30, 120, 130, 100, kInk);
  c.rect(36, 126, 118, 88, shade(kNavy, 1));
  int prev = 170;
  for (int x = 40; x < 150; ++x) {
    int y = 170;
    int k = (x - 40) % 36;
    if (k == 10) y = 140;
    else if (k == 12) y = 196;
    else if (k == 14) y = 160;
    c.line(x - 1, prev, x, y, shade(kLime, 6));
    prev = y;
  }
  c.text(42, 130, "72 BPM", shade(kLime, 6));
  c.rect(90, 220, 10, 160, kInk);
  c.rect(580, 90, 6, 290, kInk);
  c.rect(560, 86, 46, 6, kInk);
  c.blob(566, 120, 14, 24, shade(kSky, 6), kInk, 2);
  c.line(566, 144, 520, 300, shade(kSky, 5), 1);
  // Tray of tools.
  c.rect(470, 330, 110, 10, kInk);
  c.rect(472, 332, 106, 6, shade(kSteel, 6));
  for (int i = 0; i < 5; ++i) c.rect(480 + i * 20, 318, 4, 14, shade(kSteel, 4));
}

void table(Canvas& c) {
  // Sheet over a body lying on the table, the head end at the left-centre.
  c.rect(4, 30, 193, 14, kInk);
  c.rect(6, 32, 189, 10, shade(kSteel, 5));
  c.ball(100, 22, 92, 18, kSky, 2, 5);
  c.ball(150, 16, 26, 14, kSky, 2, 5);  // knees under the sheet
  for (int x : {20, 176}) {
    c.rect(x - 4, 44, 10, 56, kInk);
    c.rect(x - 2, 44, 6, 56, shade(kSteel, 4));
    c.blob(x + 1, 106, 9, 9, shade(kGrey, 2), kInk, 2);
  }
  c.rect(20, 72, 160, 6, kInk);
  c.rect(20, 73, 160, 4, shade(kSteel, 3));
}

void patient_head(Canvas& c, bool awake) {
  Look l = look_gux();
  Pose p;
  p.eyes = awake ? Eyes::Wide : Eyes::Closed;
  p.mouth = awake ? Mouth::Oh : Mouth::Flat;
  c.rect(36, 96, 24, 40, kInk);
  c.rect(38, 96, 20, 40, shade(kSkin, 4));
  paint_head_only(c, 47, 62, 34, l, p);
  if (awake) {  // little stars of surprise
    c.line(6, 10, 14, 18, shade(kYellow, 6), 2);
    c.line(14, 10, 6, 18, shade(kYellow, 6), 2);
    c.line(84, 6, 90, 14, shade(kYellow, 6), 2);
    c.line(90, 6, 84, 14, shade(kYellow, 6), 2);
  }
}

void probe(Canvas& c) {
  c.rect(16, 0, 8, 30, kInk);
  c.rect(18, 0, 4, 30, shade(kGrey, 3));  // cable
  c.blob(20, 40, 14, 14, shade(kSteel, 4), kInk, 2);
  c.ellipse(20, 40, 5, 5, shade(kRed, 6));
  c.rect(16, 52, 9, 80, kInk);
  c.rect(18, 52, 5, 80, shade(kSteel, 6));
  c.polygon({{15, 132}, {25, 132}, {20, 146}}, kInk);
  c.polygon({{17, 132}, {23, 132}, {20, 143}}, shade(kSteel, 7));
  c.ellipse(20, 147, 2, 2, shade(kLime, 6));
}

}  // namespace

bool paint_lab(std::string_view name, Canvas& c, PaletteBuilder& pal) {
  if (name == "Libil1.gif") cell(c, pal);
  else if (name == "Dessus.gif") from_above(c, pal);
  else if (name == "Bleu.gif") inside_blue(c, pal);
  else if (name == "Portech.gif") lab_door(c, pal);
  else if (name == "Emmene.gif") taken_away(c, pal);
  else if (name == "TableOp.gif") operating_room(c, pal);
  else if (name == "Table.gif") table(c);
  else if (name == "Tete111.gif") patient_head(c, false);
  else if (name == "Tete222.gif") patient_head(c, true);
  else if (name == "SONDE.gif") probe(c);
  else if (name == "Tetepin2.gif") {
    PenguinPose p;
    p.eyes = Eyes::Open;
    penguin(c, 34, 4, 180, p);  // head and shoulders; the body runs off the bottom
  } else if (name == "Ping1.gif" || name == "Ping2.gif") {
    PenguinPose p;
    p.flippers = name == "Ping1.gif" ? 1 : -1;
    p.eyes = Eyes::Wide;
    p.beak_open = name == "Ping1.gif";
    penguin(c, 132, 20, 305, p);
  } else if (name == "TBLPIN1.gif" || name == "TBLPIN2.gif") {
    PenguinPose p;
    p.surgeon = true;
    p.flippers = name == "TBLPIN1.gif" ? 0 : 1;
    penguin(c, 62, 10, 200, p);
  } else return false;
  return true;
}

}  // namespace vzassets
