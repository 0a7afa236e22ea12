// SPDX-License-Identifier: MIT
// The whole program on the ideal machine: console bytes, error stream, exit
// status and the display/music trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/ideal/ideal_host.h"
#include "platform/dos.h"
#include "shots/shots.h"
#include "tests/support/show_fixture.h"

namespace {

ProcResult render(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), VZ_RENDER_BIN);
    return run_program(args, dir);
}

long count_lines(const std::vector<std::string>& trace, const std::string& what, long from = 0,
                 long to = 1L << 40) {
    return std::count_if(trace.begin(), trace.end(), [&](const std::string& l) {
        const long n = std::stol(l);
        return l.find(what) != std::string::npos && n >= from && n <= to;
    });
}

TEST(ProgramRun, KeyDuringIntroGivesOneQuickFinalePass) {
    const std::string d = temp_dir("key1");
    copy_dir(kit_dir(), d);
    const ProcResult r = render(d, {"--trace", d + "/trace", "--key-at-retrace", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto trace = read_lines(d + "/trace");
    // The key stays waiting: the intro ends, the main part never calls a
    // shot, and each greetings picture is held for one retrace.
    EXPECT_EQ(trace_retrace_of(trace, "key"), 1);
    const long play = trace_retrace_of(trace, "music play Ruziv1.xm");
    const long finale = trace_retrace_of(trace, "music play conspir.xm");
    ASSERT_GE(play, 1);
    EXPECT_EQ(finale, play);   // no time passes in the main part
    const long exit_at = trace_retrace_of(trace, "exit 0");
    EXPECT_EQ(exit_at - finale, 7);
    EXPECT_EQ(trace.back(), std::to_string(exit_at) + " exit 0");
    EXPECT_EQ(r.out, empty_entries(100) + SIGN_OFF_TEXT + time_lines((exit_at - play) / 60));
    EXPECT_EQ(r.err, "");
}

TEST(ProgramRun, TwoRunsGiveTheSameTrace) {
    const std::string d = temp_dir("same");
    copy_dir(kit_dir(), d);
    // Through the intro and well into the main part.
    ASSERT_EQ(render(d, {"--trace", d + "/a", "--max-retraces", "3000"}).status, 0);
    ASSERT_EQ(render(d, {"--trace", d + "/b", "--max-retraces", "3000"}).status, 0);
    const std::string a = read_file(d + "/a");
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, read_file(d + "/b"));
}

TEST(ProgramRun, NormalRunToTheEnd) {
    // No key: the intro, the 71 positions and 24 finale passes.
    const std::string d = temp_dir("full");
    copy_dir(kit_dir(), d);
    const ProcResult r = render(d, {"--trace", d + "/trace"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto trace = read_lines(d + "/trace");
    EXPECT_EQ(trace_retrace_of(trace, "mode 101"), 0);
    const long play = trace_retrace_of(trace, "music play Ruziv1.xm");
    const long finale = trace_retrace_of(trace, "music play conspir.xm");
    const long exit_at = trace_retrace_of(trace, "exit 0");
    // The intro runs until demo time 500 (600 retraces at 60 Hz).
    EXPECT_EQ(play, 600);
    // The main part ends on the first pass after demo time 9750.
    EXPECT_GE(finale - play, 9750 * 60 / 50);
    EXPECT_LT(finale - play, 9750 * 60 / 50 + 200);
    // 24 passes of 2,900 held retraces each.
    EXPECT_EQ(exit_at - finale, 24 * 2900);
    EXPECT_EQ(count_lines(trace, "music stop Ruziv1.xm"), 1);
    EXPECT_EQ(count_lines(trace, "music free Ruziv1.xm ok"), 1);
    EXPECT_EQ(count_lines(trace, "music stop conspir.xm"), 1);
    EXPECT_EQ(count_lines(trace, "mode 3"), 1);
    EXPECT_EQ(r.out, empty_entries(100) + SIGN_OFF_TEXT + time_lines((exit_at - play) / 60));
    EXPECT_EQ(r.err, "");
}

TEST(ProgramRun, WithoutConfigurationFilePrintsHelpAndStaysInTextMode) {
    const std::string d = temp_dir("nocfg");
    copy_dir(kit_dir(), d);
    std::filesystem::remove(d + "/Vz_defs._Vz");
    const ProcResult r = render(d, {"--trace", d + "/trace", "--key-at-retrace", "30"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto trace = read_lines(d + "/trace");
    EXPECT_EQ(count_lines(trace, "mode 101"), 0);
    EXPECT_EQ(count_lines(trace, "mode 3"), 1);
    const long play = trace_retrace_of(trace, "music play Ruziv1.xm");
    const long exit_at = trace_retrace_of(trace, "exit 0");
    EXPECT_EQ(r.out,
              help_text() + empty_entries(100) + SIGN_OFF_TEXT + time_lines((exit_at - play) / 60));
}

struct MusicFailure {
    const char* name;
    const char* broken;    // which module is broken
    std::string content;   // what the file holds ("" with missing = true)
    bool missing;
    std::string console;   // after the " N" listing and the sign-off
    int from;              // first empty sprite-table entry listed
};

void PrintTo(const MusicFailure& c, std::ostream* os) { *os << c.name; }

class MusicFailurePaths : public ::testing::TestWithParam<MusicFailure> {};

TEST_P(MusicFailurePaths, ExitWithTheMusicSystemsError) {
    const MusicFailure& c = GetParam();
    const std::string d = minimal_show_dir(c.name);
    const std::string file = d + "/" + c.broken;
    if (c.missing)
        std::filesystem::remove(file);
    else
        write_file(file, c.content);
    const ProcResult r = render(d, {"--trace", d + "/trace", "--key-at-retrace", "5"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, empty_entries(c.from) + SIGN_OFF_TEXT + c.console);
    const std::string err = without_data_warnings(r.err);
    ASSERT_EQ(err.rfind("MIDAS Error: ", 0), 0u) << r.err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    const auto trace = read_lines(d + "/trace");
    EXPECT_EQ(trace.back().substr(trace.back().find(' ')), " exit 255");
    EXPECT_EQ(count_lines(trace, std::string("music load ") + c.broken + " fail"), 1);
}

const std::string path_a = "T'as chi\x82 dans la pate!\n";
const std::string path_b = "Bouillie: le code a plat\x82 a cause de midas!\n";

INSTANTIATE_TEST_SUITE_P(
    Paths, MusicFailurePaths,
    ::testing::Values(
        MusicFailure{"a_missing", "Ruziv1.xm", "", true, path_a, 0},
        MusicFailure{"a_empty", "Ruziv1.xm", "", false, path_a, 0},
        MusicFailure{"a_garbage", "Ruziv1.xm", std::string(3000, 'x'), false, path_a, 0},
        MusicFailure{"a_truncated", "Ruziv1.xm", tiny_xm().substr(0, 70), false, path_a, 0},
        MusicFailure{"b_missing", "conspir.xm", "", true, path_b, 100},
        MusicFailure{"b_garbage", "conspir.xm", "GIF87a not a module", false, path_b, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramRun, MissingPicturesStillRunToTheEnd) {
    // Only the configuration file and the modules: every picture is missing.
    const std::string d = minimal_show_dir("nopics");
    const ProcResult r = render(d, {"--trace", d + "/trace", "--key-at-retrace", "2000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto trace = read_lines(d + "/trace");
    const long play = trace_retrace_of(trace, "music play Ruziv1.xm");
    const long exit_at = trace_retrace_of(trace, "exit 0");
    EXPECT_EQ(r.out, empty_entries(100) + SIGN_OFF_TEXT + time_lines((exit_at - play) / 60));
}

TEST(ProgramRun, RefreshRateScalesTheIntro) {
    // At 70 Hz with the rate configured, demo time 500 takes 700 retraces.
    const std::string d = minimal_show_dir("r70");
    write_file(d + "/Vz_defs._Vz", "\nVblank_rate: 70\n");
    const ProcResult r =
        render(d, {"--refresh", "70", "--trace", d + "/trace", "--max-retraces", "800"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(trace_retrace_of(read_lines(d + "/trace"), "music play Ruziv1.xm"), 700);
}

TEST(ProgramRun, MaxRetracesEndsTheRunWithCompleteFiles) {
    const std::string d = minimal_show_dir("max");
    const ProcResult r = render(d, {"--trace", d + "/trace", "--max-retraces", "42"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_lines(d + "/trace").back(), "42 exit 0");
}

// With no machine installed every service answers as a machine that does
// nothing would: no key, no time, no output, and a music system that never
// starts; none of them reaches for a machine that is not there.
TEST(ProgramRun, ServicesWithoutAMachineDoNothing) {
    install_machine(nullptr);
    program_reset();
    EXPECT_FALSE(dos_kbhit());
    EXPECT_EQ(dos_timer_ticks(), 0u);
    dos_idle_until_tick(0);
    EXPECT_EQ(dos_printf("%d", 1234), 4);
    music_init();
    MusicModule* m = nullptr;
    EXPECT_EQ(music_load_module("Ruziv1.xm", 1, nullptr, &m), MUSIC_ERR_NOT_INIT);
    uint32_t sync = 0;
    EXPECT_EQ(music_measure_retrace(&sync), MUSIC_ERR_NOT_INIT);
    EXPECT_EQ(music_free_module(nullptr), MUSIC_ERR_NOT_INIT);
    EXPECT_EQ(music_playing_name(), "");
    music_close();
    try {
        music_error(MUSIC_ERR_OPEN);
        ADD_FAILURE() << "music_error returned";
    } catch (const ShowExit& e) {
        EXPECT_EQ(e.status, 255);
    }
    vesa_set_mode(0x101);
    EXPECT_EQ(vga_current_mode(), 0x101);
    program_reset();
    EXPECT_EQ(vga_current_mode(), 3);
}

// What a host follows of the show: the refresh rate it read, then its phases
// in order, each at the retrace it begins, and the length the show names.
struct PhaseLog final : ShowObserver {
    std::string log;
    void on_refresh_rate(int32_t rate) override {
        log += "rate " + std::to_string(rate) + " at " + std::to_string(ideal_retraces()) + "\n";
    }
    void on_phase(const ShowPhase& p) override {
        const char* kinds[] = {"intro", "main", "finale"};
        log += std::string(kinds[p.kind]) + " " + std::to_string(p.position) + " " +
               std::to_string(p.pass) + " at " + std::to_string(ideal_retraces()) + "\n";
    }
};

struct PhaseCase {
    const char* name;
    int config_rate;
    int64_t key;   // 0: none
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class ShowPhases : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(ShowPhases, FollowTheScheduleTheShowNames) {
    const PhaseCase& c = GetParam();
    const std::string d = temp_dir(std::string("phases-") + c.name);
    copy_dir(kit_dir(), d);
    write_file(d + "/Vz_defs._Vz", "\nVblank_rate: " + std::to_string(c.config_rate) + "\n");
    PhaseLog seen;
    std::string trace;
    {
        InDirectory in(d);
        ASSERT_TRUE(in.ok());
        set_show_observer(&seen);
        IdealOptions o;
        o.trace_path = d + "/trace";
        o.key_at_retrace = c.key;
        std::string console;
        o.console = &console;
        EXPECT_EQ(run_ideal(o), 0);
        set_show_observer(nullptr);
    }
    const auto lines = read_lines(d + "/trace");
    const long main_start = trace_retrace_of(lines, "music play Ruziv1.xm");
    const long finale_start = trace_retrace_of(lines, "music play conspir.xm");
    ASSERT_GT(main_start, 0);
    ASSERT_GT(finale_start, main_start);

    // The refresh rate before the intro; the main part when its music plays,
    // then every position; a pass of the finale every pass's frames, from its
    // music on, until the key cuts it.
    std::string want = "rate " + std::to_string(c.config_rate) + " at 0\nintro 0 0 at 0\n";
    want += "main 0 0 at " + std::to_string(main_start) + "\n";
    const std::string& got = seen.log;
    const size_t first_position = got.find("main 1 0 at ");
    ASSERT_NE(first_position, std::string::npos) << got;
    EXPECT_EQ(got.substr(0, first_position), want);
    for (int p = 1; p <= SHOW_LENGTH.last_position; ++p)
        EXPECT_NE(got.find("main " + std::to_string(p) + " 0 at "), std::string::npos) << p;
    EXPECT_EQ(got.find("main " + std::to_string(SHOW_LENGTH.last_position + 1) + " "),
              std::string::npos);
    const int passes = c.key ? 2 : SHOW_LENGTH.finale_passes;
    for (int pass = 1; pass <= SHOW_LENGTH.finale_passes; ++pass) {
        const std::string line =
            "finale 0 " + std::to_string(pass) + " at " +
            std::to_string(finale_start + (pass - 1) * SHOW_LENGTH.finale_pass_frames) + "\n";
        EXPECT_EQ(got.find(line) != std::string::npos, pass <= passes) << line << got;
    }
    if (!c.key) {
        // The length the show names is the length it runs.
        EXPECT_NEAR(double(main_start),
                    double(c.config_rate) * SHOW_LENGTH.intro_ticks / SHOW_LENGTH.ticks_per_second,
                    2.0);
        EXPECT_NEAR(
            double(finale_start - main_start),
            double(c.config_rate) * SHOW_LENGTH.main_part_ticks / SHOW_LENGTH.ticks_per_second,
            2.0);
        EXPECT_EQ(std::stol(lines.back()) - finale_start,
                  int64_t(SHOW_LENGTH.finale_passes) * SHOW_LENGTH.finale_pass_frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ShowPhases,
                         ::testing::Values(PhaseCase{"at_60", 60, 0}, PhaseCase{"at_70", 70, 0},
                                           // in the second pass of the finale
                                           PhaseCase{"key_in_the_finale", 60,
                                                     600 + 11702 + 2900 + 50}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShowLength, EndsTheMainPartWhereTheTimelineDoes) {
    EXPECT_EQ(SHOW_LENGTH.main_part_ticks, timeline[SHOW_LENGTH.last_position - 1] + 1);
    EXPECT_EQ(timeline[SHOW_LENGTH.last_position], 9999999);
    EXPECT_EQ(SHOW_LENGTH.last_position, TIMELINE_SIZE - 2);
}

}   // namespace
