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

// A pose as data, joint by joint. Angles are in degrees.
// Front view (facing 0): an arm's shoulder angle is 0 hanging down, 90 out to the side, 170 raised;
// the elbow bends the forearm further the same way; `left` is the figure on the screen's left.
// Three-quarter view (facing -1 or +1, the direction the figure looks and walks): a positive
// shoulder or hip angle swings the limb forward, a knee bends the shin backward, an ankle tips
// the toe up (positive) or down; `left` limbs are the far ones, drawn behind the body.
struct Pose {
    double left_arm = 12, left_elbow = 10, right_arm = 12, right_elbow = 10;
    double left_wrist = 0, right_wrist = 0;
    double left_hip = 0, left_knee = 0, left_ankle = 0;
    double right_hip = 0, right_knee = 0, right_ankle = 0;
    double stride = 0;   // front view: -1..1 spreads the legs as in a step
    int facing = 0;      // 0 front, -1 toward the screen's left, +1 toward its right
    double turn = 0;     // head turned -1..1 (three-quarter views turn it with the body)
    Mouth mouth = Mouth::Smile;
    Eyes eyes = Eyes::Open;
    int look = 0;   // pupils to the side, -3..3
    int bob = 0;    // whole figure raised (negative) or lowered
    int tilt = 0;   // head shifted sideways
    bool headless = false;
    bool body_only_head = false;   // draw only the head
    bool shadow = true;            // a ground shadow under the feet
};

// A three-quarter walking pose: `phase` 0 and 1 are the two opposite contact poses (front foot
// on its heel, back foot pushing off its toe, arms swinging against the legs); phase 1 sits a
// little lower, which gives the walk its bob.
Pose walk_pose(int facing, int phase);

// Paints a figure standing on the bottom of the canvas, centred at `cx`, `height` tall.
void paint_figure(Canvas& c, int cx, int height, const Look& look, const Pose& pose);

// The same with the top of the head at row `head_top`; legs may run off the bottom.
void paint_figure_from_top(Canvas& c, int cx, int height, int head_top, const Look& look,
                           Pose pose);
// Just a head of radius r centred at (cx, cy).
void paint_head_only(Canvas& c, int cx, int cy, int r, const Look& look, const Pose& pose);

// The characters' looks.
Look look_gux();
Look look_dru();
Look look_volem();
Look look_zafe();
Look look_b(bool coat);
Look look_chief();

}   // namespace vzassets
