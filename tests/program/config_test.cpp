// SPDX-License-Identifier: MIT
// The configuration file as the start-up routine reads it, quirks included.
#include <gtest/gtest.h>

#include "tests/support/show_fixture.h"

namespace {

// Checks what init_demo leaves behind for different configuration files and for none at all, then
// the demo clock by itself. Each test installs its own QuietMachine inside with_fresh_show before
// any show code runs, and packs what it saw into one string. That string is compared after the
// lambda has returned, so a failed step inside, such as chdir, shows up as an unexpected text.
struct ConfigCase {
    const char* name;
    std::string content;
    int rate;
    const char* file = "Vz_defs._Vz";   // the name the file has in the directory
};

// GoogleTest picks this overload for failure messages, so a failing case shows its short name and
// not its content, which can be 100,000 characters long or binary.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigFile : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFile, SetsTheRateAsTheReaderDoes) {
    const ConfigCase& c = GetParam();
    const std::string d = temp_dir(std::string("cfg-") + c.name);
    write_file(d + "/" + c.file, c.content);
    const std::string got = with_fresh_show([&] {
        // init_demo finds the configuration file through the current directory, so this must come
        // before it. The lambda returns a string, so a fatal assertion cannot be used here.
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        QuietMachine m;
        install_machine(&m);
        init_demo();
        std::string r = std::to_string(vblank_rate) + " modes";
        for (int mode : m.modes) r += " " + std::to_string(mode);
        if (!m.console.empty()) r += " console";
        return r;
    });
    // 257 is 0x101, the graphics mode. The comparison also demands that it is the only mode set
    // and that nothing went to the console, as either would lengthen the string.
    EXPECT_EQ(got, std::to_string(c.rate) + " modes 257");
}

// An expected 60 means that no usable rate was found. In the long-token case the x's and the first
// key form one token, which is not the key, so 66 is passed over and 77 counts. The binary case
// gives its length, 20 bytes, because a plain literal would end at its leading zero byte.
INSTANTIATE_TEST_SUITE_P(
    Quirks, ConfigFile,
    ::testing::Values(
        // The first character of the file is lost: a key at byte 0 is missed.
        ConfigCase{"key_at_first_byte", "Vblank_rate: 75\n", 60},
        ConfigCase{"empty_line_first", "\nVblank_rate: 75\n", 75},
        ConfigCase{"blank_first", " Vblank_rate: 75", 75},
        ConfigCase{"crlf", "\r\nVblank_rate: 72\r\n", 72},
        ConfigCase{"other_token_first", "# Vblank_rate: 85\n", 85},
        ConfigCase{"key_without_number", "\nVblank_rate: fast\n", 60},
        ConfigCase{"key_at_end", "\nVblank_rate:", 60},
        ConfigCase{"first_of_two_wins", "\nVblank_rate: 70 Vblank_rate: 90\n", 70},
        ConfigCase{"case_matters", "\nvblank_rate: 70\n", 60},
        ConfigCase{"colon_needed", "\nVblank_rate 70\n", 60},
        ConfigCase{"ctrl_z_ends_file", "\nfoo\x1A Vblank_rate: 70\n", 60},
        ConfigCase{"empty_file", "", 60},
        ConfigCase{"rate_zero_falls_back", "\nVblank_rate: 0\n", 60},
        ConfigCase{"negative_falls_back", "\nVblank_rate: -5\n", 60},
        ConfigCase{"largest_rate_kept", "\nVblank_rate: 2147483647\n", 2147483647},
        ConfigCase{"beyond_range_held", "\nVblank_rate: 99999999999\n", 2147483647},
        ConfigCase{"far_below_falls_back", "\nVblank_rate: -99999999999\n", 60},
        ConfigCase{"plus_sign", "\nVblank_rate: +72\n", 72},
        ConfigCase{"digits_then_letters", "\nVblank_rate: 75Hz\n", 75},
        ConfigCase{"long_token_stays_one_token",
                   "\n" + std::string(100000, 'x') + "Vblank_rate: 66 Vblank_rate: 77\n", 77},
        ConfigCase{"binary_noise", std::string("\x00\xff\x01 Vblank_rate:\t 71", 20), 71},
        // Names match without regard to case, as on DOS.
        ConfigCase{"name_without_case", "\nVblank_rate: 50\n", 50, "VZ_DEFS._VZ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigFile, MissingFilePrintsHelpAndKeepsTextMode) {
    const std::string d = temp_dir("cfg-missing");
    const std::string got = with_fresh_show([&] {
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        QuietMachine m;
        install_machine(&m);
        init_demo();
        // Rate, number of modes set and console text, in that order: the rate still becomes 60,
        // but no mode is set.
        return std::to_string(vblank_rate) + "|" + std::to_string(m.modes.size()) + "|" + m.console;
    });
    EXPECT_EQ(got, "60|0|" + help_text());
}

TEST(StartUp, SpriteTableAndSwitchValues) {
    const std::string d = temp_dir("startup");
    const std::string got = with_fresh_show([&] {
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        QuietMachine m;
        install_machine(&m);
        init_demo();
        std::string r;
        for (int i = 0; i < SPRITE_TABLE_SIZE; ++i) {
            const SpriteSlot* s = sprite_table[i];
            // Both sides are booleans: entries below SPRITE_SLOTS must point to a slot and the
            // rest must be null.
            if ((i < SPRITE_SLOTS) != (s != nullptr)) return "entry " + std::to_string(i);
            if (!s) continue;
            // The slots are set up while OFF is still 0.
            if (s->animate != 0 || s->visible != 0 || s->pixels || s->clip_left != 0 ||
                s->clip_top != 0 || s->clip_right != 640 || s->clip_bottom != 480 || s->offset_x ||
                s->offset_y || s->delay_count || s->first_frame || s->last_frame || s->frame_delay)
                return "slot " + std::to_string(i);
        }
        // The switches end as 1 and 255 although the slots above hold 0, so the order inside
        // init_demo matters.
        return "ok " + std::to_string(ON) + " " + std::to_string(OFF);
    });
    EXPECT_EQ(got, "ok 1 255");
}

TEST(DemoClock, RetraceRoutineAndDemoTime) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        install_machine(&m);
        // init_demo is not called here, so the test gives the clock its inputs by hand.
        ON = 1;
        OFF = 255;
        vblank_rate = 70;
        std::string r;
        // 700 retraces at 70 Hz are ten seconds: 700 x 50 / 70 = 500. The flag reads 1 because the
        // callback stores ON in it.
        for (int i = 0; i < 700; ++i) retrace_callback();
        r += std::to_string(frame_flag.load()) + " " + std::to_string(demo_time());
        // The product wraps in 32 bits as on the original.
        frame_count.store(50000000);
        vblank_rate = 60;
        r += " " + std::to_string(demo_time());
        return r;
    });
    // 50,000,000 x 50 wraps to -1,794,967,296; divided by 60: -29,916,121.
    EXPECT_EQ(got, "1 500 -29916121");
}

}   // namespace
