// SPDX-License-Identifier: MIT
// The characters drawn by the figure rig: complete, steady where the show swaps their frames,
// lit from one side however they turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asset_table.h"
#include "figure.h"
#include "pictures.h"

namespace {

Picture picture(const char* name) {
    const AssetPicture* a = find_asset_picture(name);
    if (!a) throw std::logic_error(std::string("no picture ") + name);
    return render_picture(*a);
}

int lowest_row(const Canvas& c) {
    for (int y = c.height() - 1; y >= 0; --y)
        for (int x = 0; x < c.width(); ++x)
            if (c.get(x, y) != CLEAR) return y;
    return -1;
}

}   // namespace

TEST(FigureRig, EveryCharacterHasEveryPartThePosesUse) {
    for (Character who :
         {Character::Gux, Character::Dru, Character::Volem, Character::Zafe, Character::B,
          Character::BCoat, Character::Chief, Character::Penguin, Character::PenguinSurgeon}) {
        SCOPED_TRACE(int(who));
        EXPECT_EQ(missing_parts(who), std::vector<std::string>());
    }
}

// Frames the show swaps at one place (a walk, a talk, a dance) stand on one ground line:
// a frame whose feet sat higher or lower would make the figure hop on every swap. A hop of
// the dance lifts the figure but leaves its shadow on the ground.
TEST(FigureRig, FramesSwappedAtOnePlaceShareTheirGroundLine) {
    const std::vector<std::vector<const char*>> sets = {
        {"GUX1.gif", "GUX2.gif", "GUX3.gif", "GUX4.gif", "GUX5.gif", "GUX6.gif", "GUX7.gif"},
        {"DRU1.gif", "DRU2.gif", "DRU3.gif", "DRU4.gif"},
        {"VOLEM1.gif", "VOLEM2.gif", "VOLEM3.gif", "VOLEM4.gif", "VOLEM5.gif"},
        {"ZAFE1.GIF", "ZAFE2.GIF", "ZAFE3.GIF", "ZAFE4.GIF", "ZAFE5.GIF", "ZAFE6.GIF"},
        {"B1.GIF", "B2.GIF", "B3.GIF", "B4.GIF", "B5.GIF", "B6.GIF"},
    };
    for (const auto& set : sets) {
        const int ground = lowest_row(picture(set[0]).canvas);
        EXPECT_GT(ground, 0) << set[0];
        for (const char* name : set) EXPECT_EQ(lowest_row(picture(name).canvas), ground) << name;
    }
}

// The spinning head is one head turned a quarter turn a frame while the light stays put: in
// every frame its lightest skin lies toward the upper left of the skin, and the skin is lighter
// on the upper left than on the lower right. Shading drawn once and turned with the sprite
// would put the light on another side in each frame.
TEST(FigureRig, TheSpinningHeadKeepsItsLight) {
    for (const char* name : {"TETEBA.GIF", "TETEBA2.GIF", "TETEBA3.GIF", "TETEBA4.GIF"}) {
        SCOPED_TRACE(name);
        const Canvas c = picture(name).canvas;
        struct Skin {
            int x, y, shade;
        };
        std::vector<Skin> skin;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x)
                if (c.get(x, y) / 8 == SKIN) skin.push_back({x, y, c.get(x, y) % 8});
        ASSERT_GT(skin.size(), 2000u) << "no face";
        double ax = 0, ay = 0;
        int light = 0;
        for (const Skin& s : skin) ax += s.x, ay += s.y, light = std::max(light, s.shade);
        ax /= double(skin.size()), ay /= double(skin.size());
        double lx = 0, ly = 0, ln = 0, upper_left = 0, un = 0, lower_right = 0, dn = 0;
        for (const Skin& s : skin) {
            if (s.shade == light) lx += s.x, ly += s.y, ln += 1;
            if (s.x < ax && s.y < ay) upper_left += s.shade, un += 1;
            if (s.x > ax && s.y > ay) lower_right += s.shade, dn += 1;
        }
        EXPECT_LT(lx / ln, ax - 5) << "the highlight is not on the left";
        EXPECT_LT(ly / ln, ay - 5) << "the highlight is not above";
        EXPECT_GT(upper_left / un, lower_right / dn + 0.3)
            << "the shading is not lit from the upper left";
    }
}
