#include "figure.h"

#include <algorithm>
#include <cmath>

namespace vzassets {

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

void limb(Canvas& c, const std::vector<Pt>& pts, int ramp, int thick) {
  c.curve(pts, kInk, thick + 4);
  c.curve(pts, shade(ramp, 4), thick);
  std::vector<Pt> hi;
  for (Pt p : pts) hi.push_back({p.x - thick / 4, p.y - 1});
  c.curve(hi, shade(ramp, 5), std::max(2, thick / 3));
}

struct Arm {
  Pt shoulder, elbow, hand;
};
Arm arm_points(Pt shoulder, double angle, double elbow, double len, int side) {
  // side -1 = figure's right (screen left), +1 = screen right
  double a = angle * kDeg;
  Pt e{shoulder.x + int(side * std::sin(a) * len), shoulder.y + int(std::cos(a) * len)};
  double b = (angle + elbow) * kDeg;
  Pt h{e.x + int(side * std::sin(b) * len), e.y + int(std::cos(b) * len)};
  return {shoulder, e, h};
}

void paint_head(Canvas& c, int cx, int cy, int r, const Look& L, const Pose& P) {
  const int ry = int(r * 1.04);
  // Hair behind the head.
  if (L.hair == Hair::Dreads) {
    for (int i : {-4, -3, -2, 2, 3, 4}) {
      int x = cx + i * r / 4;
      limb(c, {{x, cy - r / 2}, {x + i * 3, cy + r / 3}, {x + i * 6, cy + int(r * 1.2)}},
           L.hair_ramp, std::max(4, r / 6));
    }
  }
  // Ears.
  c.ball(cx - r, cy + r / 8, r / 5, r / 4, L.skin, 2, 2);
  c.ball(cx + r, cy + r / 8, r / 5, r / 4, L.skin, 2, 2);
  c.ball(cx, cy, r, ry, L.skin, 2, 2);
  const int t = std::max(1, r / 14);  // line weight
  // Hair and hats on top.
  switch (L.hair) {
    case Hair::Spiky: {
      for (int i = -3; i <= 3; ++i) {
        int bx = cx + i * r / 4;
        int tip_x = bx + i * r / 7, tip_y = cy - r - r / 2 + std::abs(i) * r / 10;
        c.shaded_polygon({{bx - r / 5, cy - r / 2}, {tip_x, tip_y}, {bx + r / 5, cy - r / 2}},
                         L.hair_ramp, 6, 3);
      }
      c.shaded_polygon({{cx - r + 2, cy - r / 4}, {cx - r / 2, cy - r + 2}, {cx + r / 2, cy - r + 2},
                        {cx + r - 2, cy - r / 4}, {cx + r / 3, cy - r / 2}, {cx, cy - r / 3},
                        {cx - r / 3, cy - r / 2}},
                       L.hair_ramp, 6, 3);
      break;
    }
    case Hair::Cap: {
      Canvas tmp(c.width(), c.height(), 0);
      tmp.ball(cx, cy - r / 5, r + 2, int(r * 0.85), L.hat_ramp, 2, 2);
      for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
          if (tmp.get(x, y) && y < cy - r / 4) c.set(x, y, tmp.get(x, y));
      c.rect(cx - r - 2, cy - r / 4 - 3, 2 * r + 4, 5, kInk);
      c.shaded_polygon({{cx - r / 3, cy - r / 4 - 4}, {cx + r + r / 2 + r / 3, cy - r / 5},
                        {cx + r + r / 2, cy - r / 4 + 6}, {cx - r / 3, cy - r / 4 + 3}},
                       L.hat_ramp, 5, 3);
      c.ball(cx, cy - r - 1, r / 8, r / 10, L.hat_ramp, 1, 3);
      break;
    }
    case Hair::Beanie: {
      Canvas tmp(c.width(), c.height(), 0);
      tmp.ball(cx, cy - r / 6, r + 3, r, L.hat_ramp, 2, 2);
      for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
          if (tmp.get(x, y) && y < cy - r / 3) c.set(x, y, tmp.get(x, y));
      c.rect(cx - r - 3, cy - r / 3 - 6, 2 * r + 6, 9, kInk);
      c.rect(cx - r - 1, cy - r / 3 - 4, 2 * r + 2, 5, shade(L.hat_ramp, 6));
      c.ball(cx, cy - r - r / 5, r / 4, r / 4, kYellow, 2, 3);
      break;
    }
    case Hair::Dreads:
      c.shaded_polygon({{cx - r - 2, cy - r / 6}, {cx - r / 2, cy - r - 2}, {cx + r / 2, cy - r - 2},
                        {cx + r + 2, cy - r / 6}, {cx + r / 2, cy - r / 2}, {cx - r / 2, cy - r / 2}},
                       L.hair_ramp, 5, 2);
      c.rect(cx - r + 2, cy - r / 2 - 2, 2 * r - 4, std::max(4, r / 7), shade(kRed, 5));
      break;
    case Hair::Bald:
      c.ellipse(cx - r / 3, cy - r / 2, r / 5, r / 9, shade(L.skin, 7));
      break;
    case Hair::Bowler: {
      Canvas tmp(c.width(), c.height(), 0);
      tmp.ball(cx, cy - int(r * 0.78), int(r * 0.72), int(r * 0.62), kGrey, 2, 2);
      for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
          uint8_t v = tmp.get(x, y);
          if (v && y < cy - r / 2) c.set(x, y, v == kInk ? kInk : shade(kGrey, std::min(4, v % 8)));
        }
      c.rect(cx - int(r * 0.7), cy - r / 2 - r / 6, int(r * 1.4), std::max(3, r / 8), shade(kRed, 3));
      c.blob(cx, cy - r / 2, int(r * 1.2), std::max(4, r / 8), shade(kGrey, 2), kInk, 2);
      break;
    }
    case Hair::Tuft:
      c.shaded_polygon({{cx - r / 3, cy - r + 4}, {cx - r / 6, cy - r - r / 2}, {cx, cy - r + 2},
                        {cx + r / 5, cy - r - r / 3}, {cx + r / 3, cy - r + 4}},
                       L.hair_ramp, 6, 3);
      break;
  }
  // Eyes.
  const int ex = r * 2 / 5, ey = cy - r / 8;
  const int erx = std::max(3, r / 5), ery = std::max(4, r / 4);
  for (int side = -1; side <= 1; side += 2) {
    int x = cx + side * ex + P.tilt / 2;
    switch (P.eyes) {
      case Eyes::Closed:
        c.line(x - erx, ey + 1, x, ey + 3, kInk, t + 1);
        c.line(x, ey + 3, x + erx, ey + 1, kInk, t + 1);
        break;
      case Eyes::Shades:
        break;
      default: {
        int wx = P.eyes == Eyes::Wide ? erx + 2 : erx, wy = P.eyes == Eyes::Wide ? ery + 3 : ery;
        c.blob(x, ey, wx, wy, kWhite, kInk, std::max(1, t));
        int px = x + P.look, py = ey + (P.eyes == Eyes::Up ? -wy / 2 : wy / 5);
        int pr = P.eyes == Eyes::Wide ? std::max(2, wx / 3) : std::max(2, wx / 2);
        c.ellipse(px, py, pr, pr + 1, kInk);
        c.set(px - 1, py - 1, kWhite);
        break;
      }
    }
  }
  if (P.eyes == Eyes::Shades) {
    c.blob(cx - ex, ey, erx + 4, ery, shade(kGrey, 2), kInk, 2);
    c.blob(cx + ex, ey, erx + 4, ery, shade(kGrey, 2), kInk, 2);
    c.line(cx - ex + erx, ey - 2, cx + ex - erx, ey - 2, kInk, 3);
    c.line(cx - ex - 2, ey - ery / 2, cx - ex + 1, ey - ery / 2 + 3, kWhite, 2);
    c.line(cx + ex - 2, ey - ery / 2, cx + ex + 1, ey - ery / 2 + 3, kWhite, 2);
  }
  if (L.glasses) {
    c.ring(cx - ex, ey, erx + 4, ery + 3, kInk, 2);
    c.ring(cx + ex, ey, erx + 4, ery + 3, kInk, 2);
    c.line(cx - ex + erx + 3, ey, cx + ex - erx - 3, ey, kInk, 2);
  }
  // Brows for surprise.
  if (P.eyes == Eyes::Wide) {
    c.line(cx - ex - erx, ey - ery - 6, cx - ex + erx, ey - ery - 8, kInk, t + 1);
    c.line(cx + ex - erx, ey - ery - 8, cx + ex + erx, ey - ery - 6, kInk, t + 1);
  }
  // Nose.
  const int nr = L.nose_big ? r / 4 : r / 8;
  c.ball(cx + P.tilt, cy + r / 6, nr + 1, nr, L.skin, 1, 1);
  if (L.freckles)
    for (int i = 0; i < 3; ++i) {
      c.set(cx - ex - 2 + i * 3, cy + r / 4 + (i % 2), shade(L.skin, 2));
      c.set(cx + ex - 4 + i * 3, cy + r / 4 + (i % 2), shade(L.skin, 2));
    }
  if (L.moustache) {
    c.ellipse(cx - r / 5, cy + r / 3, r / 4, r / 9, shade(L.hair_ramp, 1));
    c.ellipse(cx + r / 5, cy + r / 3, r / 4, r / 9, shade(L.hair_ramp, 1));
  }
  // Mouth.
  const int my = cy + r / 2, mw = r / 2;
  switch (P.mouth) {
    case Mouth::Smile:
      for (int x = -mw; x <= mw; ++x) {
        int y = my + int(std::sqrt(std::max(0.0, 1.0 - double(x * x) / (mw * mw))) * r / 7);
        c.ellipse(cx + x + P.tilt, y, t, t, kInk);
      }
      break;
    case Mouth::Grin:
      c.polygon({{cx - mw + P.tilt, my - 2}, {cx + mw + P.tilt, my - 2}, {cx + P.tilt, my + r / 3}}, kInk);
      c.polygon({{cx - mw + 4 + P.tilt, my}, {cx + mw - 4 + P.tilt, my}, {cx + P.tilt, my + r / 3 - 4}},
                shade(kRed, 3));
      c.rect(cx - mw + 5 + P.tilt, my, 2 * mw - 10, 3, kWhite);
      break;
    case Mouth::Talk:
      c.blob(cx + P.tilt, my + 2, mw * 3 / 4, r / 5, shade(kRed, 2), kInk, 2);
      c.ellipse(cx + P.tilt, my + r / 8, mw / 3, r / 12, shade(kPink, 4));
      break;
    case Mouth::Oh:
      c.blob(cx + P.tilt, my + 3, r / 6, r / 5, shade(kRed, 1), kInk, 2);
      break;
    case Mouth::Flat:
      c.line(cx - mw / 2 + P.tilt, my + 2, cx + mw / 2 + P.tilt, my + 2, kInk, t + 1);
      break;
    case Mouth::Frown:
      for (int x = -mw; x <= mw; ++x) {
        int y = my + 6 - int(std::sqrt(std::max(0.0, 1.0 - double(x * x) / (mw * mw))) * r / 8);
        c.ellipse(cx + x + P.tilt, y, t, t, kInk);
      }
      break;
  }
}

}  // namespace

void paint_head_only(Canvas& c, int cx, int cy, int r, const Look& look, const Pose& pose) {
  paint_head(c, cx, cy, r, look, pose);
  c.outline();
}

void paint_figure_from_top(Canvas& c, int cx, int height, int head_top, const Look& look, Pose pose) {
  // Head top = foot - height + 0.06 height; foot = canvas bottom - 4 + bob.
  pose.bob = head_top + height - int(height * 0.06) - (c.height() - 4);
  paint_figure(c, cx, height, look, pose);
}

void paint_figure(Canvas& c, int cx, int height, const Look& L, const Pose& P) {
  const int H = height;
  const int foot_y = c.height() - 4 + P.bob;
  const int top = foot_y - H;
  const int r = int(H * L.head);
  const int head_cy = top + r + int(H * 0.06);
  if (P.body_only_head) {
    paint_head(c, cx + P.tilt, head_cy, r, L, P);
    c.outline();
    return;
  }
  const int neck_y = head_cy + int(r * 0.92);
  const int hip_y = foot_y - int(H * L.leg_len);
  const int sw = int(H * L.width / 2);  // half shoulder width
  const int hw = int(sw * (0.85 + 0.35 * L.belly));
  const int limb_t = std::max(5, H / 18);
  const int arm_len = int((hip_y - neck_y) * 0.55);

  // Legs.
  const int leg_len = foot_y - hip_y;
  for (int side = -1; side <= 1; side += 2) {
    double swing = P.stride * side;
    int hx = cx + side * hw / 2;
    int fx = hx + int(swing * H * 0.16);
    int kx = (hx + fx) / 2 + int(std::fabs(swing) * H * 0.04), ky = hip_y + leg_len / 2 - int(std::fabs(swing) * 3);
    limb(c, {{hx, hip_y}, {kx, ky}, {fx, foot_y - limb_t}}, L.trousers, limb_t + 3);
    // Shoe pointing outwards.
    c.ball(fx + side * limb_t / 2, foot_y - limb_t / 2 - 1, limb_t + 3, limb_t / 2 + 3, L.shoes, 2, 2);
  }
  // Arm behind the body when swinging.
  Pt lsh{cx - sw + limb_t / 2, neck_y + limb_t};
  Pt rsh{cx + sw - limb_t / 2, neck_y + limb_t};
  auto fitted = [&](Pt sh, double a, double e, int side) {
    for (int len = arm_len;; len -= 2) {
      Arm arm = arm_points(sh, a, e, len, side);
      const int m = limb_t + 4;
      bool inside = arm.hand.x >= m && arm.hand.x < c.width() - m && arm.elbow.x >= m &&
                    arm.elbow.x < c.width() - m && arm.hand.y >= m && arm.elbow.y >= m;
      if (inside || len < arm_len / 2) return arm;
    }
  };
  Arm la = fitted(lsh, P.left_arm, P.left_elbow, -1);
  Arm ra = fitted(rsh, P.right_arm, P.right_elbow, 1);
  // Torso.
  if (L.belly > 0) {
    c.ball(cx, (neck_y + hip_y) / 2 + int(H * 0.03), hw + int(L.belly * H * 0.05),
           (hip_y - neck_y) / 2 + 6, L.shirt, 2, 2);
  } else {
    c.shaded_polygon({{cx - limb_t, neck_y - 2}, {cx - sw, neck_y + limb_t / 2}, {cx - sw - 2, neck_y + limb_t * 2},
                      {cx - hw, hip_y + 4}, {cx + hw, hip_y + 4}, {cx + sw + 2, neck_y + limb_t * 2},
                      {cx + sw, neck_y + limb_t / 2}, {cx + limb_t, neck_y - 2}},
                     L.shirt, 6, 3);
  }
  // Belt line.
  c.rect(cx - hw + 2, hip_y - 1, 2 * hw - 4, 3, shade(L.trousers, 2));
  if (L.tie) {
    c.polygon({{cx - 4, neck_y + 2}, {cx + 4, neck_y + 2}, {cx + 7, neck_y + H / 6}, {cx, neck_y + H / 6 + 8},
               {cx - 7, neck_y + H / 6}},
              shade(kRed, 4));
    c.polygon({{cx - 10, neck_y}, {cx, neck_y + 10}, {cx + 10, neck_y}, {cx + 12, neck_y + 6}, {cx, neck_y + 16},
               {cx - 12, neck_y + 6}},
              kWhite);
    c.polygon({{cx - 4, neck_y + 2}, {cx + 4, neck_y + 2}, {cx + 3, neck_y + 8}, {cx - 3, neck_y + 8}}, shade(kRed, 3));
  }
  // Arms and hands.
  for (const Arm* a : {&la, &ra}) {
    limb(c, {a->shoulder, a->elbow, a->hand}, L.shirt, limb_t + 1);
    // Hand with a thumb sticking out on the side towards the body.
    const int toward = a->hand.x < cx ? 1 : -1;
    c.ball(a->hand.x, a->hand.y, limb_t - 1 + 3, limb_t + 2, L.skin, 2, 2);
    c.ball(a->hand.x + toward * (limb_t + 1), a->hand.y - limb_t / 2, limb_t / 3 + 2, limb_t / 2 + 1, L.skin, 2, 3);
  }
  // Neck and head.
  if (!P.headless) {
    c.rect(cx - limb_t / 2 - 1, neck_y - r / 3, limb_t + 2, r / 3 + 4, shade(L.skin, 4));
    paint_head(c, cx + P.tilt, head_cy, r, L, P);
  } else {
    c.ball(cx, neck_y, limb_t + 2, limb_t / 2 + 2, L.skin, 2, 2);
    c.ellipse(cx, neck_y - 1, limb_t - 1, limb_t / 3, shade(kRed, 3));
  }
  c.outline();
}

Look look_gux() {
  Look l;
  l.hair = Hair::Spiky;
  l.hair_ramp = kOrange;
  l.shirt = kGreen;
  l.trousers = kBlue;
  l.shoes = kRed;
  l.head = 0.18;
  l.width = 0.30;
  l.freckles = true;
  return l;
}
Look look_dru() {
  Look l;
  l.hair = Hair::Cap;
  l.hat_ramp = kTeal;
  l.shirt = kPurple;
  l.trousers = kNavy;
  l.shoes = kGrey;
  l.head = 0.15;
  l.width = 0.26;
  l.leg_len = 0.36;
  l.glasses = true;
  return l;
}
Look look_volem() {
  Look l;
  l.hair = Hair::Beanie;
  l.hat_ramp = kRed;
  l.shirt = kYellow;
  l.trousers = kBrown;
  l.shoes = kNavy;
  l.head = 0.18;
  l.width = 0.34;
  l.belly = 1.0;
  l.leg_len = 0.24;
  l.nose_big = true;
  return l;
}
Look look_zafe() {
  Look l;
  l.hair = Hair::Dreads;
  l.hair_ramp = kBrown;
  l.skin = kTan;
  l.shirt = kOrange;
  l.trousers = kTeal;
  l.shoes = kYellow;
  l.head = 0.17;
  l.width = 0.30;
  return l;
}
Look look_b(bool coat) {
  Look l;
  l.hair = Hair::Bald;
  l.shirt = coat ? kBrown : kSteel;
  l.trousers = coat ? kBrown : kSteel;
  l.shoes = kGrey;
  l.head = 0.17;
  l.width = 0.36;
  l.tie = true;
  l.moustache = coat;
  l.hair_ramp = kGrey;
  return l;
}
Look look_chief() {
  Look l;
  l.hair = Hair::Bowler;
  l.shirt = kNavy;
  l.moustache = true;
  l.hair_ramp = kGrey;
  l.head = 0.22;
  l.width = 0.42;
  l.nose_big = true;
  return l;
}

}  // namespace vzassets
