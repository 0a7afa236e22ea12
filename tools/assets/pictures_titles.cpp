// The figures on the greetings pictures, laid over their vector scenes.
#include <cmath>
#include <string>

#include "figure.h"
#include "pictures.h"

namespace vzassets {

namespace {

// A figure painted on its own and laid over the picture, so that its outline is its own; it
// stands on row `ground` (the bottom rows by default).
void place_figure(Canvas& c, int cx, int height, const Look& look, const Pose& pose,
                  int ground = 480) {
    Canvas fig(c.width(), ground, kClear);
    paint_figure(fig, cx, height, look, pose);
    c.blit(fig, 0, 0);
}

Pose arms_up(Mouth mouth) {
    Pose p;
    p.left_arm = p.right_arm = 150;
    p.left_elbow = p.right_elbow = 20;
    p.mouth = mouth;
    return p;
}

}   // namespace

// The characters on the greetings pictures drawn from vector art: painted by the figure rig
// in the shared colours, over the scene (its ground shadows are in the scene).
bool paint_over_scene(std::string_view name, Canvas& c) {
    if (name == "bosdru.gif") {
        Pose p = arms_up(Mouth::Grin);
        p.left_arm = p.right_arm = 140;
        p.left_elbow = p.right_elbow = 30;
        Canvas fig(240, 340, kClear);
        paint_figure(fig, 120, 300, look_dru(), p);
        c.blit(fig, 200, 140);
        c.shaded_polygon(
            {{284, 196}, {292, 164}, {306, 186}, {320, 154}, {334, 186}, {348, 164}, {356, 196}},
            kYellow, 7, 4);
    } else if (name == "volem.gif") {
        place_figure(c, 320, 320, look_volem(), arms_up(Mouth::Grin));
    } else if (name == "greets.gif") {
        // Two friends a little further back on the hill, two in front.
        Pose wave;
        wave.right_arm = 150;
        wave.right_elbow = 20;
        wave.mouth = Mouth::Grin;
        place_figure(c, 250, 190, look_dru(), wave, 450);
        place_figure(c, 530, 176, look_zafe(), wave, 450);
        place_figure(c, 110, 200, look_gux(), wave);
        place_figure(c, 390, 190, look_volem(), wave);
    } else if (name == "amigagux.gif") {
        Pose p;
        p.right_arm = 80;
        p.right_elbow = 40;
        p.mouth = Mouth::Grin;
        p.look = 3;
        place_figure(c, 140, 300, look_gux(), p);
    } else if (name == "ressembl.gif") {
        const Pose p;
        Pose shades = p;
        shades.eyes = Eyes::Shades;
        place_figure(c, 70, 170, look_gux(), p);
        place_figure(c, 175, 180, look_dru(), p);
        place_figure(c, 280, 160, look_volem(), p);
        place_figure(c, 385, 170, look_zafe(), p);
        place_figure(c, 490, 170, look_b(false), shades);
        place_figure(c, 590, 150, look_chief(), p);
    } else {
        return false;
    }
    return true;
}

}   // namespace vzassets
