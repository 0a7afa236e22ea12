// SPDX-License-Identifier: MIT
// The player's comforts: screenshots, picture placement, pacing decisions,
// console text on a terminal, `make play` without a display, installation.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>
#include <vector>

#include "host/common/argb.h"
#include "host/common/png_write.h"
#include "host/realtime/options.h"
#include "host/realtime/pacing.h"
#include "host/realtime/screenshot.h"
#include "host/realtime/window.h"
#include "platform/host.h"
#include "tests/support/player_process.h"
#include "tests/support/png_read.h"
#include "tests/support/test_support.h"

namespace {

// Checks the player in three ways. Pure decisions such as placement, key use and pacing are
// compared with tables of inputs and expected results. Pixel conversion and screenshots start from
// the snapshot made by test_picture and are compared with colours recomputed here. The built
// programs run as child processes, on pipes or a pseudo-terminal, and are judged by exit status,
// output, logs and files. Settings travel through environment variables, which belong to the whole
// process, so a test that sets them here can affect later ones.
bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// ---- screenshots ------------------------------------------------------------------

std::unique_ptr<DisplaySnapshot> test_picture() {
    // Allocated on the heap because the snapshot holds a whole picture's pixels, a lot to put on a
    // test's stack.
    auto s = std::make_unique<DisplaySnapshot>();
    // The factor 7 is odd, so any 256 neighbouring pixels of a row use every colour index once.
    // Adding the row number shifts each row, so a converter that mixes up rows gives wrong
    // colours.
    for (size_t i = 0; i < sizeof s->vram; ++i) s->vram[i] = uint8_t((i * 7 + i / 640) % 256);
    // Registers hold 6-bit levels, 0 to 63, and the three channels run differently so that swapped
    // channels show. Colour 65, for example, gets red 1, green 62 and blue 16.
    for (int i = 0; i < 256; ++i) {
        s->dac[i * 3] = uint8_t(i % 64);
        s->dac[i * 3 + 1] = uint8_t(63 - i % 64);
        s->dac[i * 3 + 2] = uint8_t((i / 4) % 64);
    }
    // The mode decides whether the pixels are shown at all: with this value they are, while the
    // tests that later set mode 3 expect black.
    s->mode = 0x101;
    return s;
}

// Numbers 1 and 3 are taken beforehand, so the first save must fill the gap at 2, the second must
// step over 3 to 4, and the third goes on to 5. Afterwards the two older files must still hold
// their own text.
TEST(PlayerScreenshot, NeverOverwritesAndNumbersOnward) {
    const std::string d = temp_dir("shots");
    write_file(d + "/vzdemo-0001.png", "mine");
    write_file(d + "/vzdemo-0003.png", "mine too");
    auto s = test_picture();
    EXPECT_EQ(save_screenshot(*s, d), d + "/vzdemo-0002.png");
    EXPECT_EQ(save_screenshot(*s, d), d + "/vzdemo-0004.png");
    EXPECT_EQ(save_screenshot(*s, d), d + "/vzdemo-0005.png");
    EXPECT_EQ(read_file(d + "/vzdemo-0001.png"), "mine");
    EXPECT_EQ(read_file(d + "/vzdemo-0003.png"), "mine too");
    std::string why;
    // Failure is an empty path, with the system's reason stored through the optional third
    // argument.
    EXPECT_EQ(save_screenshot(*s, d + "/missing-dir", &why), "");
    EXPECT_EQ(why, "No such file or directory");
}

// F12 saves where the player was started, or in the pictures directory when
// that cannot be written, and says the whole path; on failure where and why.
TEST(PlayerScreenshot, GoesWhereTheUserStartedOrToThePicturesDirectory) {
    // Three outcomes are walked through in order: the starting directory works, it fails and the
    // pictures directory takes over, and both fail. The second part relies on the configuration
    // file written first.
    const std::string d = temp_dir("shotplace");
    const std::string home = d + "/home", locked = d + "/locked", pictures = home + "/Pics";
    std::filesystem::create_directories(locked);
    std::filesystem::create_directories(home + "/.config");
    std::filesystem::create_directories(pictures);
    // A comment and another directory's entry come before the wanted line, so the reader has to
    // pick the right key, strip the quotes and expand $HOME.
    write_file(home + "/.config/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_PICTURES_DIR=\"$HOME/Pics\"\n");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_PICTURES_DIR");
    // With both XDG variables unset, the answer can come only from the file under $HOME/.config.
    EXPECT_EQ(pictures_dir(), pictures);
    auto s = test_picture();
    EXPECT_EQ(save_player_screenshot(*s, d), "screenshot saved as " + d + "/vzdemo-0001.png");
    // Root may write anywhere: a directory that does not exist stands for
    // one that cannot be written.
    const std::string gone = d + "/gone";
    // Numbering belongs to the directory written to: the starting directory already has picture 1,
    // yet the fallback begins at 0001 because it is still empty. The message names the new file
    // first and then why the first choice failed.
    EXPECT_EQ(save_player_screenshot(*s, gone),
              "screenshot saved as " + pictures + "/vzdemo-0001.png (cannot save a screenshot in " +
                  gone + ": No such file or directory)");
    ::setenv("XDG_PICTURES_DIR", (d + "/also-gone").c_str(), 1);
    // The variable takes precedence over the configuration file, whose Pics directory exists and
    // would have worked. Both attempts therefore fail, and the message gives a reason for each.
    EXPECT_EQ(save_player_screenshot(*s, gone), "cannot save a screenshot in " + gone +
                                                    ": No such file or directory; nor in " + d +
                                                    "/also-gone: No such file or directory");
    ::unsetenv("XDG_PICTURES_DIR");
}

TEST(PlayerScreenshot, HoldsTheDisplayedColoursExactly) {
    const std::string d = temp_dir("shotcolours");
    auto s = test_picture();
    // The file is decoded again rather than compared byte for byte, so the test depends on the
    // colours and not on how the PNG was compressed.
    const RgbImage img = read_png_rgb(save_screenshot(*s, d));
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 480);
    // Mismatches are counted and reported once. A check on each of the 921,600 samples could bury
    // the log when a whole picture is wrong.
    int bad = 0;
    for (size_t i = 0; i < 640 * 480; ++i)
        for (int c = 0; c < 3; ++c) {
            const unsigned v = s->dac[s->vram[i] * 3 + c];
            // Adding 31, just under half of 63, makes the integer division round to the nearest
            // value. Level 32 gives 8191 / 63 = 130, where plain truncation of 129.5 would give
            // 129.
            const unsigned want = (v * 255 + 31) / 63;   // v*255/63, rounded
            if (img.rgb[i * 3 + c] != want) ++bad;
        }
    EXPECT_EQ(bad, 0);
    // Text mode shows nothing of the picture: black.
    s->mode = 3;
    const RgbImage black = read_png_rgb(save_screenshot(*s, d));
    // A picture that could not be read back is reported as such, before the comparison of the full
    // size below.
    ASSERT_FALSE(black.rgb.empty());
    EXPECT_EQ(black.rgb, std::vector<uint8_t>(640 * 480 * 3, 0));
}

TEST(PlayerScreenshot, WidenRule) {
    // Both ends must map exactly, 0 to 0 and 63 to 255, so black and full white survive. The
    // middle pair lies on either side of a rounding step: 31 is 125.48 and goes down, 32 is 129.52
    // and goes up.
    const std::pair<int, int> cases[] = {{0, 0},    {1, 4},    {2, 8},   {31, 125},
                                         {32, 130}, {62, 251}, {63, 255}};
    // The result is cast to int because a uint8_t would be printed as a character in a failure
    // message.
    for (const auto& [v, want] : cases) EXPECT_EQ(int(widen6(uint8_t(v))), want) << v;
}

// ---- the window's pixels ------------------------------------------------------------------

// Every scale the window converts at, with rows wider than the picture (a
// texture's pitch), by the vector lookups where the processor has them and by
// the portable form, into this process's memory or a window's shared image
// (64-byte aligned rows: written past the cache): each pixel a block of its
// colour widened by the rule, the alpha 0xFF, the row ends past the picture
// untouched.
class PlayerPixels : public ::testing::TestWithParam<std::tuple<int, bool, bool>> {
protected:
    // The switch outlives a single test, so a portable case would otherwise leave the vector form
    // off for whatever runs next in this process.
    void TearDown() override { argb_vector_lookups(true); }
};

TEST_P(PlayerPixels, EveryPixelABlockOfItsWidenedColour) {
    const auto [scale, vector, shared] = GetParam();
    // The call returns the form really in force. Asking for vectors and getting false means the
    // processor lacks them; the case is then skipped instead of testing the portable form twice.
    if (argb_vector_lookups(vector) != vector)
        GTEST_SKIP() << "no vector lookups on this processor";
    auto s = test_picture();
    // Every index in every position of a 64-pixel block, and the colour
    // registers' unused top bits set on some.
    for (size_t i = 0; i < sizeof s->vram; ++i) s->vram[i] = uint8_t((i * 37 + i / 640 * 11) % 256);
    // A step of 7 over triples reaches all three channels: entry 0 is a red, 7 a green, 14 a blue.
    // The expected colours below pass through widen6 with these bits still set, so the converter
    // has to treat them as widen6 does.
    for (int i = 0; i < 768; i += 7) s->dac[i] |= 0xC0;
    // Sixteen spare pixels are 64 bytes, which keeps every row start on a 64-byte boundary. At
    // scale 1 a row is 656 pixels, or 2624 bytes, exactly 41 * 64. The total is then a multiple of
    // 64 too, as the aligned allocation requires.
    const size_t pitch = size_t(640 * scale + 16) * 4, words = pitch / 4 * size_t(480 * scale);
    // The top byte is 0x12, so this value can equal neither a converted pixel, whose alpha is
    // 0xFF, nor the zero expected outside graphics mode. A pixel the converter skips is therefore
    // counted as wrong.
    constexpr uint32_t UNTOUCHED = 0x12345678;
    // Memory from aligned_alloc must go back through free, not delete, hence the explicit deleter.
    const std::unique_ptr<uint32_t, decltype(&std::free)> mem(
        static_cast<uint32_t*>(std::aligned_alloc(64, words * 4)), &std::free);
    uint32_t* out = mem.get();
    std::fill(out, out + words, UNTOUCHED);
    snapshot_to_argb_scaled(*s, scale, out, pitch, shared);
    int bad = 0, touched = 0;
    for (int y = 0; y < 480 * scale; ++y) {
        const uint32_t* row = out + size_t(y) * pitch / 4;
        for (int x = 0; x < 640 * scale; ++x) {
            // Integer division finds the source pixel for each output pixel: at scale 3, columns 0
            // to 2 come from source column 0 and columns 3 to 5 from column 1.
            const uint8_t* c = s->dac + s->vram[(y / scale) * 640 + x / scale] * 3;
            const uint32_t want = 0xFF000000u | uint32_t(widen6(c[0])) << 16 |
                                  uint32_t(widen6(c[1])) << 8 | widen6(c[2]);
            bad += row[x] != want;
        }
        // The 16 spare words after the picture must still hold the marker. A vector loop that
        // rounds its last write up to a full block would show here.
        for (size_t x = size_t(640 * scale); x < pitch / 4; ++x) touched += row[x] != UNTOUCHED;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(touched, 0);
    // Not in graphics mode: black.
    s->mode = 3;
    snapshot_to_argb_scaled(*s, scale, out, pitch, shared);
    for (int y = 0; y < 480 * scale; ++y)
        for (int x = 0; x < 640 * scale; ++x) bad += out[size_t(y) * pitch / 4 + size_t(x)] != 0;
    EXPECT_EQ(bad, 0);
}

// Four scales times two forms times two kinds of memory make 16 cases.
INSTANTIATE_TEST_SUITE_P(Scales, PlayerPixels,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const auto& i) {
                             // Builds readable case names such as x2_vector_shared or x3_portable.
                             // GoogleTest accepts letters, digits and underscores here, and the
                             // names must differ from each other.
                             return "x" + std::to_string(std::get<0>(i.param)) +
                                    (std::get<1>(i.param) ? "_vector" : "_portable") +
                                    (std::get<2>(i.param) ? "_shared" : "");
                         });

// The pitch is given in bytes, 640 * 4, so the rows follow each other without a gap, the layout
// the unscaled call writes.
TEST(PlayerPixels, UnscaledIsScaleOneAtItsOwnWidth) {
    auto s = test_picture();
    std::vector<uint32_t> a(640 * 480), b(640 * 480);
    snapshot_to_argb(*s, a.data());
    snapshot_to_argb_scaled(*s, 1, b.data(), 640 * 4);
    EXPECT_EQ(a, b);
}

// ---- window placement ------------------------------------------------------------------

TEST(PlayerWindow, PictureFillsTheLargest4to3OrWholeMultiples) {
    // At 1920x1080 the height is the limit: 1080 * 4 / 3 = 1440 wide, leaving (1920 - 1440) / 2 =
    // 240 on each side. Whole multiples stop at 2, since 3 * 480 exceeds 1080. At 1920x969 sharp
    // scaling could reach 1292x969, but that is so close to 1280x960 that the whole multiple wins,
    // and the odd spare row is dropped: 9 / 2 = 4.
    struct Case {
        int w, h;
        PictureRect sharp, integer;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}, {0, 0, 1280, 960}},
        // A 1080p screen: 1440x1080 rather than 1280x960 with wide borders.
        {1920, 1080, {240, 0, 1440, 1080}, {320, 60, 1280, 960}},
        {1920, 969, {320, 4, 1280, 960}, {320, 4, 1280, 960}},
        // Nearly filled by a whole multiple: the whole multiple.
        {1300, 1000, {10, 20, 1280, 960}, {10, 20, 1280, 960}},
        {1320, 980, {20, 10, 1280, 960}, {20, 10, 1280, 960}},
        {2560, 1440, {320, 0, 1920, 1440}, {320, 0, 1920, 1440}},
        {1000, 600, {100, 0, 800, 600}, {180, 60, 640, 480}},
        {1366, 657, {245, 0, 876, 657}, {363, 88, 640, 480}},
        {800, 2000, {0, 700, 800, 600}, {80, 760, 640, 480}},
        // Smaller than the picture: the largest 4:3 either way.
        {600, 480, {0, 15, 600, 450}, {0, 15, 600, 450}},
        {640, 300, {120, 0, 400, 300}, {120, 0, 400, 300}},
        {0, 480, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each window size is tried under both scalings, since they agree for some sizes and
        // differ for others.
        for (const Scaling s : {Scaling::sharp, Scaling::integer}) {
            const PictureRect want = s == Scaling::sharp ? c.sharp : c.integer;
            const PictureRect r = picture_rect(c.w, c.h, s);
            const char* name = s == Scaling::sharp ? " sharp" : " integer";
            EXPECT_EQ(r.x, want.x) << c.w << "x" << c.h << name;
            EXPECT_EQ(r.y, want.y) << c.w << "x" << c.h << name;
            EXPECT_EQ(r.w, want.w) << c.w << "x" << c.h << name;
            EXPECT_EQ(r.h, want.h) << c.w << "x" << c.h << name;
        }
    }
}

// Sharp scaling: every source pixel covers the same number of output pixels
// give or take one, only boundaries are blended, and a whole multiple is the
// nearest-pixel enlargement exactly.
TEST(PlayerWindow, SharpScalingKeepsPixelsCrispAndOfOneSize) {
    // The widths include whole multiples, fractions, one pixel more than three times the source,
    // and 400, which shrinks the picture.
    for (const int out : {640, 700, 800, 876, 1024, 1280, 1292, 1440, 2160, 3 * 640 + 1, 400}) {
        // There is one tap per output pixel: source pixels a and b, with w the share of b in
        // 256ths.
        const std::vector<SharpTap> taps = sharp_taps(640, out);
        ASSERT_EQ(taps.size(), size_t(out));
        // Adds up how much output each source pixel receives. A tap with w = 64 gives 0.75 to a
        // and 0.25 to b.
        std::vector<double> cover(640, 0);
        int blended = 0;
        for (int x = 0; x < out; ++x) {
            const SharpTap& t = taps[size_t(x)];
            // These stop the test at once because a and b index cover below.
            ASSERT_LT(t.a, 640);
            ASSERT_LT(t.b, 640);
            // Source positions may repeat or advance from left to right but must not step back, or
            // the picture would be folded over itself.
            if (x > 0) {
                EXPECT_GE(t.a, taps[size_t(x) - 1].a) << out;
            }
            // A weight of zero means the output pixel is pure a, so b plays no part and is not
            // held to being its neighbour.
            if (t.w == 0) {
                cover[t.a] += 1;
                continue;
            }
            EXPECT_EQ(t.b, t.a + 1) << out << " at " << x;
            cover[t.a] += (256 - t.w) / 256.0;
            cover[t.b] += t.w / 256.0;
            ++blended;
        }
        // The widest and the narrowest source pixel may differ by at most one output pixel; more
        // would make text strokes visibly uneven.
        const auto [lo, hi] = std::minmax_element(cover.begin(), cover.end());
        EXPECT_LE(*hi - *lo, 1.0 + 1e-9) << out;
        if (out % 640 == 0) {
            EXPECT_EQ(blended, 0) << out;
        }
        // Limited to enlargement because the check says nothing when shrinking: with 400 outputs
        // there can be no more than 400 blended ones.
        if (out >= 640) {
            EXPECT_LE(blended, 640) << out;   // at most one per boundary
        }
    }
    // The scaler itself: a checkerboard of two colours at 2x is the same
    // checkerboard of 2x2 blocks; at 1.25x only boundary pixels are mixed.
    std::vector<uint32_t> src(640 * 480);
    // Neighbours differ both across and down, so a tap that is off by one pixel in either
    // direction changes the colour.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            src[size_t(y) * 640 + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    SharpScaler twice(640, 480, 1280, 960);
    std::vector<uint32_t> out(1280 * 960);
    twice.scale(src.data(), out.data(), 1280 * 4);
    // Samples the picture instead of checking all of it. The steps 7 and 5 are odd, so both halves
    // of the doubled pixels are visited in each direction.
    for (int y = 0; y < 960; y += 7)
        for (int x = 0; x < 1280; x += 5)
            ASSERT_EQ(out[size_t(y) * 1280 + x], src[size_t(y / 2) * 640 + x / 2]);
    SharpScaler odd(640, 480, 800, 600);
    out.assign(800 * 600, 0);
    odd.scale(src.data(), out.data(), 800 * 4);
    // Width and height have their own taps. An output pixel is an exact copy only where its column
    // and its row are both unblended; one blended direction is enough to mix it.
    const std::vector<SharpTap> cols = sharp_taps(640, 800), rows = sharp_taps(480, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const uint32_t v = out[size_t(y) * 800 + x];
            if (cols[size_t(x)].w == 0 && rows[size_t(y)].w == 0) {
                ASSERT_EQ(v, src[size_t(rows[size_t(y)].a) * 640 + cols[size_t(x)].a]);
            }
            // Mixing two alphas of 0xFF must give 0xFF again; rounding that lost a unit would
            // leave pixels slightly transparent.
            ASSERT_EQ(v >> 24, 0xFFu);   // opaque everywhere
        }
}

// The frame counts against the desktop size. Twice the picture is 1280 wide and just fits a 1280
// desktop, but side borders of 2 and 2 make it 1284 and force scale 1. On 2560x1400 the height
// decides, as 3 * 480 = 1440 is too tall. The result does not go below 1, even for a desktop
// reported as 0x0.
TEST(PlayerWindow, ScaleFitsTheDesktopWithTheWindowsFrame) {
    struct Case {
        int w, h;
        Frame frame;
        int scale;
    } cases[] = {
        {1280, 1024, {0, 0, 0, 0}, 2},
        {1280, 1024, {30, 2, 2, 2}, 1},   // 1284 wide with its frame
        {1280, 994, {0, 0, 0, 0}, 2},
        {1920, 1050, {30, 1, 1, 1}, 2},   // a panel takes 30 rows
        {2560, 1400, {0, 0, 0, 0}, 2},
        {3840, 2100, {37, 0, 0, 0}, 4},
        {3840, 2160, {37, 4, 4, 4}, 4},
        {640, 480, {0, 0, 0, 0}, 1},
        {800, 500, {24, 0, 0, 0}, 1},
        {0, 0, {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitting_scale(c.w, c.h, c.frame), c.scale)
            << c.w << "x" << c.h << " frame " << c.frame.top << "/" << c.frame.left;
}

// Being asked for excuses the drivers that draw nowhere, dummy and offscreen, but not a lack of
// displays: x11 with none counts as nothing even when it was requested. No driver at all, the null
// row, counts as nothing too.
TEST(PlayerWindow, DriversThatShowNothingAreNoDisplay) {
    struct Case {
        const char* driver;
        int displays;
        bool asked;
        bool nothing;
    } cases[] = {
        {"x11", 1, false, false},
        {"wayland", 1, false, false},
        {"kmsdrm", 1, false, false},
        {"offscreen", 1, false, true},
        {"dummy", 1, false, true},
        {"evdev", 1, false, true},
        {"kmsdrm", 0, false, true},
        {"x11", 0, true, true},
        {nullptr, 1, false, true},
        // SDL_VIDEODRIVER asks for it: a window on it is what was wanted (tests, measurements).
        {"dummy", 1, true, false},
        {"offscreen", 1, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driver_shows_nothing(c.driver, c.displays, c.asked), c.nothing)
            << (c.driver ? c.driver : "none") << " " << c.displays << " " << c.asked;
}

// Enter belongs to the show unless an Alt key is held, when it toggles full screen; either Alt and
// either Enter will do. Shift does not change what F9 means. Modifier keys alone have no use, so
// pressing Alt on the way to Alt+Enter is not taken as a key for the show.
TEST(PlayerWindow, PlayersKeysAndTheShowsKey) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        KeyUse use;
    } cases[] = {
        {SDLK_F11, KMOD_NONE, KeyUse::fullscreen},
        {SDLK_RETURN, KMOD_LALT, KeyUse::fullscreen},
        {SDLK_KP_ENTER, KMOD_RALT, KeyUse::fullscreen},
        {SDLK_F12, KMOD_NONE, KeyUse::screenshot},
        {SDLK_F5, KMOD_NONE, KeyUse::pause},
        {SDLK_PAUSE, KMOD_NONE, KeyUse::pause},
        {SDLK_F6, KMOD_NONE, KeyUse::step},
        {SDLK_F7, KMOD_NONE, KeyUse::previous},
        {SDLK_F8, KMOD_NONE, KeyUse::next},
        {SDLK_F9, KMOD_LSHIFT, KeyUse::restart},
        {SDLK_F4, KMOD_NONE, KeyUse::show},
        {SDLK_RETURN, KMOD_NONE, KeyUse::show},
        {SDLK_SPACE, KMOD_NONE, KeyUse::show},
        {SDLK_ESCAPE, KMOD_NONE, KeyUse::show},
        {SDLK_a, KMOD_LALT, KeyUse::show},
        {SDLK_LALT, KMOD_LALT, KeyUse::none},
        {SDLK_RSHIFT, KMOD_NONE, KeyUse::none},
        {SDLK_LCTRL, KMOD_NONE, KeyUse::none},
        {SDLK_LGUI, KMOD_NONE, KeyUse::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(key_use(c.sym, c.mod)), int(c.use)) << SDL_GetKeyName(c.sym);
}

// ---- the command line ----------------------------------------------------------------

TEST(PlayerCommandLine, OptionsOverrideTheEnvironment) {
    // Every field gets a recognisable value, so a field that no option names must come through
    // unchanged in the results below.
    RealtimeOptions env;   // as the VZDEMO_* variables gave them
    env.refresh = 70;
    env.scale = 3;
    env.fullscreen = true;
    env.pacing = Pacing::timer;
    env.key_after = 9;
    struct Case {
        std::vector<const char*> args;
        // Pacing appears as its number: 0 for auto, 1 for vsync, 2 for timer. The rows cover
        // values given after a space or an equals sign, the upper limits 16 and 1000, and a lone
        // -- after which even --odd-name is a directory.
        std::string got;   // refresh scale fullscreen pacing key_after dir
    } cases[] = {
        {{}, "70 3 1 2 9.00 ''"},
        {{"--window"}, "70 3 0 2 9.00 ''"},
        {{"--fullscreen", "--scale", "2"}, "70 2 1 2 9.00 ''"},
        {{"--refresh", "60", "--pacing", "vsync", "/data"}, "60 3 1 1 9.00 '/data'"},
        {{"--pacing=auto", "--key-after=1.5", "--scale=16"}, "70 16 1 0 1.50 ''"},
        {{"kit", "--refresh", "1000"}, "1000 3 1 2 9.00 'kit'"},
        {{"--key-after", "0", "--", "--odd-name"}, "70 3 1 2 0.00 '--odd-name'"},
    };
    for (const Case& c : cases) {
        // Parsing starts after the program name, so each row gets one in front, as main would
        // receive it.
        std::vector<const char*> argv{"vzdemo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine cl = parse_command_line(int(argv.size()), argv.data(), env);
        EXPECT_EQ(cl.what, CommandLine::play) << cl.error;
        const RealtimeOptions& o = cl.options;
        char s[200];
        // Flattens the options into one string, so a single comparison covers all six and a
        // failure shows them side by side.
        std::snprintf(s, sizeof s, "%d %d %d %d %.2f '%s'", o.refresh, o.scale, int(o.fullscreen),
                      int(o.pacing), o.key_after, o.data_dir.c_str());
        EXPECT_EQ(s, c.got) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(PlayerCommandLine, HelpVersionAndBadOptions) {
    struct Case {
        // Runs the real program, which ties the parser's verdict to the exit status and the stream
        // used: help and version go to standard output with status 0, complaints to standard error
        // with status 2.
        std::vector<std::string> args;
        int status;
        std::string out_starts, err_starts;   // what the streams begin with
    } cases[] = {
        {{"--help"}, 0, "Usage: vzdemo [OPTIONS] [DATADIR]\n", ""},
        {{"-h"}, 0, "Usage: vzdemo [OPTIONS] [DATADIR]\n", ""},
        {{"--version"}, 0, "vzdemo " VZDEMO_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "vzdemo: unknown option --bogus\nUsage: vzdemo"},
        {{"-x"}, 2, "", "vzdemo: unknown option -x\nUsage: vzdemo"},
        {{"--scale", "0"},
         2,
         "",
         "vzdemo: --scale wants a whole number from 1 to 16, not '0'\nUsage:"},
        {{"--scale=x"},
         2,
         "",
         "vzdemo: --scale wants a whole number from 1 to 16, not 'x'\nUsage:"},
        {{"--scale"}, 2, "", "vzdemo: --scale wants a whole number from 1 to 16\nUsage:"},
        {{"--refresh", "2000"},
         2,
         "",
         "vzdemo: --refresh wants a rate in Hz from 1 to 1000, not '2000'\n"},
        {{"--pacing", "sometimes"},
         2,
         "",
         "vzdemo: --pacing wants auto, vsync or timer, not 'sometimes'\n"},
        {{"--key-after", "-1"}, 2, "", "vzdemo: --key-after wants a number of seconds, not '-1'\n"},
        {{"--fullscreen=1"}, 2, "", "vzdemo: --fullscreen takes no value\n"},
        {{"a", "b"}, 2, "", "vzdemo: more than one data directory: 'b'\n"},
        {{"/no/such/dir"},
         2,
         "",
         "vzdemo: cannot enter the data directory /no/such/dir: No such file"},
    };
    const std::string empty = temp_dir("cli");   // no show here: nothing may start it
    for (const Case& c : cases) {
        std::vector<std::string> argv{VZ_DEMO_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcResult r =
            run_program(argv, empty, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.err;
        // Only the beginning is compared, so the rest of the usage text can change without
        // touching this table.
        EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts) << c.args[0];
        EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << c.args[0];
        // An empty prefix matches any text, so the comparison above proves nothing for it. A
        // stream expected to be empty is checked in full here.
        if (c.out_starts.empty()) {
            EXPECT_EQ(r.out, "") << c.args[0];
        }
        if (c.err_starts.empty()) {
            EXPECT_EQ(r.err, "") << c.args[0];
        }
    }
}

TEST(PlayerCommandLine, PlaysTheDataDirectoryItIsGiven) {
    // The player is started in a different, empty directory, so it can find its configuration and
    // music only through the argument.
    const std::string show = temp_dir("cli-show");
    write_file(show + "/Vz_defs._Vz", "\nVblank_rate: 60\n");
    write_file(show + "/Ruziv1.xm", tiny_xm());
    write_file(show + "/conspir.xm", tiny_xm());
    const std::string elsewhere = temp_dir("cli-cwd");
    // VZDEMO_KEY_AFTER is emptied so that a value inherited from the caller cannot take part; the
    // key comes from the option, 0.2 seconds in, and ends the show.
    const ProcResult r =
        run_program({VZ_DEMO_BIN, "--key-after", "0.2", show}, elsewhere,
                    {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VZDEMO_KEY_AFTER="});
    EXPECT_EQ(r.status, 0) << r.err;
    // The configuration file was found: the show's listing and sign-off,
    // not its help text for a missing file.
    EXPECT_EQ(r.out.find("config file"), std::string::npos) << r.out;
    // Byte 0x82 is é in CP437. The output is captured rather than shown on a terminal, so it must
    // arrive unconverted.
    EXPECT_NE(r.out.find("Temps calcul\x82 de l'execution"), std::string::npos) << r.out;
}

// ---- pacing decisions ------------------------------------------------------------------

std::vector<double> ticks(double hz, int n, double jitter = 0, int missed_at = -1) {
    std::vector<double> t;
    double at = 10.0;
    for (int i = 0; i < n; ++i) {
        // Skips one whole period, leaving a double gap just before this picture.
        if (i == missed_at) at += 1.0 / hz;
        t.push_back(at +
                    double((i * 37) % 11 - 5) / 5.0 * jitter);   // scattered in [-jitter, jitter]
        at += 1.0 / hz;
    }
    return t;
}

TEST(PlayerPacing, MeasuresTheMonitorRate) {
    // Zero stands for no usable rate. It is the answer for stamps half a millisecond apart, for
    // only four stamps and for uneven gaps, and locks_to_vsync must then refuse to lock.
    EXPECT_NEAR(measured_refresh(ticks(60, 30)), 60, 0.01);
    EXPECT_NEAR(measured_refresh(ticks(59.94, 30, 0.0005)), 59.94, 0.05);
    EXPECT_NEAR(measured_refresh(ticks(144, 30, 0.0003)), 144, 0.5);
    EXPECT_NEAR(measured_refresh(ticks(60, 30, 0, 12)), 60, 0.01) << "a missed vsync";
    EXPECT_NEAR(measured_refresh(ticks(59.94, 30, 0.0015)), 59.94, 0.1) << "much jitter";
    EXPECT_EQ(measured_refresh(ticks(2000, 30)), 0) << "presentations that do not wait";
    EXPECT_EQ(measured_refresh(ticks(60, 4)), 0) << "too few";
    // Presentations that wait for nothing steady.
    std::vector<double> erratic;
    // The squares make the gaps grow steadily, 1 ms, 3 ms, 5 ms and so on up to 57 ms, so no
    // period fits them.
    for (int i = 0; i < 30; ++i) erratic.push_back(1.0 + 0.001 * i * i);
    EXPECT_EQ(measured_refresh(erratic), 0);
}

// Half a per cent of 60 is 0.3 Hz, so 60.29 and 59.71 lock while 60.31 and 59.69 do not. A monitor
// at 120 Hz does not lock either, though it is an exact double.
TEST(PlayerPacing, LocksOnlyWithinHalfAPerCent) {
    struct Case {
        double monitor;
        int emulated;
        bool lock;
    } cases[] = {
        {60, 60, true},     {59.94, 60, true},  {60.29, 60, true}, {59.71, 60, true},
        {60.31, 60, false}, {59.69, 60, false}, {75, 60, false},   {120, 60, false},
        {70.08, 70, true},  {0, 60, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(locks_to_vsync(c.monitor, c.emulated), c.lock) << c.monitor;
}

// The elapsed time is rounded to whole periods: 0.4 gives none, 0.7 one and 1.6 two. A long stall
// is cut off, 50 periods giving 8, so the show does not race to catch up.
TEST(PlayerPacing, RetracesPerVsync) {
    const double p = 1.0 / 60;
    struct Case {
        double elapsed;
        int retraces;
    } cases[] = {
        {p, 1},       {p * 1.004, 1}, {p * 0.7, 1}, {p * 0.4, 0}, {0, 0},
        {p * 1.6, 2}, {p * 2.1, 2},   {p * 3, 3},   {p * 50, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(retraces_for_vsync(c.elapsed, p), c.retraces) << c.elapsed / p;
}

// The player's settings in the environment, as they were before a test set them.
class SavedEnvironment {
public:
    // Takes the values when constructed, so the object has to exist before the test's first change
    // to the environment.
    explicit SavedEnvironment(std::vector<std::string> names) : names_(std::move(names)) {
        for (const std::string& n : names_) {
            const char* v = std::getenv(n.c_str());
            // The flag keeps an unset variable apart from one set to the empty string, and the
            // text is copied because getenv's pointer may not survive a later setenv.
            values_.emplace_back(v != nullptr, v ? v : "");
        }
    }
    // Runs however the test ends, and removes variables that did not exist before instead of
    // leaving them empty.
    ~SavedEnvironment() {
        for (size_t i = 0; i < names_.size(); ++i) {
            if (values_[i].first)
                ::setenv(names_[i].c_str(), values_[i].second.c_str(), 1);
            else
                ::unsetenv(names_[i].c_str());
        }
    }

private:
    std::vector<std::string> names_;
    // Runs parallel to names_: entry i belongs to name i, with true meaning the variable was set.
    std::vector<std::pair<bool, std::string>> values_;
};

TEST(PlayerPacing, SettingsFromTheEnvironment) {
    // Declared first, so it is destroyed after the readings are done and puts the caller's
    // settings back.
    const SavedEnvironment saved({"VZDEMO_REFRESH", "VZDEMO_SCALE", "VZDEMO_FULLSCREEN",
                                  "VZDEMO_PACING", "VZDEMO_HOST_VSYNC"});
    const std::string got = [] {
        ::setenv("VZDEMO_REFRESH", "70", 1);
        ::setenv("VZDEMO_SCALE", "3", 1);
        ::setenv("VZDEMO_FULLSCREEN", "1", 1);
        ::setenv("VZDEMO_PACING", "timer", 1);
        ::setenv("VZDEMO_HOST_VSYNC", "59.94", 1);
        const RealtimeOptions a = realtime_options_from_env();
        ::setenv("VZDEMO_REFRESH", "0", 1);
        ::setenv("VZDEMO_SCALE", "x", 1);
        ::setenv("VZDEMO_FULLSCREEN", "2", 1);
        ::setenv("VZDEMO_PACING", "sometimes", 1);
        ::unsetenv("VZDEMO_HOST_VSYNC");
        // The second reading gets values out of range, unreadable or absent, and falls back
        // quietly: refresh 60 and zero for the rest. Options on the command line are refused with
        // an error instead.
        const RealtimeOptions b = realtime_options_from_env();
        char s[160];
        std::snprintf(s, sizeof s, "%d %d %d %d %.2f | %d %d %d %d %.2f", a.refresh, a.scale,
                      a.fullscreen, int(a.pacing), a.host_vsync, b.refresh, b.scale, b.fullscreen,
                      int(b.pacing), b.host_vsync);
        return std::string(s);
    }();
    EXPECT_EQ(got, "70 3 1 2 59.94 | 60 0 0 0 0.00");
}

// A pacing log that cannot be written is said once, and the show plays on.
TEST(PlayerPacing, ALogThatCannotBeWrittenIsSaidOnce) {
    const std::string d = temp_dir("pacinglog-fails");
    // The two paths fail at different moments. /dev/full opens normally and refuses the data
    // written to it, while the other cannot be opened because its directory does not exist.
    const struct {
        std::string path, says;
    } cases[] = {
        {"/dev/full", "vzdemo: writing /dev/full failed: No space left on device\n"},
        {d + "/none/log", "vzdemo: cannot write " + d + "/none/log: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ProcResult r = run_program({VZ_DEMO_BIN, "--key-after", "0.5", kit_dir()}, d,
                                         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                          "VZDEMO_KEY_AFTER=", "VZDEMO_PACING_LOG=" + c.path});
        EXPECT_EQ(r.status, 0) << r.err;
        // The search starts again one character after the first match; finding the message a
        // second time means it was repeated during the show.
        const size_t at = r.err.find(c.says);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(c.says, at + 1), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Temps calcul\x82 de l'execution"), std::string::npos);
    }
}

TEST(PlayerPacing, ChoosesVsyncOrTimerAndShowsRetracesInOrder) {
    // Forced pacing, and the automatic choice where it cannot lock.
    struct Case {
        // The dummy driver has no real monitor, so VZDEMO_HOST_VSYNC supplies the rate. At 75 Hz
        // the forced vsync still holds although the rates differ, while auto at 50 Hz has to fall
        // back to the timer.
        const char* pacing;
        const char* monitor;
        char mode;
    } cases[] = {
        {"vsync", "60", 'v'}, {"vsync", "75", 'v'}, {"timer", "60", 't'}, {"auto", "50", 't'}};
    for (const Case& c : cases) {
        const std::string d = temp_dir("pacinglog");
        const std::string log = d + "/log";
        PlayerProcess p({kit_dir(),
                         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                          "VZDEMO_KEY_AFTER=", std::string("VZDEMO_HOST_VSYNC=") + c.monitor,
                          std::string("VZDEMO_PACING=") + c.pacing, "VZDEMO_PACING_LOG=" + log},
                         {},
                         false,
                         d});
        ASSERT_TRUE(p.started());
        // A hundred pictures presented, then the show's key (SIGINT).
        EXPECT_TRUE(p.wait_for([&] { return read_lines(log).size() >= 100; }))
            << c.monitor << ": " << p.err();
        p.signal(SIGINT);
        const int st = p.wait_exit();
        // 130 is 128 plus 2, the number of SIGINT: the show signs off in its normal way and still
        // reports the interruption.
        ASSERT_EQ(exit_of(st), "exit 130") << c.monitor << ": " << p.err();
        EXPECT_NE(p.out().find("Temps calcul"), std::string::npos) << c.monitor;
        const std::vector<std::string> lines = read_lines(log);
        ASSERT_GE(lines.size(), 100u) << c.monitor;
        // Starting at -1 lets retrace 0 count as the first increase.
        long last = -1, increases = 0, first = 0;
        long long first_us = -1;
        for (const std::string& l : lines) {
            long long us = 0;
            long retrace = 0;
            char mode = '?';
            // Each line holds microseconds, the retrace number and the mode letter; anything else
            // stops the test.
            ASSERT_EQ(std::sscanf(l.c_str(), "%lld %ld %c", &us, &retrace, &mode), 3) << l;
            EXPECT_EQ(mode, c.mode) << c.monitor << ": " << l;
            // Equal numbers are allowed, since a picture may be presented again, but going back is
            // not.
            EXPECT_GE(retrace, last) << c.monitor;
            increases += retrace > last;
            last = retrace;
            // The comma keeps both assignments under the condition, so they record the first line
            // alone.
            if (first_us < 0) first_us = us, first = retrace;
        }
        // Every vsync presents a retrace (locked) or the timer's pictures come in turn.
        EXPECT_GT(increases, 20) << c.monitor;
        // The timer's start is no backlog: the first retrace shown is no
        // later than the time since the pacing started allows (the log's
        // clock starts before the timer; a vsync may round half a period up).
        const double period_us = 1e6 / 60;
        // The bound allows three retraces plus twice the number of periods passed. A first picture
        // logged at 40,000 us may show retrace 3 + 4 = 7 at most.
        EXPECT_LE(first, 3 + long(2 * double(first_us) / period_us))
            << c.pacing << " " << c.monitor << " at " << first_us << " us";
    }
}

// ---- console text on a terminal ---------------------------------------------------------------

std::string show_dir() {
    // The smallest directory the show plays from here: a configuration file and two tiny modules
    // under the names it looks for.
    const std::string d = temp_dir("pty");
    write_file(d + "/Vz_defs._Vz", "\nVblank_rate: 60\n");
    write_file(d + "/Ruziv1.xm", tiny_xm());
    write_file(d + "/conspir.xm", tiny_xm());
    return d;
}

// Runs a player with its output on a pseudo-terminal; returns what it wrote.
std::string run_on_pty(const std::string& dir, const std::vector<std::string>& env,
                       const std::vector<std::string>& argv = {VZ_DEMO_BIN}) {
    int master = -1;
    // Zeroed first because cfmakeraw changes only some of the fields and forkpty hands the whole
    // structure to the new terminal.
    struct termios raw {};
    cfmakeraw(&raw);   // no line-feed translation: the bytes as written
    // The child gets the terminal as its standard input, output and error, and the parent keeps
    // the master side, where everything written appears.
    const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    if (pid < 0) return "forkpty failed";
    if (pid == 0) {
        // The child leaves through _exit, not exit, so that the test program's buffers and exit
        // handlers do not run a second time in the copy.
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        // The locale of whoever runs the tests is dropped, so that the case's own settings decide
        // the encoding.
        for (const char* v : {"LANG", "LC_ALL", "LC_CTYPE"}) ::unsetenv(v);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("VZDEMO_KEY_AFTER", "0.3", 1);
        // These come after the defaults above, so a case can replace them. putenv keeps the
        // pointer instead of copying, which is fine because the strings stay alive until execv.
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv takes the end of the list from a null pointer. It does not search PATH, so the
        // first argument has to be a usable path.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(121);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        // Reading goes on while the child runs; if the parent waited for it first, a full terminal
        // buffer would block the child for good.
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0)
            out.append(buf, size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;   // EIO once the child has gone
    }
    // Collects the ended child so that it does not remain as a zombie. The status is not passed
    // on, so callers judge by the text.
    int st = 0;
    ::waitpid(pid, &st, 0);
    ::close(master);
    return out;
}

TEST(PlayerConsole, TerminalShowsTheCharactersPipesGetTheBytes) {
    const std::string d = show_dir();
    // The rows follow the usual order of locale variables: LC_ALL beats LC_CTYPE, which beats
    // LANG. LANG=C.UTF-8 with LC_ALL=C is therefore not UTF-8, while LANG=C with a UTF-8 LC_CTYPE
    // is. Both spellings, UTF-8 and utf8, must be recognised.
    struct Case {
        std::vector<std::string> env;
        bool utf8;
    } cases[] = {
        {{"LANG=C.UTF-8"}, true},
        {{"LANG=fr_FR.utf8"}, true},
        {{"LANG=C"}, false},
        {{}, false},
        {{"LANG=C.UTF-8", "LC_ALL=C"}, false},
        {{"LANG=C", "LC_CTYPE=en_US.UTF-8"}, true},
    };
    // The player, and the ideal machine's renderer as make play runs it.
    const std::vector<std::vector<std::string>> players = {
        {VZ_DEMO_BIN}, {VZ_RENDER_BIN, "--no-progress", "--key-at-retrace", "20"}};
    for (const auto& argv : players)
        for (const Case& c : cases) {
            const std::string out = run_on_pty(d, c.env, argv);
            const std::string label = argv[0] + ", " + (c.env.empty() ? "no locale" : c.env.back());
            ASSERT_NE(out.find("Temps calcul"), std::string::npos) << label << ": " << out;
            // The same é is C3 A9 in UTF-8 and 82 in CP437. Each case checks that the right form
            // is present and the other absent, so a half-converted text fails.
            if (c.utf8) {
                EXPECT_NE(out.find("Temps calcul\xc3\xa9 de"), std::string::npos) << label;
                EXPECT_EQ(out.find('\x82'), std::string::npos) << label;
            } else {
                EXPECT_NE(out.find("Temps calcul\x82 de"), std::string::npos) << label;
                EXPECT_EQ(out.find("\xc3\xa9"), std::string::npos) << label;
            }
        }
    // Into a pipe the bytes stay CP437 whatever the locale.
    for (const auto& argv : players) {
        // The locale asks for UTF-8 here too, so the pipe is the one thing that can hold the
        // conversion back.
        const ProcResult piped = run_program(argv, d,
                                             {"LANG=C.UTF-8", "SDL_VIDEODRIVER=dummy",
                                              "SDL_AUDIODRIVER=dummy", "VZDEMO_KEY_AFTER=0.3"});
        EXPECT_NE(piped.out.find("Temps calcul\x82 de"), std::string::npos) << piped.out;
    }
}

// ---- make play without a display -----------------------------------------------------------------

TEST(MakePlay, WithoutADisplayRendersAVideoWithProgress) {
    // A build directory whose programs only say how they were called.
    const std::string b = temp_dir("playbuild");
    ::mkdir((b + "/show").c_str(), 0755);
    for (const char* prog : {"vzdemo", "vzdemo-render"}) {
        const std::string p = b + "/" + prog;
        // Each script prints its name, its working directory and its arguments, which makes the
        // chosen program and the place it was started from visible in the output.
        write_file(p, std::string("#!/bin/sh\necho ") + prog + " \"$PWD\" \"$@\"\n");
        ::chmod(p.c_str(), 0755);
    }
    const std::string script = std::string(VZ_SOURCE_DIR) + "/scripts/play.sh";
    // An empty value counts as no display. Either variable is enough to choose the player, and
    // both are set in each row so that the tester's own desktop does not matter.
    struct Case {
        std::vector<std::string> env;
        bool video;
    } cases[] = {
        {{"DISPLAY=", "WAYLAND_DISPLAY="}, true},
        {{"DISPLAY=:0", "WAYLAND_DISPLAY="}, false},
        {{"DISPLAY=", "WAYLAND_DISPLAY=wayland-0"}, false},
    };
    for (const Case& c : cases) {
        const ProcResult r = run_program({"/bin/sh", script, b}, b, c.env);
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.video) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the output begins with the text.
            EXPECT_EQ(r.out.rfind("vzdemo-render " + b + "/show --video ", 0), 0u) << r.out;
            EXPECT_NE(r.out.find(" --progress"), std::string::npos) << r.out;
            // The video is placed in the build directory, not in the show's; the check leaves the
            // file's extension open.
            EXPECT_NE(r.out.find(b + "/vzdemo."), std::string::npos) << r.out;
            // The notice may come on either stream, so both are searched.
            EXPECT_NE((r.out + r.err).find("no display"), std::string::npos) << r.err;
        } else {
            // The whole output is compared, which also proves that the player gets no arguments.
            EXPECT_EQ(r.out, "vzdemo " + b + "/show\n");
        }
    }
}

// ---- installation -----------------------------------------------------------------------------------

TEST(MakeInstall, ProgramsManPagesAndDesktopEntry) {
    const std::string root = temp_dir("install");
    // DESTDIR goes in front of the prefix, so /opt/vz ends up under the test's own stage directory
    // and the real /opt is left alone.
    const ProcResult r =
        run_program({"/usr/bin/env", "cmake", "--install", VZ_BUILD_DIR, "--prefix", "/opt/vz"},
                    root, {"DESTDIR=" + root + "/stage"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string p = root + "/stage/opt/vz";
    for (const char* f :
         {"/bin/vzdemo", "/bin/vzdemo-render", "/bin/vzdemo-gif", "/bin/vzdemo-assets"}) {
        EXPECT_TRUE(exists(p + f)) << f;
        // Being there is not enough: the installed programs must also have kept their execute
        // permission.
        EXPECT_EQ(::access((p + f).c_str(), X_OK), 0) << f;
    }
    for (const char* f : {"/share/man/man6/vzdemo.6", "/share/man/man1/vzdemo-render.1",
                          "/share/man/man1/vzdemo-gif.1", "/share/man/man1/vzdemo-assets.1"}) {
        // Stops here if a page is absent, since its text is read next.
        ASSERT_TRUE(exists(p + f)) << f;
        const std::string page = read_file(p + f);
        for (const char* section :
             {".TH ", ".SH NAME", ".SH DESCRIPTION", ".SH EXIT STATUS", ".SH FILES"})
            EXPECT_NE(page.find(section), std::string::npos) << f << " lacks " << section;
    }
    const std::string desktop = read_file(p + "/share/applications/vzdemo.desktop");
    // A leading newline ties a key to the start of its line and a trailing one to the end. Exec
    // must thus be exactly vzdemo without arguments, while Name, Path and Categories may have any
    // value.
    for (const char* key : {"[Desktop Entry]\n", "\nType=Application\n",
                            "\nName=", "\nExec=vzdemo\n", "\nPath=", "\nCategories="})
        EXPECT_NE(desktop.find(key), std::string::npos) << key;
}

}   // namespace
