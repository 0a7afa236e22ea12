// SPDX-License-Identifier: MIT
// Which frame the contact sheet keeps for a position, and the sheet itself.
#include "host/ideal/contact_sheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>

#include "host/common/pixel_font.h"
#include "tests/support/png_read.h"
#include "tests/support/test_support.h"

namespace {

// A picture filled with one colour index, palette entry 1 set to `shade`.
std::unique_ptr<DisplaySnapshot> picture(uint8_t index, uint8_t shade) {
    auto s = std::make_unique<DisplaySnapshot>();
    std::memset(s->vram, index, sizeof s->vram);
    std::memset(s->dac, 0, sizeof s->dac);
    s->dac[3] = s->dac[4] = s->dac[5] = shade;
    s->mode = 0x101;
    return s;
}

// One step of a script: the show advances to a position, writes to the
// display (the write counter grows), or a retrace shows what memory holds.
struct Step {
    char what;       // 'a' advance, 'w' write, 'r' retrace
    int value = 0;   // a: position; w: picture index
    int shade = 0;   // w: palette shade
};
struct SheetCase {
    const char* name;
    std::vector<Step> steps;
    int position;   // the cell to check
    int index;      // its expected picture (-1: none)
    int shade;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }
class ContactSheetPick : public ::testing::TestWithParam<SheetCase> {};

TEST_P(ContactSheetPick, KeepsTheFirstPresentedFrameInItsColours) {
    const SheetCase& c = GetParam();
    ContactSheet sheet;
    int64_t writes = 0;
    auto memory = picture(9, 9);   // what display memory holds
    auto shown = picture(9, 9);    // what the last retrace showed
    for (const Step& s : c.steps) {
        if (s.what == 'a') {
            sheet.advance(s.value, writes, [&](DisplaySnapshot& out) { out = *memory; });
        } else if (s.what == 'w') {
            memory = picture(uint8_t(s.value), uint8_t(s.shade));
            ++writes;
        } else {
            *shown = *memory;
            sheet.retrace(writes, *shown);
        }
    }
    const DisplaySnapshot* cell = sheet.cell(c.position);
    if (c.index < 0) {
        EXPECT_EQ(cell, nullptr);
        return;
    }
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(int(cell->vram[1234]), c.index);
    EXPECT_EQ(int(cell->dac[3]), c.shade);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ContactSheetPick,
    ::testing::Values(
        // Present-first set-up frame: new picture in the old colours, then the
        // palette, then the first regular frame.
        SheetCase{"setup_present_first",
                  {{'a', 1},
                   {'w', 1, 10},
                   {'w', 1, 10},
                   {'r'},
                   {'w', 1, 30},
                   {'w', 2, 30},
                   {'r'},
                   {'w', 3, 30},
                   {'r'}},
                  1,
                  2,
                  30},
        // Wait-first: the set-up frame and its palette reach the display together.
        SheetCase{"setup_wait_first",
                  {{'a', 1}, {'r'}, {'w', 4, 20}, {'r'}, {'w', 5, 20}, {'r'}},
                  1,
                  4,
                  20},
        // A retrace without a write still shows the previous position.
        SheetCase{"old_picture_is_not_taken",
                  {{'a', 1}, {'w', 1, 10}, {'r'}, {'a', 2}, {'r'}, {'r'}, {'w', 6, 10}, {'r'}},
                  2,
                  6,
                  10},
        // Presented, then the next position began before any retrace.
        SheetCase{"presented_not_yet_shown",
                  {{'a', 43}, {'w', 1, 10}, {'r'}, {'a', 44}, {'w', 7, 10}, {'a', 45}, {'r'}},
                  44,
                  7,
                  10},
        // A position that presents nothing has no picture.
        SheetCase{"nothing_presented",
                  {{'a', 1}, {'w', 1, 10}, {'r'}, {'a', 2}, {'a', 3}, {'w', 8, 10}, {'r'}},
                  2,
                  -1,
                  0},
        // The first advance keeps the intro's last picture.
        SheetCase{"intro", {{'w', 3, 12}, {'r'}, {'a', 1}, {'w', 1, 10}, {'r'}}, 0, 3, 12},
        // Later frames of a still position never replace its picture.
        SheetCase{"later_frames_ignored",
                  {{'a', 5}, {'w', 1, 10}, {'r'}, {'w', 2, 10}, {'r'}, {'w', 3, 40}, {'r'}},
                  5,
                  1,
                  10},
        // The end of the main part shows nothing.
        SheetCase{"end_of_main_part",
                  {{'a', 70}, {'w', 1, 10}, {'r'}, {'a', 71}, {'w', 2, 10}, {'r'}},
                  71,
                  -1,
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContactSheetNames, EveryPositionIsNamedAfterItsShot) {
    const std::pair<int, const char*> some[] = {{1, "bus_walk_in"},
                                                {12, "viseur_moves_in"},
                                                {23, "saucer_bars"},
                                                {24, "saucer_bars"},
                                                {44, "stop_freeze"},
                                                {48, "stop_b_anim_fixed"},
                                                {62, "bus_arrives"},
                                                {70, "computer_arm_out"},
                                                {71, "end of the main part"},
                                                {0, ""},
                                                {72, ""}};
    for (const auto& [p, name] : some) EXPECT_STREQ(position_shot_name(p), name) << p;
    for (int p = 1; p <= SHOW_LENGTH.last_position; ++p) {
        ASSERT_NE(position_shot_name(p), nullptr) << p;
        const std::string n = position_shot_name(p);
        EXPECT_FALSE(n.empty()) << p;
        for (char ch : n) EXPECT_NE(font_glyph(ch), font_glyph('\x7f')) << "no glyph for " << ch;
    }
}

TEST(ContactSheetPicture, ThumbnailsAreBoxFilteredAndLabelled) {
    ContactSheet sheet;
    auto red = picture(1, 63);
    red->dac[4] = red->dac[5] = 0;   // entry 1: pure red
    // Checkerboard of entries 0 (black) and 1 in 2x2 blocks: a 4x4 box averages to half red.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) red->vram[y * 640 + x] = ((x / 2 + y / 2) % 2) ? 1 : 0;
    int64_t w = 0;
    sheet.advance(1, w, [&](DisplaySnapshot& o) { o = *red; });
    sheet.retrace(++w, *red);
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = sheet.render(width, height, 60);
    ASSERT_EQ(rgb.size(), size_t(width) * size_t(height) * 3);
    // Cell 1 is the second of the first row: its thumbnail starts at x = 8 + 168.
    const uint8_t* p = rgb.data() + (size_t(28 + 60) * size_t(width) + size_t(176 + 80)) * 3;
    EXPECT_NEAR(p[0], 128, 1);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    // Its label row has light pixels ("1 bus_walk_in").
    int lit = 0;
    for (int y = 28 + 120; y < 28 + 132; ++y)
        for (int x = 176; x < 176 + 160; ++x)
            lit += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3] > 150;
    EXPECT_GT(lit, 40);
}

TEST(ContactSheetPicture, ToolWritesTheWholeStory) {
    const std::string d = temp_dir("sheet");
    const ProcResult r = run_program(
        {VZ_RENDER_BIN, "--contact-sheet", d + "/s.png", "--trace", d + "/t"}, kit_dir());
    ASSERT_EQ(r.status, 0) << r.err;
    const RgbImage img = read_png_rgb(d + "/s.png");
    EXPECT_EQ(img.width, 1520);
    EXPECT_EQ(img.height, 1148);
    // Alone, a contact sheet run stops once the main part is over.
    const ProcResult alone =
        run_program({VZ_RENDER_BIN, "--contact-sheet", d + "/a.png"}, kit_dir());
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(read_png_rgb(d + "/a.png").rgb, img.rgb);
    EXPECT_EQ(alone.out.find("Temps"), std::string::npos);
}

}   // namespace
