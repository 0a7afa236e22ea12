// SPDX-License-Identifier: MIT
// Vector art to the show's palettes: librsvg renders what the SVG says, the same bytes every
// time; sprites keep a hard outer edge in the shared colours; a full-screen picture's own
// colours go to its areas, gradients and edges, never to near-twins of one another.
#include "colour_map.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "embedded.h"
#include "svg_render.h"

namespace {

std::string svg(int w, int h, const std::string& body) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" +
           std::to_string(h) + "' viewBox='0 0 " + std::to_string(w) + " " + std::to_string(h) +
           "'>" + body + "</svg>";
}

// A scene with a flat wall, a sky gradient above it and a round lamp with an anti-aliased edge.
const std::string SCENE =
    svg(160, 120,
        "<defs><linearGradient id='sky' x1='0' y1='0' x2='0' y2='1'>"
        "<stop offset='0' stop-color='#102050'/><stop offset='1' stop-color='#e08040'/>"
        "</linearGradient></defs>"
        "<rect width='160' height='60' fill='url(#sky)'/>"
        "<rect y='60' width='160' height='60' fill='#6a4a30'/>"
        "<circle cx='80' cy='90' r='17.3' fill='#fff0c0'/>");

TEST(SvgRender, DrawsAntialiasedShapesInStraightAlphaTheSameEveryTime) {
    const std::string doc =
        svg(20, 10, "<rect x='2.5' y='0' width='10' height='10' fill='#ff0000'/>");
    const RgbaImage a = render_svg(doc, 20, 10), b = render_svg(doc, 20, 10);
    ASSERT_EQ(a.width, 20);
    ASSERT_EQ(a.height, 10);
    EXPECT_EQ(a.rgba, b.rgba);
    struct Case {
        int x, alpha_lo, alpha_hi;
    };
    for (const Case c : {Case{0, 0, 0}, Case{2, 120, 136}, Case{5, 255, 255}, Case{12, 120, 136},
                         Case{15, 0, 0}}) {
        SCOPED_TRACE(c.x);
        const uint8_t* p = a.at(c.x, 5);
        EXPECT_GE(p[3], c.alpha_lo);
        EXPECT_LE(p[3], c.alpha_hi);
        if (p[3]) {
            EXPECT_EQ(p[0], 255) << "a half-covered pixel keeps the shape's colour";
            EXPECT_EQ(p[1] + p[2], 0);
        }
    }
    // Scaled: the viewBox fills whatever size is asked for.
    const RgbaImage big = render_svg(doc, 40, 20);
    EXPECT_EQ(big.at(10, 10)[3], 255);
    EXPECT_EQ(big.at(30, 10)[3], 0);
    EXPECT_THROW(render_svg("<svg", 4, 4), std::runtime_error);
}

TEST(OkLab, ConvertsAndConvertsBack) {
    const OkLab white = oklab(255, 255, 255), black = oklab(0, 0, 0);
    EXPECT_NEAR(white.l, 1.0, 1e-3);
    EXPECT_NEAR(white.a, 0.0, 1e-3);
    EXPECT_NEAR(black.l, 0.0, 1e-6);
    for (const auto& c :
         {std::array<int, 3>{255, 0, 0}, {12, 200, 90}, {164, 116, 124}, {3, 4, 5}}) {
        int back[3];
        srgb_of(oklab(c[0], c[1], c[2]), back);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[k], c[k], 1) << c[0] << "," << c[1] << "," << c[2];
    }
    // Perceptual: a dark blue is nearer to black than a dark yellow of the same RGB distance.
    EXPECT_LT(oklab_distance2(oklab(0, 0, 60), black), oklab_distance2(oklab(60, 60, 0), black));
}

TEST(SpriteMapping, UsesSharedColoursWithAHardEdgeOverClear) {
    const std::string doc =
        svg(40, 40,
            "<circle cx='20' cy='20' r='14.5' fill='#c03020' stroke='#101018' stroke-width='2'/>");
    const RgbaImage img = render_svg(doc, 40, 40);
    const std::vector<uint8_t> px = map_sprite(img);
    const Palette shared = shared_palette();
    int partial = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        const int a = img.rgba[i * 4 + 3];
        partial += a > 0 && a < 255;
        if (a < 128) {
            EXPECT_EQ(px[i], CLEAR);
            continue;
        }
        ASSERT_GE(px[i], 1);
        ASSERT_LT(px[i], FIRST_OWN_COLOUR);
        // Even where the stroke only half covers a pixel, its colour is the ink's, not a blend
        // toward whatever the picture was drawn over.
        const uint8_t* p = img.rgba.data() + i * 4;
        if (a < 255 && img.at(int(i % 40), int(i / 40))[0] < 40) {
            const int lum = shared[px[i] * 3] + shared[px[i] * 3 + 1] + shared[px[i] * 3 + 2];
            EXPECT_LT(lum, 3 * 48) << "edge of the ink " << int(p[0]);
        }
    }
    EXPECT_GT(partial, 40) << "the circle's edge is anti-aliased before the mapping";
    EXPECT_EQ(px[20 * 40 + 20], nearest_colour(shared, 1, 127, oklab(0xc0, 0x30, 0x20)));
}

TEST(SceneMapping, OwnColoursGoToAreasGradientsAndEdgesWithoutTwins) {
    const RgbaImage img = render_svg(SCENE, 160, 120);
    const MappedPicture m = map_scene(img);
    const Palette shared = shared_palette();
    ASSERT_EQ(m.pixels.size(), size_t(160 * 120));
    EXPECT_TRUE(std::equal(shared.begin(), shared.begin() + 384, m.palette.begin()));
    for (uint8_t v : m.palette) EXPECT_EQ(v % 4, 0);
    EXPECT_EQ(near_duplicate_share(m.pixels, m.palette), 0.0);
    // The flat wall is one colour, exactly its own: no dither pattern on a flat area.
    std::set<uint8_t> wall;
    for (int y = 62; y < 70; ++y)
        for (int x = 0; x < 40; ++x) wall.insert(m.pixels[size_t(y) * 160 + x]);
    ASSERT_EQ(wall.size(), 1u);
    const int w = *wall.begin();
    EXPECT_NEAR(m.palette[w * 3], 0x6a, 4);
    EXPECT_NEAR(m.palette[w * 3 + 1], 0x4a, 4);
    // The sky's rows do not fall into a few wide bands.
    std::set<uint8_t> sky;
    for (int y = 0; y < 60; ++y) sky.insert(m.pixels[size_t(y) * 160 + 80]);
    EXPECT_GE(sky.size(), 8u);
    // The lamp's edge has in-between colours, and the measure says so.
    EXPECT_GT(soft_edge_share(m.pixels, 160, 120, m.palette), 0.3);
    // The same picture, the same bytes.
    const MappedPicture again = map_scene(render_svg(SCENE, 160, 120));
    EXPECT_EQ(again.pixels, m.pixels);
    EXPECT_EQ(again.palette, m.palette);
}

// Ordered dither where a smooth gradient falls between two entries, and nowhere else: not on a
// flat area that has its entry, not across an edge.
TEST(SceneMapping, DithersSmoothGradientsOnly) {
    Palette pal{};
    for (int i = 0; i < 256; ++i) pal[i * 3] = 252;   // red: far from everything drawn
    auto grey = [&](int i, int v) { pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = uint8_t(v); };
    grey(1, 0), grey(2, 64), grey(3, 128);
    RgbaImage img{96, 24, std::vector<uint8_t>(96 * 24 * 4, 255)};
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 96; ++x) {
            int v = 0;
            if (y < 8)
                v = x * 128 / 95;   // a gradient, black to mid grey
            else if (y < 16)
                v = 64;   // flat, exactly entry 2
            else
                v = x < 48 ? 0 : 128;   // a hard edge
            uint8_t* p = img.at(x, y);
            p[0] = p[1] = p[2] = uint8_t(v);
        }
    const std::vector<uint8_t> px = map_pixels(img, pal, true);
    auto at = [&](int x, int y) { return int(px[size_t(y) * 96 + x]); };
    // Along the gradient, the mean of each 4x4 block follows the drawn value, as the eye mixes
    // the dots.
    for (int x = 4; x + 4 <= 92; x += 4) {
        double sum = 0, want = 0;
        for (int y = 0; y < 4; ++y)
            for (int dx = 0; dx < 4; ++dx)
                sum += pal[at(x + dx, y) * 3 + 1], want += (x + dx) * 128 / 95;
        EXPECT_NEAR(sum / 16, want / 16, 8) << "at column " << x;
    }
    std::set<int> mixed;
    for (int x = 0; x < 96; ++x) mixed.insert(at(x, 4));
    EXPECT_EQ(mixed, (std::set<int>{1, 2, 3}));
    for (int x = 0; x < 96; ++x) {
        EXPECT_EQ(at(x, 12), 2) << "flat";
        EXPECT_EQ(at(x, 20), x < 48 ? 1 : 3) << "edge";
    }
    // Where a figure lies over the picture (its mask), no dither at all: the gradient's rows
    // under the mask come out in plain bands, the rest as before.
    std::vector<uint8_t> figure(96 * 24, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 96; ++x) figure[size_t(y) * 96 + x] = 255;
    const std::vector<uint8_t> masked = map_pixels(img, pal, true, &figure);
    for (int x = 0; x < 96; ++x) {
        EXPECT_EQ(masked[size_t(2) * 96 + x], map_pixels(img, pal, false)[size_t(2) * 96 + x]);
        EXPECT_EQ(masked[size_t(5) * 96 + x], px[size_t(5) * 96 + x]);
    }
    const std::vector<uint8_t> plain = map_pixels(img, pal, false);
    int runs = 1;
    for (int x = 1; x < 96; ++x) runs += plain[4 * 96 + x] != plain[4 * 96 + x - 1];
    EXPECT_EQ(runs, 3) << "without dither, three bands";
}

// The measures on fixtures whose answer is known.
TEST(PictureMeasures, CountSoftEdgesAndNearTwins) {
    Palette pal{};
    auto set = [&](int i, int v) { pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = uint8_t(v); };
    set(1, 0), set(2, 128), set(3, 252), set(5, 200);
    pal[4 * 3] = 248, pal[4 * 3 + 1] = 252, pal[4 * 3 + 2] = 252;   // 4 from colour 3
    // Rows: hard edge; soft edge (one middle pixel); a faint step below 96.
    const std::vector<uint8_t> hard = {1, 1, 1, 3, 3, 3}, soft = {1, 1, 2, 3, 3, 3},
                               faint = {5, 5, 5, 3, 3, 3};
    EXPECT_EQ(soft_edge_share(hard, 6, 1, pal), 0.0);
    EXPECT_NEAR(soft_edge_share(soft, 6, 1, pal), 1.0 / 3.0, 1e-9);   // 3 strong pairs, 1 soft
    EXPECT_EQ(soft_edge_share(faint, 6, 1, pal), 1.0) << "no strong edge at all";
    EXPECT_EQ(near_duplicate_share(soft, pal), 0.0);
    EXPECT_NEAR(near_duplicate_share({1, 3, 4}, pal), 2.0 / 3.0, 1e-9);
}

// Every built-in vector source is one librsvg reads.
TEST(EmbeddedArt, EverySourceRenders) {
    EXPECT_TRUE(embedded_file("scenes/no such picture.svg").empty());
    for (const std::string_view path : embedded_files("")) {
        SCOPED_TRACE(std::string(path));
        EXPECT_NO_THROW(render_svg(embedded_file(path), 64, 48));
    }
}

}   // namespace
