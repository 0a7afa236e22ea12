// SPDX-License-Identifier: MIT
// The characters: a rig that poses their parts (vector art in tools/assets/figures/*.svg) and
// lights them, for sprites and for the pictures that show the cast.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "draw.h"

enum class Mouth { Smile, Talk, Oh, Flat, Grin, Frown };
enum class Eyes { Open, Closed, Wide, Up, Shades };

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
    int look = 0;            // pupils to the side, -3..3
    int bob = 0;             // the body lowered (positive) or raised over its feet, in pixels
    int jump = 0;            // the whole figure off the ground, in pixels (its shadow stays there)
    int tilt = 0;            // head shifted sideways
    bool headless = false;   // the neck cut, no head
    bool shadow = true;      // a ground shadow under the feet
    bool hands_over_head = false;   // front view: the arms drawn over the head (hands on it)
};

// A three-quarter walking pose: `phase` 0 and 1 are the two opposite contact poses (front foot
// on its heel, back foot pushing off its toe, arms swinging against the legs); in phase 1 the
// body sits a little lower over the same ground line, which gives the walk its bob.
Pose walk_pose(int facing, int phase);

// A front pose by its arms (shoulder and elbow angles, as in Pose), with a mouth and eyes, a
// step (`stride`) and the pupils to the side (`look`).
Pose arms_pose(double left_arm, double left_elbow, double right_arm, double right_elbow,
               Mouth mouth = Mouth::Smile, Eyes eyes = Eyes::Open, double stride = 0, int look = 0);

// The cast of the vector rig, one SVG file of parts each (figures/<name>.svg).
enum class Character { Gux, Dru, Volem, Zafe, B, BCoat, Chief, Penguin, PenguinSurgeon };

// Where a figure goes: its soles' centre at (x, ground) and `height` (in the units of the
// picture it goes into) from the soles to the top of the skull.
// With `reach`, the arms keep their hands and elbows within that distance of x (a raised or
// outstretched arm swings in toward the body as far as it must).
struct Placement {
    double x = 0, ground = 0, height = 100;
    double reach = 0;
};

// The character posed and lit, as an SVG group (with its own gradients, their ids starting with
// `id_prefix`) to put into a picture's SVG document.
std::string figure_svg(Character who, const Pose& pose, const Placement& at,
                       std::string_view id_prefix = "fig");
// The same placed in a box (x, y, w, h): the figure as tall as the box allows standing on the
// box's bottom edge, centred across it.
std::string figure_svg_in_box(Character who, const Pose& pose, double x, double y, double w,
                              double h, std::string_view id_prefix = "fig");
// Just the head, centred at (cx, cy) with skull radius r, turned by `quarter_turns` quarter turns
// clockwise while the light stays where it is.
std::string head_svg(Character who, const Pose& pose, double cx, double cy, double r,
                     int quarter_turns = 0, std::string_view id_prefix = "head");

// The parts the rig poses that neither the character's file nor the files it builds on hold
// (an id lost in an edit): empty when the character is complete.
std::vector<std::string> missing_parts(Character who);

// A whole SVG document of w x h pixels holding `body` (groups from the functions above).
std::string svg_document(int w, int h, std::string_view body);

// The inner text of the group `id` in the built-in SVG file `file` ("figures/flyer.svg"), for
// painters that lay out a sprite from parts themselves, without the editor's own attributes;
// throws when there is none.
std::string svg_part(std::string_view file, std::string_view id);

// Renders SVG groups (from the functions above), or a whole SVG document, at the size of a
// sprite's canvas, maps them to the shared colours with a hard outer edge and lays them over
// what the canvas holds.
void paint_svg_sprite(Canvas& c, std::string_view body);
