// SPDX-License-Identifier: MIT
// The lab's sprites: the penguin rising in the beam, the surgeon, the head peeking in, and the
// patient on the operating table (Gux's head lying on the pillow under the sheet).
#include <string>

#include "figure.h"
#include "pictures.h"

namespace {

// The head lies with its top toward the table's head end (the left), face to the viewer; the
// sheet comes up to the chin and runs on into the table's picture at the bottom right. Drawn
// at (248, 123); the table picture covers its lowest rows.
void patient_head(Canvas& c, bool awake) {
    Pose p;
    p.eyes = awake ? Eyes::Wide : Eyes::Closed;
    p.mouth = awake ? Mouth::Oh : Mouth::Flat;
    std::string svg = head_svg(Character::Gux, p, 28, 110, 26, 3, "patient");
    // The sheet over the shoulders and chest, with two folds.
    svg +=
        R"(<path class="sheet" d="M 50,137 C 50,126 51,116 54,111 C 58,105 68,103 80,106 C 88,109 94,114 96,120 L 96,137 Z" fill="#a8d4f4" stroke="#141020" stroke-width="2" stroke-linejoin="round"/>)"
        R"(<path d="M 60,111 C 64,118 66,126 64,136 M 80,110 C 83,118 85,126 86,136" fill="none" stroke="#64a0e0" stroke-width="1.6" stroke-linecap="round"/>)"
        R"(<path d="M 62,109 C 66,116 68,124 67,134" fill="none" stroke="#e0f0fc" stroke-width="1.2" stroke-linecap="round"/>)";
    if (awake)   // little stars of surprise
        for (const auto& [x, y] : {std::pair{12, 66}, std::pair{60, 64}, std::pair{36, 52}}) {
            const std::string a = std::to_string(x - 4), b = std::to_string(x + 4),
                              t = std::to_string(y - 4), u = std::to_string(y + 4);
            svg += "<path d=\"M " + a + "," + t + " L " + b + "," + u + " M " + b + "," + t +
                   " L " + a + "," + u +
                   "\" stroke=\"#fcf0b0\" stroke-width=\"2.4\" stroke-linecap=\"round\"/>";
        }
    paint_svg_sprite(c, svg);
}

// The penguin's flippers: down, out, up.
constexpr double FLIPPER_DOWN = 15, FLIPPER_OUT = 60, FLIPPER_UP = 150;

Pose penguin_pose(double flippers, Eyes eyes, Mouth beak) {
    Pose p;
    p.left_arm = p.right_arm = flippers;
    p.left_elbow = p.right_elbow = 0;
    p.eyes = eyes;
    p.mouth = beak;
    return p;
}

// Carried up by the beam, flapping: flippers up and beak open, then down and shut.
void rising_penguin(Canvas& c, bool up) {
    Pose p = penguin_pose(up ? FLIPPER_UP : FLIPPER_DOWN, Eyes::Wide, up ? Mouth::Oh : Mouth::Flat);
    p.shadow = false;
    paint_svg_sprite(c, figure_svg(Character::Penguin, p, {132, 308, 276, 128}));
}

// The surgeon at the table, standing on the floor: flippers out, then up.
void surgeon(Canvas& c, bool up) {
    const Pose p = penguin_pose(up ? FLIPPER_UP : FLIPPER_OUT, Eyes::Open, Mouth::Flat);
    paint_svg_sprite(c, figure_svg(Character::PenguinSurgeon, p, {62, 200, 178, 60}));
}

// The head that peeks in at the lab door, looking the way it slides.
void peeking_penguin(Canvas& c) {
    Pose p = penguin_pose(FLIPPER_DOWN, Eyes::Open, Mouth::Smile);
    p.turn = 0.3;
    p.look = 2;
    p.shadow = false;
    paint_svg_sprite(c, figure_svg(Character::Penguin, p, {31, 127, 118}));
}

}   // namespace

bool paint_lab(std::string_view name, Canvas& c, PaletteBuilder&) {
    if (name == "Ping1.gif" || name == "Ping2.gif")
        rising_penguin(c, name == "Ping1.gif");
    else if (name == "TBLPIN1.gif" || name == "TBLPIN2.gif")
        surgeon(c, name == "TBLPIN2.gif");
    else if (name == "Tetepin2.gif")
        peeking_penguin(c);
    else if (name == "Tete111.gif")
        patient_head(c, false);
    else if (name == "Tete222.gif")
        patient_head(c, true);
    else
        return false;
    return true;
}
