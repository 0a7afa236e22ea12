// The intro logo and the seven greetings pictures of the finale.
#include <cmath>
#include <string>

#include "figure.h"
#include "pictures.h"
#include "scenery.h"

namespace vzassets {

namespace {

// Lines of small text centred on the picture, in a box that keeps them readable.
void caption(Canvas& c, int y, std::initializer_list<const char*> lines, int scale, uint8_t ink) {
    int i = 0;
    for (const char* s : lines) {
        int w = Canvas::text_width(s, scale);
        int x = (c.width() - w) / 2;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    c.text(x + dx * scale, y + i * 10 * scale + dy * scale, s, kInk, scale);
        c.text(x, y + i * 10 * scale, s, ink, scale);
        ++i;
    }
}

// A checkerboard floor in perspective from the horizon down.
void checker_floor(Canvas& c, int horizon, uint8_t a, uint8_t b) {
    for (int y = horizon; y < c.height(); ++y) {
        double z = 4000.0 / (y - horizon + 8);
        for (int x = 0; x < c.width(); ++x) {
            double u = (x - c.width() / 2) * z / 400.0;
            bool sq = (int(std::floor(u / 20)) + int(std::floor(z / 20))) % 2 != 0;
            c.set(x, y, sq ? a : b);
        }
    }
}

void backdrop(Canvas& c, PaletteBuilder& pal, Rgb top, Rgb bottom, uint32_t seed) {
    sky(c, pal, top, bottom, 0, 480);
    stars(c, seed, 120, 479);
}

uint8_t gold(PaletteBuilder& pal) { return pal.ramp3(12, {63, 63, 40}, {63, 44, 8}, {40, 14, 4}); }

void logo(Canvas& c, PaletteBuilder& pal) {
    // The title's ramps first: the haze and the glow below take what room is left.
    const uint8_t g = gold(pal);
    const uint8_t chrome = pal.ramp3(10, {63, 63, 63}, {30, 40, 60}, {10, 10, 30});
    const uint8_t bar = pal.ramp3(15, {10, 0, 20}, {63, 30, 50}, {10, 0, 20});
    sky(c, pal, {0, 0, 6}, {30, 8, 34}, 0, 300);
    stars(c, 2, 200, 290);
    uint8_t sq = pal.ramp(2, {8, 28, 50}, {2, 6, 20});
    checker_floor(c, 300, sq, sq + 1);
    // Copper bars behind the title.
    for (int i = 0; i < 15; ++i) c.rect(0, 92 + i, 640, 1, bar + i);
    for (int i = 0; i < 15; ++i) c.rect(0, 252 + i, 640, 1, bar + i);
    {   // haze over the far squares, where the floor meets the sky
        Canvas haze(640, 480, 0);
        for (int y = 300; y < 380; ++y)
            for (int x = 0; x < 640; ++x) haze.set(x, y, uint8_t(1 + (380 - y) / 10));
        tint(c, pal, haze, {40, 14, 44}, 0.09);
    }
    radial_light(c, pal, 320, 172, 300, 130, {50, 20, 60}, 0.35);   // a glow behind the title
    c.title_centred(172, "VZ", 22, g, 12);
    c.title_centred(318, "DEMO", 8, chrome, 10);
    caption(c, 392, {"a cartoon show in 256 colours", "free asset kit"}, 2, shade(kSky, 6));
}

void greets(Canvas& c, PaletteBuilder& pal) {
    backdrop(c, pal, {4, 0, 20}, {20, 10, 40}, 31);
    c.title_centred(70, "GREETINGS", 9, gold(pal), 12);
    caption(c, 140,
            {"to every crew that ever made", "a demo on a kitchen table,",
             "to the trackers, the pixel pushers", "and the coders of the night"},
            2, kWhite);
    Pose wave;
    wave.right_arm = 150;
    wave.right_elbow = 20;
    wave.mouth = Mouth::Grin;
    cast_shadow(c, pal, 110, 476, 80, 5);
    paint_figure(c, 110, 200, look_gux(), wave);
    cast_shadow(c, pal, 250, 476, 88, 5);
    paint_figure(c, 250, 220, look_dru(), wave);
    cast_shadow(c, pal, 390, 476, 76, 5);
    paint_figure(c, 390, 190, look_volem(), wave);
    cast_shadow(c, pal, 530, 476, 82, 5);
    paint_figure(c, 530, 205, look_zafe(), wave);
}

void traveller(Canvas& c, PaletteBuilder& pal) {
    backdrop(c, pal, {20, 36, 60}, {50, 58, 63}, 32);
    cloud(c, 100, 300, 50);
    cloud(c, 520, 360, 40);
    c.title_centred(70, "TARVEL", 11, gold(pal), 12);
    radial_light(c, pal, 320, 300, 190, 170, {63, 63, 50}, 0.4);   // the globe's halo
    // The globe.
    c.ball(320, 300, 110, 110, kBlue, 3, 3);
    c.ellipse(280, 260, 40, 30, shade(kGreen, 4));
    c.ellipse(360, 320, 30, 46, shade(kGreen, 4));
    c.ellipse(300, 370, 36, 16, shade(kGreen, 3));
    for (int i = -2; i <= 2; ++i) c.ring(320, 300, 110, 110 - std::abs(i) * 30, shade(kSky, 6), 1);
    // A little plane on a dotted route.
    for (int a = 0; a < 40; ++a) {
        double t = a / 40.0 * 3.0;
        c.ellipse(150 + int(t * 110), 200 - int(std::sin(t) * 60), 2, 2, kWhite);
    }
    c.shaded_polygon({{470, 150}, {540, 136}, {552, 142}, {540, 150}}, kGrey, 7, 5);
    c.shaded_polygon({{500, 146}, {520, 120}, {528, 122}, {516, 146}}, kRed, 6, 4);
    cast_shadow(c, pal, 320, 424, 120, 12);
    caption(c, 430, {"bon voyage, and send us a postcard!"}, 2, kWhite);
}

void dustbin(Canvas& c, PaletteBuilder& pal) {
    backdrop(c, pal, {6, 10, 6}, {20, 30, 16}, 33);
    bricks(c, 0, 160, 640, 280, kBrown, 8);
    const uint8_t ground = pal.ramp(8, {8, 8, 10}, {30, 28, 28});
    asphalt(c, 0, 440, 640, 40, ground, 8, 3);
    c.rect(0, 438, 640, 2, kInk);
    {   // grime rising from the ground up the wall
        Canvas grime(640, 480, 0);
        for (int y = 380; y < 438; ++y)
            for (int x = 0; x < 640; ++x) grime.set(x, y, uint8_t(1 + (y - 380) / 12));
        tint(c, pal, grime, {6, 8, 4}, 0.07);
    }
    radial_light(c, pal, 320, 160, 330, 300, {63, 58, 40}, 0.3);   // a lamp over the alley
    c.title_centred(70, "POUB HD", 10, gold(pal), 12);
    cast_shadow(c, pal, 340, 442, 110, 10);
    // A cheerful dustbin.
    c.shaded_polygon({{230, 220}, {410, 220}, {390, 440}, {250, 440}}, kSteel, 6, 3);
    for (int x = 260; x < 390; x += 26) c.rect(x, 236, 4, 190, shade(kSteel, 3));
    c.blob(320, 214, 104, 18, shade(kSteel, 5), kInk, 3);
    c.blob(320, 192, 20, 10, shade(kSteel, 4), kInk, 2);
    c.blob(290, 300, 16, 20, kWhite, kInk, 2);
    c.blob(350, 300, 16, 20, kWhite, kInk, 2);
    c.ellipse(294, 304, 6, 8, kInk);
    c.ellipse(354, 304, 6, 8, kInk);
    c.polygon({{280, 350}, {360, 350}, {320, 390}}, kInk);
    c.polygon({{288, 353}, {352, 353}, {320, 384}}, shade(kRed, 3));
    // Flies.
    Rng r(4);
    for (int i = 0; i < 6; ++i) {
        int x = r.range(180, 460), y = r.range(130, 200);
        c.ellipse(x, y, 3, 2, kInk);
        c.ellipse(x - 2, y - 3, 2, 2, shade(kSky, 6));
        c.ellipse(x + 2, y - 3, 2, 2, shade(kSky, 6));
    }
    caption(c, 452, {"clean code, dirty jokes"}, 2, kWhite);
}

void boss(Canvas& c, PaletteBuilder& pal) {
    backdrop(c, pal, {30, 0, 10}, {60, 24, 10}, 34);
    const uint8_t title = gold(pal);
    // Sunburst behind him.
    for (int i = 0; i < 24; i += 2) {
        double a0 = i * 3.14159265 / 12, a1 = (i + 1) * 3.14159265 / 12;
        c.polygon({{320, 330},
                   {320 + int(std::cos(a0) * 500), 330 + int(std::sin(a0) * 500)},
                   {320 + int(std::cos(a1) * 500), 330 + int(std::sin(a1) * 500)}},
                  shade(kOrange, 4));
    }
    radial_light(c, pal, 320, 330, 320, 260, {63, 60, 40}, 0.35);
    c.title_centred(70, "BOSS DRU", 10, title, 12);
    Canvas fig(240, 340, 0);
    Pose p;
    p.left_arm = 140;
    p.left_elbow = 30;
    p.right_arm = 140;
    p.right_elbow = 30;
    p.mouth = Mouth::Grin;
    paint_figure(fig, 120, 300, look_dru(), p);
    c.blit(fig, 200, 140);
    // The crown.
    c.shaded_polygon(
        {{284, 196}, {292, 164}, {306, 186}, {320, 154}, {334, 186}, {348, 164}, {356, 196}},
        kYellow, 7, 4);
    caption(c, 452, {"the boss of the bus stop"}, 2, kWhite);
}

void old_computer(Canvas& c, PaletteBuilder& pal) {
    backdrop(c, pal, {0, 10, 30}, {20, 30, 50}, 35);
    c.title_centred(70, "AMIGA GUX", 9, gold(pal), 12);
    // A beige home computer with a monitor and a floppy.
    uint8_t beige = pal.ramp(8, {34, 30, 22}, {58, 54, 44});
    c.rect(300, 160, 280, 200, kInk);
    c.rect(304, 164, 272, 192, beige + 5);
    c.rect(324, 180, 232, 150, kInk);
    uint8_t scr = pal.ramp(8, {10, 20, 50}, {40, 10, 30});
    c.vgradient(328, 184, 224, 142, scr, 8);
    c.title(360, 230, "HI!", 6, shade(kYellow, 3), 5);
    radial_light(c, pal, 440, 255, 220, 180, {40, 30, 63}, 0.25, 8, {324, 180, 232, 150});
    c.rect(280, 370, 320, 60, kInk);
    c.rect(284, 374, 312, 52, beige + 6);
    for (int k = 0; k < 15; ++k) c.rect(294 + k * 20, 384, 14, 10, beige + 3);
    for (int k = 0; k < 14; ++k) c.rect(300 + k * 20, 400, 14, 10, beige + 3);
    c.rect(540, 378, 40, 6, kInk);
    c.rect(200, 392, 50, 50, kInk);
    c.rect(204, 396, 42, 42, shade(kBlue, 3));
    c.rect(214, 396, 22, 14, shade(kGrey, 6));
    c.rect(212, 420, 26, 14, kWhite);
    Pose p;
    p.right_arm = 80;
    p.right_elbow = 40;
    p.mouth = Mouth::Grin;
    p.look = 3;
    cast_shadow(c, pal, 140, 476, 120, 5);
    paint_figure(c, 140, 300, look_gux(), p);
    caption(c, 452, {"still computing, still smiling"}, 2, kWhite);
}

void volem_portrait(Canvas& c, PaletteBuilder& pal) {
    backdrop(c, pal, {40, 10, 10}, {63, 40, 20}, 36);
    for (int r = 260; r > 0; r -= 40)
        c.ellipse(320, 330, r, r, r / 40 % 2 ? shade(kYellow, 5) : shade(kOrange, 5));
    radial_light(c, pal, 320, 330, 300, 300, {63, 63, 50}, 0.3);
    c.title_centred(70, "VOLEM", 12, gold(pal), 12);
    Pose p;
    p.right_arm = 150;
    p.right_elbow = 20;
    p.left_arm = 150;
    p.left_elbow = 20;
    p.mouth = Mouth::Grin;
    cast_shadow(c, pal, 320, 476, 128, 5);
    paint_figure(c, 320, 320, look_volem(), p);
    caption(c, 452, {"salut les copains !"}, 2, kWhite);
}

void resemblance(Canvas& c, PaletteBuilder& pal) {
    backdrop(c, pal, {2, 2, 10}, {16, 10, 30}, 37);
    c.title_centred(60, "RESSEMBLANCE", 7, gold(pal), 12);
    Pose p;
    cast_shadow(c, pal, 70, 476, 68, 5);
    paint_figure(c, 70, 170, look_gux(), p);
    cast_shadow(c, pal, 175, 476, 72, 5);
    paint_figure(c, 175, 180, look_dru(), p);
    cast_shadow(c, pal, 280, 476, 64, 5);
    paint_figure(c, 280, 160, look_volem(), p);
    cast_shadow(c, pal, 385, 476, 68, 5);
    paint_figure(c, 385, 170, look_zafe(), p);
    Pose shades = p;
    shades.eyes = Eyes::Shades;
    cast_shadow(c, pal, 490, 476, 68, 5);
    paint_figure(c, 490, 170, look_b(false), shades);
    cast_shadow(c, pal, 590, 476, 60, 5);
    paint_figure(c, 590, 150, look_chief(), p);
    caption(c, 110,
            {"toute ressemblance avec des", "personnes existantes ou ayant",
             "existe serait purement fortuite"},
            2, kWhite);
    c.title_centred(250, "- FIN -", 6, shade(kSky, 3), 5);
}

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

bool paint_titles(std::string_view name, Canvas& c, PaletteBuilder& pal) {
    if (name == "Logod.gif")
        logo(c, pal);
    else if (name == "greets.gif")
        greets(c, pal);
    else if (name == "tarvel~1.gif")
        traveller(c, pal);
    else if (name == "poubhd.gif")
        dustbin(c, pal);
    else if (name == "bosdru.gif")
        boss(c, pal);
    else if (name == "amigagux.gif")
        old_computer(c, pal);
    else if (name == "volem.gif")
        volem_portrait(c, pal);
    else if (name == "ressembl.gif")
        resemblance(c, pal);
    else
        return false;
    return true;
}

}   // namespace vzassets
