// SPDX-License-Identifier: MIT
// Damaged and odd-sized pictures through the decoder and the loaders: every
// prefix of a picture, random byte flips, pictures larger and smaller than
// the block they are loaded into. No write may leave the destination.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tests/faults/fault_support.h"
#include "tests/support/show_fixture.h"

namespace {

using rel::GuardedBlock;
using rel::KitPicture;

struct KindCase {
    const char* name;
    bool full_screen;
    // Prefixes tried: every length up to `every_up_to`, then every `stride`,
    // on one picture of each size and at most `pictures` of them.
    size_t every_up_to;
    size_t stride;
    size_t pictures;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

std::vector<KitPicture> pictures_of(bool full_screen) {
    std::vector<KitPicture> out;
    for (KitPicture& k : rel::kit_pictures())
        if (k.full_screen == full_screen) out.push_back(std::move(k));
    return out;
}

// True when `got` is the start of `whole` followed by untouched fill bytes.
bool is_prefix_then_fill(const std::vector<uint8_t>& got, const std::vector<uint8_t>& whole,
                         uint8_t fill, size_t* mismatch) {
    size_t i = 0;
    while (i < got.size() && got[i] == whole[i]) ++i;
    for (size_t j = i; j < got.size(); ++j)
        if (got[j] != fill) {
            *mismatch = j;
            return false;
        }
    return true;
}

class PictureKind : public ::testing::TestWithParam<KindCase> {};

// One picture of each size the show loads pictures at.
std::vector<KitPicture> one_of_each_size(std::vector<KitPicture> all, size_t at_most) {
    std::vector<KitPicture> out;
    for (KitPicture& k : all) {
        const bool seen = std::any_of(out.begin(), out.end(), [&](const KitPicture& o) {
            return o.width == k.width && o.height == k.height;
        });
        if (!seen && out.size() < at_most) out.push_back(std::move(k));
    }
    return out;
}

TEST_P(PictureKind, EveryPrefixDecodesThePictureSoFarAndNothingElse) {
    const KindCase& c = GetParam();
    auto pictures = one_of_each_size(pictures_of(c.full_screen), c.pictures);
    ASSERT_FALSE(pictures.empty()) << "no pictures in " << kit_dir();
    constexpr uint8_t FILL = 0xC3;
    for (const KitPicture& k : pictures) {
        SCOPED_TRACE(k.name);
        const rel::GuardedDecode whole = rel::guarded_decode(k.bytes, k.load_bytes, FILL);
        ASSERT_EQ(whole.result, 1);
        ASSERT_TRUE(whole.guards);
        for (size_t len = 0; len <= k.bytes.size(); len += len < c.every_up_to ? 1 : c.stride) {
            const rel::GuardedDecode cut =
                rel::guarded_decode(k.bytes.substr(0, len), k.load_bytes, FILL);
            ASSERT_TRUE(cut.guards) << "prefix " << len;
            if (len < 792) {
                // Ends inside the header: nothing taken.
                ASSERT_EQ(cut.result, 0) << "prefix " << len;
                ASSERT_EQ(cut.width, -1) << "prefix " << len;
            } else {
                ASSERT_EQ(cut.width, k.width) << "prefix " << len;
                ASSERT_EQ(cut.height, k.height) << "prefix " << len;
            }
            size_t at = 0;
            ASSERT_TRUE(is_prefix_then_fill(cut.pixels, whole.pixels, FILL, &at))
                << "prefix " << len << " wrote a stray byte at " << at;
        }
    }
}

TEST_P(PictureKind, RandomByteFlipsStayInsideTheDestination) {
    const KindCase& c = GetParam();
    const auto pictures = pictures_of(c.full_screen);
    ASSERT_FALSE(pictures.empty());
    for (const KitPicture& k : pictures) {
        SCOPED_TRACE(k.name);
        const uint32_t base = uint32_t(std::hash<std::string>{}(k.name));
        for (int variant = 0; variant < 48; ++variant) {
            const std::string damaged = rel::flip_bytes(k.bytes, 1 + variant % 8, base + variant);
            const rel::GuardedDecode g = rel::guarded_decode(damaged, k.load_bytes);
            ASSERT_TRUE(g.guards) << "variant " << variant;
            ASSERT_TRUE(g.result == 0 || g.result == 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kit, PictureKind,
                         ::testing::Values(KindCase{"full_screen", true, 1100, 173, 1},
                                           KindCase{"sprite", false, 4096, 1, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// The GIF header alone, with every minimum code size byte.
TEST(PictureHeader, MinimumCodeSizeOutsideTwoToNineIsRefused) {
    const std::string good = rel::encode_gif(4, 4, rel::test_pixels(4, 4));
    for (int m = 0; m < 256; ++m) {
        std::string f = good;
        f[791] = char(m);
        GuardedBlock dest(16, 0xEE);
        uint8_t sink[768];
        int32_t w = 0, h = 0;
        const int r = decode_gif(reinterpret_cast<const uint8_t*>(f.data()), f.size(), dest.data(),
                                 dest.size(), sink, &w, &h);
        ASSERT_TRUE(dest.guards_intact()) << m;
        // The size words are written before the check.
        EXPECT_EQ(w, 4);
        if (m < 2 || m > 9) {
            EXPECT_EQ(r, 0) << m;
            EXPECT_TRUE(
                std::all_of(dest.data(), dest.data() + 16, [](uint8_t b) { return b == 0xEE; }));
        }
    }
}

// Pictures whose size is not the size they are loaded at, through the show's
// own loaders.
struct SizeCase {
    const char* name;
    int pic_w, pic_h;     // the picture in the file
    int load_w, load_h;   // the slot size; 0 x 0: full-screen into background
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class PictureSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PictureSize, LoadedPictureIsCutOrKeepsWhatTheBlockHeld) {
    const SizeCase& c = GetParam();
    const std::string d = temp_dir(std::string("size-") + c.name);
    const auto pixels = rel::test_pixels(c.pic_w, c.pic_h, 3);
    write_file(d + "/pic.gif", rel::encode_gif(c.pic_w, c.pic_h, pixels));
    // What the show had on screen before: another full-screen picture.
    const auto before = rel::test_pixels(640, 482, 5);
    write_file(d + "/before.gif", rel::encode_gif(640, 482, before));

    const std::string got = with_fresh_show([&] {
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        QuietMachine m;
        install_machine(&m);
        init_demo();
        const bool full = c.load_w == 0;
        const size_t block = full ? BUFFER_BYTES : size_t(c.load_w) * size_t(c.load_h);
        const size_t taken = std::min(block, pixels.size());
        gif_width = 640;
        gif_height = 480;
        load_gif("before.gif", background, BUFFER_BYTES, palette, &gif_width, &gif_height);
        const uint8_t* dest;
        if (full) {
            load_gif("pic.gif", background, BUFFER_BYTES, palette, &gif_width, &gif_height);
            dest = background;
        } else {
            load_sprite("pic.gif", 6, c.load_w, c.load_h);
            dest = sprite_table[6]->pixels;
            if (sprite_table[6]->width != c.load_w) return std::string("slot width");
        }
        if (gif_width != c.pic_w || gif_height != c.pic_h) return std::string("size words");
        if (std::memcmp(dest, pixels.data(), taken) != 0) return std::string("picture");
        if (full && std::memcmp(background + taken, before.data() + taken, block - taken) != 0)
            return std::string("rest of background");
        // The loaded picture drawn as an actor around the screen's edges.
        if (!full) {
            SpriteSlot* a = sprite_table[1];
            a->first_frame = a->last_frame = 6;
            for (auto [x, y] : {std::pair{-20, -20}, {630, 470}, {-5000, 100}, {300, 200}})
                draw_sprite(1, x, y);
        }
        close_demo();
        return std::string("ok");
    });
    EXPECT_EQ(got, "ok");
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureSize,
                         ::testing::Values(SizeCase{"full_screen_larger", 700, 500, 0, 0},
                                           SizeCase{"full_screen_smaller", 320, 200, 0, 0},
                                           SizeCase{"full_screen_narrower_sheared", 600, 480, 0, 0},
                                           SizeCase{"full_screen_one_pixel", 1, 1, 0, 0},
                                           SizeCase{"sprite_larger", 250, 250, 198, 219},
                                           SizeCase{"sprite_wider", 400, 20, 22, 34},
                                           SizeCase{"sprite_smaller", 10, 10, 198, 219},
                                           SizeCase{"sprite_screen_sized", 640, 480, 84, 93},
                                           SizeCase{"largest_sprite_larger", 900, 400, 847, 374}),
                         [](const auto& info) { return std::string(info.param.name); });

}   // namespace
