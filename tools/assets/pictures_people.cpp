// SPDX-License-Identifier: MIT
// The characters: Gux, Dru, Volem, Zafe, B, the chief in the car, and their small versions.
#include <cctype>
#include <cmath>
#include <string>

#include "figure.h"
#include "pictures.h"

namespace {

// Where the characters stand in their frames: the soles on row `ground`, the skull `height` tall.
// Frames of one character that the show swaps at one place keep both, so it neither jumps nor
// grows.
constexpr double GUX_GROUND = 215, GUX_HEIGHT = 182;
constexpr double DRU_X = 81, DRU_GROUND = 251, DRU_HEIGHT = 220;
constexpr double LITTLE_GROUND = 146;   // the small ones of the finale
constexpr double ZAFE_GROUND = 223, ZAFE_HEIGHT = 180;
constexpr double B_GROUND = 224, B_HEIGHT = 188;
constexpr double B_COAT_TOP = 14, B_COAT_HEIGHT = 236;   // skull top; the height as in the street
constexpr double CHIEF_TOP = 40, CHIEF_HEIGHT = 212;     // the skull's top, in the car
constexpr double VOLEM_X = 92.5, VOLEM_GROUND = 243, VOLEM_HEIGHT = 206;

void gux(Canvas& c, int n) {
    Pose p;
    switch (n) {
    case 1: p = arms_pose(14, 8, 14, 8, Mouth::Talk, Eyes::Open, 0, -1); break;
    case 2:
        p = arms_pose(14, 8, 120, 40, Mouth::Oh, Eyes::Wide, 0, 1);
        break;   // waves, or cries out
    case 3: p = arms_pose(30, 20, 30, 20, Mouth::Oh, Eyes::Up); break;
    case 4: p = arms_pose(160, 10, 160, 10, Mouth::Oh, Eyes::Wide); break;
    case 5:   // his hands on his head
        p = arms_pose(160, 72, 160, 72, Mouth::Frown, Eyes::Closed);
        p.hands_over_head = true;
        break;
    default:
        p = walk_pose(-1, n - 6);
        p.look = -2;
        break;   // walks in from the right
    }
    // The walking frames are 14 rows taller than the standing ones but drawn at the same place:
    // the feet on the same line, the figure the same size.
    paint_svg_sprite(c, figure_svg(Character::Gux, p, {c.width() / 2.0, GUX_GROUND, GUX_HEIGHT}));
}

void dru(Canvas& c, int n) {
    Pose p;
    switch (n) {
    case 1: p = arms_pose(10, 5, 10, 5, Mouth::Smile); break;
    case 2: p = arms_pose(10, 5, 100, 60, Mouth::Talk, Eyes::Open, 0, -1); break;
    case 3: p = arms_pose(10, 5, 10, 5, Mouth::Smile, Eyes::Closed); break;
    default:
        p = arms_pose(10, 5, 60, 100, Mouth::Flat, Eyes::Open, 0, 3);
        break;   // looks at his watch
    }
    if (n <= 2) p.turn = -0.25;   // toward Volem, who talks to him from the left
    // A little left of the middle: the arm he raises needs the room on the right.
    paint_svg_sprite(c, figure_svg(Character::Dru, p, {DRU_X, DRU_GROUND, DRU_HEIGHT}));
}

void volem(Canvas& c, int n) {
    Pose p;
    switch (n) {
    case 1: p = arms_pose(10, 10, 150, 20, Mouth::Grin); break;
    case 2: p = arms_pose(25, 40, 25, 40, Mouth::Talk, Eyes::Open, 0, 2); break;
    case 3: p = arms_pose(20, 10, 20, 10, Mouth::Smile, Eyes::Open, 0, 2); break;
    default:
        p = walk_pose(1, n - 4);
        p.look = 2;
        break;   // walks in from the left
    }
    if (n == 2 || n == 3) p.turn = 0.3;   // talking to Dru, on his right
    // VOLEM4 and VOLEM5 are 9 rows taller and 5 columns wider than the others, drawn at the same
    // place: the same feet line and middle.
    paint_svg_sprite(c, figure_svg(Character::Volem, p, {VOLEM_X, VOLEM_GROUND, VOLEM_HEIGHT}));
}

void zafe(Canvas& c, int n) {
    Pose p;
    switch (n) {
    case 1: p = arms_pose(12, 8, 12, 8, Mouth::Smile); break;
    case 2: p = arms_pose(12, 8, 12, 8, Mouth::Smile, Eyes::Closed); break;
    // ZAFE3 to ZAFE6 are his dance, in this order: sway left, hop with the arms out, sway
    // right, leap with both arms up.
    case 3: p = arms_pose(150, 20, 35, 55, Mouth::Grin, Eyes::Open, 0.5, -2); break;
    case 4:
        p = arms_pose(60, 70, 60, 70, Mouth::Talk, Eyes::Open, 0, 0);
        p.jump = 6;
        break;
    case 5: p = arms_pose(35, 55, 150, 20, Mouth::Grin, Eyes::Open, -0.5, 2); break;
    default:
        p = arms_pose(160, 0, 160, 0, Mouth::Oh, Eyes::Closed, 0.2, 0);
        p.jump = 10;
        break;
    }
    paint_svg_sprite(c,
                     figure_svg(Character::Zafe, p, {c.width() / 2.0, ZAFE_GROUND, ZAFE_HEIGHT}));
}

void b(Canvas& c, int n, bool coat) {
    Pose p;
    switch (n) {
    case 1: p = arms_pose(10, 5, 10, 5, Mouth::Flat, Eyes::Shades); break;
    case 2:   // turned toward the friends on his left: he glides in like this and waits so
        p = arms_pose(10, 30, 14, 8, Mouth::Smile, Eyes::Shades);
        p.turn = -0.5;
        break;
    case 3: p = arms_pose(70, 60, 14, 8, Mouth::Talk, Eyes::Shades); break;
    case 4:
        p = arms_pose(100, 40, 14, 8, Mouth::Grin, Eyes::Shades);
        p.tilt = -3;
        break;
    case 5:
        p = arms_pose(14, 8, 100, 40, Mouth::Talk, Eyes::Shades);
        p.tilt = 3;
        break;
    default: p = arms_pose(70, 90, 70, 90, Mouth::Oh, Eyes::Shades); break;
    }
    const double reach = c.width() / 2.0 - 2;
    if (coat) {
        // In the chief's street he stands close, seen from the waist up (the screen's bottom
        // edge cuts him there): the top of his head near the picture's top, his legs below.
        p.shadow = false;
        paint_svg_sprite(
            c, figure_svg(Character::BCoat, p,
                          {c.width() / 2.0, B_COAT_TOP + B_COAT_HEIGHT, B_COAT_HEIGHT, reach}));
    } else {
        paint_svg_sprite(c,
                         figure_svg(Character::B, p, {c.width() / 2.0, B_GROUND, B_HEIGHT, reach}));
    }
}

// The head flies off spinning: the same head turned a quarter turn a frame, lit from the same
// side in every frame.
void flying_head(Canvas& c, int n) {
    Pose p = arms_pose(0, 0, 0, 0, Mouth::Oh, Eyes::Wide);
    std::string svg = head_svg(Character::BCoat, p, 87, c.height() - 20 - 82, 58, n - 1);
    // Speed lines behind the spinning head.
    for (int i = 0; i < 3; ++i)
        svg += "<path d=\"M " + std::to_string(8 + i * 5) + "," + std::to_string(40 + i * 16) +
               " L " + std::to_string(40 + i * 5) + "," + std::to_string(34 + i * 16) +
               "\" stroke=\"#e0e0d8\" stroke-width=\"3\" stroke-linecap=\"round\"/>";
    paint_svg_sprite(c, svg);
}

// The chief in the car, his head and shoulders above the door.
void bust(Canvas& c, int n) {
    Pose p;
    switch (n) {
    case 1: p = arms_pose(20, 10, 20, 10, Mouth::Talk, Eyes::Open, 0, -2); break;
    case 2: p = arms_pose(20, 10, 20, 10, Mouth::Smile, Eyes::Open, 0, 0); break;
    default:
        p = arms_pose(20, 10, 20, 10, Mouth::Frown, Eyes::Closed, 0, 2);
        p.tilt = 3;
        break;
    }
    p.shadow = false;
    paint_svg_sprite(c, figure_svg(Character::Chief, p,
                                   {c.width() / 2.0, CHIEF_TOP + CHIEF_HEIGHT, CHIEF_HEIGHT}));
}

int frame_number(std::string_view name, size_t prefix) {
    int n = 0;
    for (size_t i = prefix; i < name.size() && std::isdigit(uint8_t(name[i])); ++i)
        n = n * 10 + (name[i] - '0');
    return n ? n : 1;
}

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}   // namespace

bool paint_people(std::string_view name, Canvas& c, PaletteBuilder&) {
    if (starts(name, "GUX"))
        gux(c, frame_number(name, 3));
    else if (starts(name, "DRU"))
        dru(c, frame_number(name, 3));
    else if (starts(name, "VOLEM"))
        volem(c, frame_number(name, 5));
    else if (starts(name, "ZAFE") && name.size() == 9)
        zafe(c, frame_number(name, 4));
    else if (name.size() == 7 && starts(name, "B") && name[2] == 'C')
        b(c, frame_number(name, 1), true);
    else if (name.size() == 6 && starts(name, "B") && std::isdigit(uint8_t(name[1])))
        b(c, frame_number(name, 1), false);
    else if (starts(name, "TETEBA"))
        flying_head(c, frame_number(name, 6));
    else if (name == "CORPS.GIF") {
        Pose p = arms_pose(160, 20, 150, 30, Mouth::Oh, Eyes::Wide);
        p.headless = true;
        p.shadow = false;
        paint_svg_sprite(c, figure_svg(Character::BCoat, p,
                                       {c.width() / 2.0, B_COAT_TOP + B_COAT_HEIGHT, B_COAT_HEIGHT,
                                        c.width() / 2.0 - 2}));
    } else if (starts(name, "CT"))
        bust(c, frame_number(name, 2));
    else if (name == "Volempt.gif")
        paint_svg_sprite(c, figure_svg(Character::Volem, arms_pose(150, 20, 20, 10, Mouth::Grin),
                                       {52, LITTLE_GROUND, 116}));
    else if (name == "Drupt.gif")
        paint_svg_sprite(c, figure_svg(Character::Dru, arms_pose(10, 5, 140, 30, Mouth::Talk),
                                       {50, LITTLE_GROUND, 124}));
    else if (name == "Zafept.gif")
        paint_svg_sprite(c, figure_svg(Character::Zafe, arms_pose(20, 10, 20, 10, Mouth::Smile),
                                       {52, LITTLE_GROUND, 120}));
    else
        return false;
    return true;
}
