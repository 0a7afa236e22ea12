// SPDX-License-Identifier: MIT
// The whole program on the asset kit: intro, main part and a finale cut by a
// key in its second pass. Console bytes, exit status and the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "tests/support/test_support.h"

namespace {

constexpr int PASS_FRAMES = 6 * 400 + 500;

// Retrace of the first trace line containing `what`, or -1.
long retrace_of(const std::vector<std::string>& trace, const std::string& what) {
    for (const std::string& l : trace)
        if (l.find(what) != std::string::npos) return std::stol(l);
    return -1;
}

ProcResult render(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), VZ_RENDER_BIN);
    return run_program(args, dir);
}

std::string expected_console(long seconds) {
    std::string s;
    for (int i = 100; i <= 256; ++i) s += " " + std::to_string(i);
    s += SIGN_OFF_TEXT;
    s += "Temps calcul\x82 de l'execution: " + std::to_string(seconds) + " seconds..\n";
    s += " si le temps est incorrect,editez le fichier config\n";
    s += "\n";
    return s;
}

TEST(WholeShow, KeyInTheSecondFinalePass) {
    const std::string d = temp_dir("shots_full_run");
    copy_dir(kit_dir(), d);

    // Where the finale starts: the main part ends the same way every time.
    ASSERT_EQ(render(d, {"--trace", d + "/probe", "--max-retraces", "14000"}).status, 0);
    const auto probe = read_lines(d + "/probe");
    const long finale = retrace_of(probe, "music play conspir.xm");
    ASSERT_GT(finale, 0);
    const long key = finale + PASS_FRAMES + 1000;   // third picture of pass 2

    const ProcResult a = render(d, {"--trace", d + "/a", "--key-at-retrace", std::to_string(key)});
    const ProcResult b = render(d, {"--trace", d + "/b", "--key-at-retrace", std::to_string(key)});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.err, "");

    const auto trace = read_lines(d + "/a");
    const long play = retrace_of(trace, "music play Ruziv1.xm");
    const long stop = retrace_of(trace, "music stop conspir.xm");
    const long exit_at = retrace_of(trace, "exit 0");
    ASSERT_GT(play, 0);
    EXPECT_EQ(retrace_of(trace, "music play conspir.xm"), finale);
    EXPECT_EQ(retrace_of(trace, " key"), key);
    // Pass 2 ends soon after the key: the remaining pictures one frame each.
    EXPECT_GT(stop, key);
    EXPECT_LT(stop, key + 10);
    EXPECT_EQ(trace.back(), std::to_string(exit_at) + " exit 0");

    // The clock restarts with the main part's music; the seconds are the
    // retraces since then at 60 Hz.
    EXPECT_EQ(a.out, expected_console((exit_at - play) / 60));
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(read_file(d + "/a"), read_file(d + "/b"));
    std::filesystem::remove_all(d);
}

}   // namespace
