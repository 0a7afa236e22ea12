// SPDX-License-Identifier: MIT
// The show started again in the same process: every run after the first, and
// every run after one that ended early, gives the trace, the console bytes
// and the status of the player's own fresh run.
#include <gtest/gtest.h>

#include <string>

#include "gfx/gfx.h"
#include "host/ideal/ideal_host.h"
#include "platform/host.h"
#include "tests/support/test_support.h"

namespace {

struct ShowRun {
    int status = -1;
    std::string trace, console, errors;
};

ShowRun run_here(const std::string& dir, int refresh, int64_t key, int64_t cut = 0) {
    ShowRun r;
    InDirectory in(dir);
    if (!in.ok()) return r;
    IdealOptions o;
    o.refresh = refresh;
    o.key_at_retrace = key;
    o.max_retraces = cut;
    o.trace_path = dir + "/trace-here";
    o.console = &r.console;
    o.errors = &r.errors;
    r.status = run_ideal(o);
    r.trace = read_file(o.trace_path);
    return r;
}

ShowRun run_fresh(const std::string& dir, int refresh, int64_t key) {
    std::vector<std::string> args = {VZ_RENDER_BIN, "--no-progress",
                                     "--refresh",   std::to_string(refresh),
                                     "--trace",     dir + "/trace-fresh"};
    if (key > 0) args.insert(args.end(), {"--key-at-retrace", std::to_string(key)});
    const ProcResult p = run_program(args, dir);
    return {p.status, read_file(dir + "/trace-fresh"), p.out, without_data_warnings(p.err)};
}

void expect_same(const ShowRun& got, const ShowRun& want, const std::string& what) {
    EXPECT_EQ(got.status, want.status) << what;
    EXPECT_EQ(got.console, want.console) << what;
    EXPECT_EQ(got.errors, want.errors) << what;
    EXPECT_TRUE(got.trace == want.trace) << what << ": the traces differ";
}

struct RestartCase {
    const char* name;
    int refresh;
    int64_t key;   // 0: none
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class Restart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(Restart, TwoRunsInOneProcessGiveTheFreshRun) {
    const RestartCase& c = GetParam();
    const std::string d = temp_dir(std::string("restart-") + c.name);
    copy_dir(kit_dir(), d);
    const ShowRun fresh = run_fresh(d, c.refresh, c.key);
    ASSERT_FALSE(fresh.trace.empty());
    ASSERT_NE(fresh.trace.find(" exit "), std::string::npos);
    const ShowRun first = run_here(d, c.refresh, c.key);
    const ShowRun second = run_here(d, c.refresh, c.key);
    expect_same(first, fresh, "first run");
    expect_same(second, fresh, "second run");
}

INSTANTIATE_TEST_SUITE_P(Runs, Restart,
                         ::testing::Values(RestartCase{"at_60_hz", 60, 0},
                                           RestartCase{"at_70_hz", 70, 0},
                                           // in the intro, in the main part
                                           RestartCase{"key_at_60_hz", 60, 3000},
                                           RestartCase{"key_at_70_hz", 70, 9000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The background copy and the presentation move only the blocks drawn on
// since; with every block copied and compared, as the plain copies do, the
// run is the same to the byte, with and without a key.
TEST(Restart, PlainCopiesGiveTheFreshRun) {
    const std::string d = temp_dir("restart-plain");
    copy_dir(kit_dir(), d);
    for (const int64_t key : {int64_t(0), int64_t(15203)}) {
        const ShowRun fresh = run_fresh(d, 60, key);
        ASSERT_NE(fresh.trace.find(" exit "), std::string::npos);
        frame_marks_used(false);
        const ShowRun plain = run_here(d, 60, key);
        frame_marks_used(true);
        expect_same(plain, fresh, "plain copies, key at " + std::to_string(key));
    }
}

// A run left in the middle keeps its buffers, sprites, modules and timer
// routine: the next run starts from nothing all the same.
TEST(Restart, RunsLeftInTheMiddleLeaveNothingBehind) {
    const std::string d = temp_dir("restart-cut");
    copy_dir(kit_dir(), d);
    const ShowRun fresh = run_fresh(d, 60, 0);
    // In the intro, in the main part with sprites loaded, in the finale.
    for (int64_t cut : {100, 20000, 40000}) {
        const ShowRun part = run_here(d, 60, 0, cut);
        EXPECT_EQ(part.status, 0);
        expect_same(run_here(d, 60, 0), fresh, "after a run cut at " + std::to_string(cut));
    }
}

// A run that the music system ends with an error (no finale module) leaves
// the main part's module loaded and the display in graphics mode.
TEST(Restart, ARunAfterAMusicErrorIsTheFreshRun) {
    const std::string kit = temp_dir("restart-kit");
    copy_dir(kit_dir(), kit);
    const std::string broken = temp_dir("restart-broken");
    copy_dir(kit_dir(), broken);
    ASSERT_EQ(std::remove((broken + "/conspir.xm").c_str()), 0);
    const ShowRun fresh = run_fresh(kit, 70, 0);
    const ShowRun failed = run_here(broken, 70, 0);
    EXPECT_EQ(failed.status, 255);
    EXPECT_NE(failed.errors.find("MIDAS Error: "), std::string::npos);
    expect_same(run_here(kit, 70, 0), fresh, "after a music error");
}

}   // namespace
