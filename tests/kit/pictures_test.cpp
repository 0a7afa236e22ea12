// SPDX-License-Identifier: MIT
// The kit's pictures: what giflib reads back is what was drawn, in the form the show reads; and
// the pictures as a viewer sees them: no file names on screen, figures standing on their shadows,
// walks in opposite contact poses, scenes that use their colours.
#include "pictures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "asset_table.h"
#include "colour_map.h"
#include "embedded.h"
#include "figure.h"
#include "font.h"
#include "gif.h"

namespace {

struct MemReader {
    const std::vector<uint8_t>* data;
    size_t pos = 0;
};

int read_mem(GifFileType* gif, GifByteType* buf, int n) {
    auto* r = static_cast<MemReader*>(gif->UserData);
    int k = int(std::min<size_t>(n, r->data->size() - r->pos));
    std::memcpy(buf, r->data->data() + r->pos, k);
    r->pos += k;
    return k;
}

// What giflib makes of a file.
struct Slurped {
    bool ok = false;
    int width = 0, height = 0, colours = 0, images = 0, extensions = 0;
    bool interlaced = false, local_map = false;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> rgb;
};

Slurped slurp(const std::vector<uint8_t>& file) {
    Slurped s;
    MemReader r{&file};
    int err = 0;
    GifFileType* gif = DGifOpen(&r, read_mem, &err);
    if (!gif) return s;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        s.ok = true;
        s.images = gif->ImageCount;
        s.extensions = gif->ExtensionBlockCount;
        const SavedImage& im = gif->SavedImages[0];
        s.extensions += im.ExtensionBlockCount;
        s.width = im.ImageDesc.Width;
        s.height = im.ImageDesc.Height;
        s.interlaced = im.ImageDesc.Interlace;
        s.local_map = im.ImageDesc.ColorMap != nullptr;
        s.pixels.assign(im.RasterBits, im.RasterBits + size_t(s.width) * s.height);
        if (gif->SColorMap) {
            s.colours = gif->SColorMap->ColorCount;
            for (int i = 0; i < s.colours; ++i) {
                const GifColorType& c = gif->SColorMap->Colors[i];
                s.rgb.insert(s.rgb.end(), {c.Red, c.Green, c.Blue});
            }
        }
    }
    DGifCloseFile(gif, &err);
    return s;
}

// Whether `s` is written anywhere in the picture in the kit's 5x7 letters at `scale`: every dot
// of every glyph one colour, and that colour on none of the blank cells inside the glyphs.
bool shows_text(const Canvas& c, const std::string& s, int scale) {
    const int tw = Canvas::text_width(s, scale), th = GLYPH_HEIGHT * scale;
    for (int y = 0; y + th <= c.height(); ++y)
        for (int x = 0; x + tw <= c.width(); ++x) {
            int colour = -1;
            bool match = true;
            for (size_t i = 0; i < s.size() && match; ++i)
                for (int r = 0; r < GLYPH_HEIGHT && match; ++r)
                    for (int col = 0; col < GLYPH_WIDTH && match; ++col) {
                        const int px = x + (int(i) * GLYPH_ADVANCE + col) * scale,
                                  py = y + r * scale;
                        const int v = c.get(px, py);
                        if (glyph_dot(s[i], col, r)) {
                            if (colour < 0) colour = v;
                            match = v == colour;
                        } else {
                            match = colour < 0 || v != colour;
                        }
                    }
            if (match) return true;
        }
    return false;
}

std::vector<std::string> spellings(const std::string& name) {
    std::string up = name, low = name;
    for (char& ch : up) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : low) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return {name, up, low};
}

class KitPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pictures_ = new std::vector<Picture>(render_all_pictures()); }
    static void TearDownTestSuite() {
        delete pictures_;
        pictures_ = nullptr;
    }
    static const Picture& get(const std::string& name) {
        for (const auto& p : *pictures_)
            if (name == p.asset->name) return p;
        ADD_FAILURE() << "no picture " << name;
        return pictures_->front();
    }
    static std::vector<Picture>* pictures_;
};
std::vector<Picture>* KitPictures::pictures_ = nullptr;

TEST_F(KitPictures, GiflibReadsBackExactlyWhatWasDrawn) {
    for (const Picture& p : *pictures_) {
        SCOPED_TRACE(p.asset->name);
        const auto file =
            encode_gif(p.canvas.width(), p.canvas.height(), p.canvas.pixels(), p.palette);
        Slurped s = slurp(file);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.images, 1);
        EXPECT_EQ(s.extensions, 0);
        EXPECT_FALSE(s.interlaced);
        EXPECT_FALSE(s.local_map);
        EXPECT_EQ(s.width, p.asset->width);
        EXPECT_EQ(s.height, p.asset->height);
        ASSERT_EQ(s.colours, 256);
        EXPECT_TRUE(s.pixels == p.canvas.pixels());
        EXPECT_TRUE(std::equal(s.rgb.begin(), s.rgb.end(), p.palette.begin()));
    }
}

TEST_F(KitPictures, FilesHaveTheLayoutTheShowDecoderExpects) {
    for (const Picture& p : *pictures_) {
        SCOPED_TRACE(p.asset->name);
        const auto f =
            encode_gif(p.canvas.width(), p.canvas.height(), p.canvas.pixels(), p.palette);
        ASSERT_GT(f.size(), 792u);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF87a");
        EXPECT_EQ(f[10], 0xF7);
        EXPECT_EQ(f[781], 0x2C);
        EXPECT_EQ(f[786] | (f[787] << 8), p.asset->width);
        EXPECT_EQ(f[788] | (f[789] << 8), p.asset->height);
        EXPECT_EQ(f[790], 0x00);
        EXPECT_EQ(f[791], 8);
        EXPECT_EQ(f.back(), 0x3B);
        DecodedGif d;
        ASSERT_TRUE(decode_gif(f, d));
        EXPECT_TRUE(d.pixels == p.canvas.pixels());
    }
}

TEST_F(KitPictures, SpritesKeepToTheSharedColoursAndHaveTransparentSurroundings) {
    const Palette shared = shared_palette();
    for (const Picture& p : *pictures_) {
        SCOPED_TRACE(p.asset->name);
        EXPECT_TRUE(
            std::equal(shared.begin(), shared.begin() + 3 * FIRST_OWN_COLOUR, p.palette.begin()))
            << "the shared range differs";
        for (uint8_t v : p.palette) EXPECT_EQ(v % 4, 0) << "colour values are multiples of 4";
        if (p.asset->kind != PictureKind::Sprite) continue;
        size_t clear = 0, own = 0;
        for (uint8_t c : p.canvas.pixels()) {
            clear += c == CLEAR;
            own += c >= FIRST_OWN_COLOUR;
        }
        EXPECT_EQ(own, 0u) << "a sprite uses a background's own colours";
        EXPECT_GT(clear, 0u) << "no transparent pixel";
        EXPECT_LT(clear, p.canvas.pixels().size()) << "nothing drawn";
    }
}

// Colour 0 is the see-through colour: inside a figure it would let the background show
// through as specks. Enclosed transparent areas are fine where they are real gaps (between an
// arm and the body, a window of the car), but no enclosed patch may be a speck.
TEST_F(KitPictures, NoTransparentSpecksInsideFigures) {
    const std::set<std::string> see_through = {"Voituref.gif", "BUS.gif", "BARREAUX.GIF"};
    for (const Picture& p : *pictures_) {
        if (p.asset->kind != PictureKind::Sprite) continue;
        SCOPED_TRACE(p.asset->name);
        const int w = p.canvas.width(), h = p.canvas.height();
        const auto& px = p.canvas.pixels();
        std::vector<int> component(px.size(), -1);
        std::vector<size_t> sizes;
        std::vector<bool> touches_border;
        for (size_t start = 0; start < px.size(); ++start) {
            if (px[start] != CLEAR || component[start] >= 0) continue;
            const int id = int(sizes.size());
            sizes.push_back(0);
            touches_border.push_back(false);
            std::vector<size_t> todo = {start};
            component[start] = id;
            while (!todo.empty()) {
                size_t i = todo.back();
                todo.pop_back();
                ++sizes[id];
                int x = int(i % w), y = int(i / w);
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) touches_border[id] = true;
                const long nb[4] = {x > 0 ? long(i) - 1 : -1, x + 1 < w ? long(i) + 1 : -1,
                                    y > 0 ? long(i) - w : -1, y + 1 < h ? long(i) + w : -1};
                for (long n : nb)
                    if (n >= 0 && px[n] == CLEAR && component[n] < 0) {
                        component[n] = id;
                        todo.push_back(size_t(n));
                    }
            }
        }
        size_t enclosed = 0;
        for (size_t id = 0; id < sizes.size(); ++id) {
            if (touches_border[id]) continue;
            enclosed += sizes[id];
            EXPECT_GE(sizes[id], 40u)
                << "a speck of " << sizes[id] << " transparent pixels inside the figure";
        }
        if (see_through.count(p.asset->name)) {
            EXPECT_GT(enclosed, 5000u) << "its windows should be see-through";
        }
    }
}

TEST_F(KitPictures, FullScreenPicturesAreCompletelyPainted) {
    for (const Picture& p : *pictures_) {
        if (p.asset->kind != PictureKind::FullScreen) continue;
        SCOPED_TRACE(p.asset->name);
        std::set<uint8_t> used(p.canvas.pixels().begin(), p.canvas.pixels().end());
        EXPECT_GE(used.size(), 16u) << "a full-screen picture with hardly any colours";
    }
}

// Frames an actor cycles through must differ, or the animation shows nothing.
TEST_F(KitPictures, AnimationFramesDiffer) {
    const std::vector<std::vector<const char*>> cycles = {
        {"GUX1.gif", "GUX2.gif"},
        {"GUX6.gif", "GUX7.gif"},
        {"DRU1.gif", "DRU2.gif"},
        {"VOLEM2.gif", "VOLEM3.gif"},
        {"VOLEM4.gif", "VOLEM5.gif"},
        {"OI1.gif", "OI2.gif"},
        {"VISEUR1.GIF", "VISEUR2.GIF"},
        {"CROTTE.GIF", "CROTTE2.GIF"},
        {"ZAFE3.GIF", "ZAFE4.GIF", "ZAFE5.GIF", "ZAFE6.GIF"},
        {"B3.GIF", "B4.GIF", "B5.GIF", "B6.GIF"},
        {"B4C.GIF", "B5C.GIF", "B6C.GIF"},
        {"TETEBA.GIF", "TETEBA2.GIF", "TETEBA3.GIF", "TETEBA4.GIF"},
        {"CT1.gif", "CT2.gif", "CT3.gif"},
        {"Ping1.gif", "Ping2.gif"},
        {"TBLPIN1.gif", "TBLPIN2.gif"},
        {"Tete111.gif", "Tete222.gif"},
    };
    for (const auto& cycle : cycles)
        for (size_t i = 0; i < cycle.size(); ++i)
            for (size_t j = i + 1; j < cycle.size(); ++j) {
                const Picture& a = get(cycle[i]);
                const Picture& b = get(cycle[j]);
                if (a.canvas.width() != b.canvas.width() || a.canvas.height() != b.canvas.height())
                    continue;
                size_t diff = 0;
                for (size_t k = 0; k < a.canvas.pixels().size(); ++k)
                    diff += a.canvas.pixels()[k] != b.canvas.pixels()[k];
                EXPECT_GT(diff, 40u) << cycle[i] << " and " << cycle[j] << " look the same";
            }
}

// The show puts every picture on screen as it is: a file name drawn into one would show in every
// frame (and flicker between frame names on a walk).
TEST_F(KitPictures, NoPictureTheShowLoadsCarriesItsOwnName) {
    for (const Picture& p : *pictures_) {
        SCOPED_TRACE(p.asset->name);
        for (const std::string& s : spellings(p.asset->name))
            for (int scale : {1, 2})
                EXPECT_FALSE(shows_text(p.canvas, s, scale)) << "\"" << s << "\" on screen";
    }
}

// The search above would find a label if one were drawn, on a busy picture and on a sprite.
TEST_F(KitPictures, TheNameSearchFindsANameWrittenIntoAPicture) {
    for (const char* name : {"Busdeco.gif", "GUX6.gif", "SOUCOUPE.GIF"}) {
        SCOPED_TRACE(name);
        Canvas c = get(name).canvas;
        EXPECT_FALSE(shows_text(c, name, 1));
        const int w = Canvas::text_width(name);
        c.text(std::max(0, c.width() - w - 2), c.height() - GLYPH_HEIGHT - 2, name, WHITE);
        EXPECT_TRUE(shows_text(c, name, 1));
    }
}

// A figure standing on the ground casts a shadow there: the rows under its feet hold the
// shadow's cool dark tones, reaching out beside the soles.
TEST_F(KitPictures, StandingFiguresStandOnTheirShadows) {
    const std::set<uint8_t> shadow = {shade(NAVY, 0), shade(NAVY, 1), shade(NAVY, 2)};
    const char* standing[] = {"GUX1.gif",    "GUX3.gif",   "GUX6.gif",   "GUX7.gif",   "DRU1.gif",
                              "DRU4.gif",    "VOLEM1.gif", "VOLEM3.gif", "VOLEM4.gif", "VOLEM5.gif",
                              "ZAFE1.GIF",   "ZAFE4.GIF",  "B1.GIF",     "B2.GIF",     "B5.GIF",
                              "Volempt.gif", "Drupt.gif",  "Zafept.gif", "TBLPIN1.gif"};
    for (const char* name : standing) {
        SCOPED_TRACE(name);
        const Canvas& c = get(name).canvas;
        int bottom = -1;
        for (int y = c.height() - 1; y >= 0 && bottom < 0; --y)
            for (int x = 0; x < c.width(); ++x)
                if (c.get(x, y) != CLEAR) bottom = y;
        ASSERT_GE(bottom, 0);
        int in_shadow = 0, left = c.width(), right = -1;
        for (int y = bottom - 4; y <= bottom; ++y)
            for (int x = 0; x < c.width(); ++x)
                if (shadow.count(c.get(x, y)))
                    ++in_shadow, left = std::min(left, x), right = std::max(right, x);
        EXPECT_GT(in_shadow, 60) << "no shadow under the feet";
        // The shadow is wider than a pair of shoes drawn close together: about the figure's width.
        EXPECT_GT(right - left, c.width() / 4);
    }
}

// The two frames the show alternates for a walk are opposite contact poses: what one leg and
// arm do in one frame, the other does in the next, and the body sits at another height.
TEST(FigureRig, WalkFramesAreOppositeContactPosesWithABob) {
    for (int facing : {-1, 1}) {
        const Pose a = walk_pose(facing, 0), b = walk_pose(facing, 1);
        EXPECT_EQ(a.facing, facing);
        EXPECT_EQ(a.left_hip, b.right_hip);
        EXPECT_EQ(a.right_hip, b.left_hip);
        EXPECT_EQ(a.left_knee, b.right_knee);
        EXPECT_EQ(a.left_arm, b.right_arm);
        EXPECT_LT(a.left_hip * a.right_hip, 0) << "one leg forward, one back";
        EXPECT_LT(a.left_hip * a.left_arm, 0) << "each arm swings against its leg";
        EXPECT_NE(a.bob, b.bob);
    }
}

// Full-screen scenes use their palette: shading bands and textures need colours.
TEST_F(KitPictures, FullScreenScenesUseAtLeast96Colours) {
    for (const Picture& p : *pictures_) {
        if (p.asset->kind != PictureKind::FullScreen) continue;
        SCOPED_TRACE(p.asset->name);
        std::set<uint8_t> used(p.canvas.pixels().begin(), p.canvas.pixels().end());
        EXPECT_GE(used.size(), 96u);
    }
}

// Every scene is vector art, anti-aliased: a strong edge (a luminance step of 96 or more
// between two pixels one apart) mostly has a pixel of an in-between shade; and their own
// colours are spent on what can be told apart, not on near-invisible tints of one another.
TEST_F(KitPictures, VectorScenesHaveSoftEdgesAndNoNearTwinColours) {
    for (const Picture& p : *pictures_) {
        if (p.asset->kind != PictureKind::FullScreen) continue;
        SCOPED_TRACE(p.asset->name);
        EXPECT_FALSE(embedded_file(vector_source(p.asset->name)).empty())
            << "a full-screen picture without its vector source";
        EXPECT_GE(
            soft_edge_share(p.canvas.pixels(), p.canvas.width(), p.canvas.height(), p.palette),
            0.30);
        EXPECT_LE(near_duplicate_share(p.canvas.pixels(), p.palette), 0.05);
    }
}

// A picture's own range is 128 entries; a ramp that does not fit would hand out index 0 (the
// sprites' transparent colour) or wrap around, so it is refused. Tints fill the range only up
// to the limit they are given and fall back to the nearest colour after it.
TEST(PaletteBuilder, RefusesARampThatDoesNotFitAndTintsKeepTheirLimit) {
    PaletteBuilder pal;
    EXPECT_EQ(pal.ramp(100, {0, 0, 0}, {63, 63, 63}), 128);
    EXPECT_EQ(pal.find_or_add({63, 0, 0}, 230), 228);
    EXPECT_EQ(pal.find_or_add({63, 0, 0}, 230), 228) << "an exact match is reused";
    EXPECT_EQ(pal.find_or_add({0, 63, 0}, 230), 229);
    const uint8_t near = pal.find_or_add({0, 0, 62}, 230);
    EXPECT_LT(near, 230) << "past its limit a tint takes an existing colour";
    EXPECT_EQ(pal.ramp(26, {0, 0, 0}, {1, 1, 1}), 230);
    EXPECT_THROW(pal.ramp(1, {0, 0, 0}, {1, 1, 1}), std::logic_error);
    EXPECT_THROW(pal.ramp3(3, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}), std::logic_error);
}

// Contour smoothing on a full-screen picture touches only the corners of ink staircases, and
// gives them a colour between the ink and what lies beside them; straight edges stay as drawn.
TEST(Contours, AntialiasingBlendsOnlyTheCornersOfInkStaircases) {
    PaletteBuilder pal;
    const uint8_t bg = pal.colour({60, 50, 20});
    Canvas c(64, 64, bg);
    c.ellipse(32, 32, 20, 20, INK);
    c.rect(2, 2, 12, 4, INK);   // a bar: straight edges, only its four corners are corners
    const Canvas before = c;
    antialias_ink(c, pal);
    int changed = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (c.get(x, y) == before.get(x, y)) continue;
            ++changed;
            ASSERT_EQ(before.get(x, y), INK) << x << "," << y;
            const Palette& p = pal.palette();
            const int v = c.get(x, y);
            EXPECT_GT(p[v * 3], p[INK * 3]);
            EXPECT_LT(p[v * 3], p[bg * 3]);
        }
    EXPECT_GT(changed, 8) << "the circle's steps are smoothed";
    for (int x = 3; x < 13; ++x) EXPECT_EQ(c.get(x, 2), INK) << "a straight edge stays ink";
    EXPECT_NE(c.get(2, 2), INK) << "the bar's corner is softened";
}

TEST(AssetTable, NamesAreUniqueWithoutRegardToCaseAndSizesPlausible) {
    std::set<std::string> seen;
    for (size_t i = 0; i < ASSET_PICTURE_COUNT; ++i) {
        const AssetPicture& a = ASSET_PICTURES[i];
        std::string low = a.name;
        for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.insert(low).second) << a.name << " twice";
        if (a.kind == PictureKind::FullScreen) {
            EXPECT_EQ(a.width, 640) << a.name;
            EXPECT_EQ(a.height, 480) << a.name;
        }
        EXPECT_EQ(find_asset_picture(a.name), &a);
    }
    EXPECT_EQ(find_asset_picture("nothing.gif"), nullptr);
}

// The encoder on pictures chosen to stress it: long runs, no repetition (the table fills and
// must be cleared many times), tiny and odd sizes.
TEST(GifEncoder, RoundTripsThroughGiflibAndTheShowDecoder) {
    struct Case {
        const char* what;
        int w, h;
        uint8_t (*pixel)(int x, int y);
    };
    const Case cases[] = {
        {"one colour", 640, 480, [](int, int) -> uint8_t { return 7; }},
        {"noise", 640, 480,
         [](int x, int y) -> uint8_t {
             return uint8_t((x * 7919 + y * 104729) ^ (x * y * 31) ^ (y >> 1));
         }},
        {"gradient", 300, 200, [](int x, int y) -> uint8_t { return uint8_t((x + y) / 2); }},
        {"single pixel", 1, 1, [](int, int) -> uint8_t { return 255; }},
        {"one column", 1, 333, [](int, int y) -> uint8_t { return uint8_t(y % 5); }},
        {"one row", 777, 1, [](int x, int) -> uint8_t { return uint8_t(x % 256); }},
    };
    Palette pal{};
    for (int i = 0; i < 768; ++i) pal[i] = uint8_t((i * 4) % 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> px(size_t(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) px[size_t(y) * c.w + x] = c.pixel(x, y);
        const auto file = encode_gif(c.w, c.h, px, pal);
        Slurped s = slurp(file);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        EXPECT_TRUE(s.pixels == px);
        DecodedGif d;
        ASSERT_TRUE(decode_gif(file, d));
        EXPECT_TRUE(d.pixels == px);
    }
}

TEST(GifEncoder, CompressesRepetitivePictures) {
    std::vector<uint8_t> px(640 * 480, 3);
    for (size_t i = 0; i < px.size(); i += 640) px[i] = 9;
    const auto file = encode_gif(640, 480, px, Palette{});
    EXPECT_LT(file.size(), 12000u) << "no dictionary compression";
}

}   // namespace
