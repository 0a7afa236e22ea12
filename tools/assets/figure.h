// A cartoon figure painter shared by the characters: proportions, clothes and a pose.
#pragma once

#include "draw.h"

namespace vzassets {

enum class Hair { Spiky, Cap, Beanie, Dreads, Bald, Bowler, Tuft };
enum class Mouth { Smile, Talk, Oh, Flat, Grin, Frown };
enum class Eyes { Open, Closed, Wide, Up, Shades };

struct Look {
  int skin = kSkin;
  int hair_ramp = kBrown;
  int shirt = kGreen;
  int trousers = kBlue;
  int shoes = kBrown;
  int hat_ramp = kRed;
  Hair hair = Hair::Spiky;
  double head = 0.17;      // head radius as a fraction of the figure's height
  double width = 0.30;     // shoulder width as a fraction of the height
  double belly = 0.0;      // 0 straight, up to 1 round
  double leg_len = 0.30;   // fraction of height from hip to sole
  bool glasses = false;
  bool moustache = false;
  bool tie = false;
  bool nose_big = false;
  bool freckles = false;
};

struct Pose {
  // Arm angles in degrees: 0 hangs down, 90 points sideways, 170 raised. Elbow bends forward.
  double left_arm = 12, left_elbow = 10, right_arm = 12, right_elbow = 10;
  double stride = 0;  // -1..1, walking legs
  Mouth mouth = Mouth::Smile;
  Eyes eyes = Eyes::Open;
  int look = 0;       // pupils to the side, -3..3
  int bob = 0;        // whole figure raised (negative) or lowered
  int tilt = 0;       // head shifted sideways
  bool headless = false;
  bool body_only_head = false;  // draw only the head
};

// Paints a figure standing on the bottom of the canvas, centred at `cx`, `height` tall.
void paint_figure(Canvas& c, int cx, int height, const Look& look, const Pose& pose);

// The same with the top of the head at row `head_top`; legs may run off the bottom.
void paint_figure_from_top(Canvas& c, int cx, int height, int head_top, const Look& look, Pose pose);
// Just a head of radius r centred at (cx, cy).
void paint_head_only(Canvas& c, int cx, int cy, int r, const Look& look, const Pose& pose);

// The characters' looks.
Look look_gux();
Look look_dru();
Look look_volem();
Look look_zafe();
Look look_b(bool coat);
Look look_chief();

}  // namespace vzassets
