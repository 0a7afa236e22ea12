// SPDX-License-Identifier: MIT
// The cast on the greetings pictures: posed by the figure rig, as vector groups put into their
// scenes' SVG.
#include <string>

#include "figure.h"
#include "pictures.h"

namespace {

Pose posed(double left_arm, double left_elbow, double right_arm, double right_elbow,
           Mouth mouth = Mouth::Grin) {
    Pose p = arms_pose(left_arm, left_elbow, right_arm, right_elbow, mouth);
    p.shadow = false;   // the scenes have their own soft shadows
    return p;
}

// Dru's paper crown, on a skull whose top is at (cx, top).
std::string crown(double cx, double top) {
    const double y = top - 12;
    std::string pts;
    const double xs[7] = {-30, -24, -12, 0, 12, 24, 30}, ys[7] = {0, -28, -9, -36, -9, -28, 0};
    for (int i = 0; i < 7; ++i)
        pts += std::to_string(cx + xs[i]) + "," + std::to_string(y + ys[i]) + " ";
    return "<g id='crown'><defs><linearGradient id='crown-gold' x1='0' y1='0' x2='0' y2='1'>"
           "<stop offset='0' stop-color='#fff4a0'/><stop offset='0.5' stop-color='#f4c020'/>"
           "<stop offset='1' stop-color='#a86a08'/></linearGradient></defs><polygon points='" +
           pts +
           "' fill='url(#crown-gold)' stroke='#141020' stroke-width='2.5' "
           "stroke-linejoin='round'/></g>";
}

}   // namespace

std::string scene_figures_svg(std::string_view name) {
    if (name == "bosdru.gif") {
        const Placement at{320, 474, 268};
        return figure_svg(Character::Dru, posed(140, 30, 140, 30), at, "dru") +
               crown(at.x, at.ground - at.height);
    }
    if (name == "volem.gif")
        return figure_svg(Character::Volem, posed(150, 20, 150, 20), {320, 474, 280}, "volem");
    if (name == "greets.gif") {
        // Two friends a little further back on the hill, two in front.
        const Pose wave = posed(12, 10, 150, 20);
        return figure_svg(Character::Dru, wave, {250, 446, 168}, "dru") +
               figure_svg(Character::Zafe, wave, {530, 446, 156}, "zafe") +
               figure_svg(Character::Gux, wave, {110, 474, 178}, "gux") +
               figure_svg(Character::Volem, wave, {390, 474, 168}, "volem");
    }
    if (name == "amigagux.gif") {
        Pose p = posed(12, 10, 80, 40);
        p.look = 3;
        return figure_svg(Character::Gux, p, {140, 474, 262, 150}, "gux");
    }
    if (name == "ressembl.gif") {
        const Pose p = posed(12, 10, 12, 10, Mouth::Smile);
        Pose shades = p;
        shades.eyes = Eyes::Shades;
        return figure_svg(Character::Gux, p, {70, 474, 150}, "gux") +
               figure_svg(Character::Dru, p, {175, 474, 158}, "dru") +
               figure_svg(Character::Volem, p, {280, 474, 142}, "volem") +
               figure_svg(Character::Zafe, p, {385, 474, 150}, "zafe") +
               figure_svg(Character::B, shades, {490, 474, 150}, "b") +
               figure_svg(Character::Chief, p, {590, 474, 132}, "chief");
    }
    return {};
}
