// SPDX-License-Identifier: MIT
// `make play`'s stages: a line each, and all a failing stage said; what it
// builds; without a display, the video it keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

// Runs the scripts behind `make play` as child processes and checks their exit status, output and
// the files they leave. The stage tests wrap a small shell command in stage.sh and compare what is
// shown with what goes to the log. The program list is read from a dry run of make, so nothing is
// compiled. The video test runs play.sh repeatedly in one directory, where each step builds on the
// files left by the step before.
ProcResult stage(const std::string& dir, const std::string& command) {
    return run_program({"/bin/sh", std::string(VZ_SOURCE_DIR) + "/scripts/stage.sh",
                        "building things", dir + "/logs/build.log", "/bin/sh", "-c", command},
                       dir);
}

TEST(PlayStages, ASucceedingStageIsOneLine) {
    const std::string d = temp_dir("stage-ok");
    const ProcResult r =
        stage(d, "for i in 1 2 3 4 5 6 7 8 9; do echo make line $i; echo warning $i >&2; done");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "play: building things\n");
    EXPECT_EQ(r.err, "");
    // Nine rounds with one line to each stream make 18, so the log has to hold stderr as well as
    // stdout.
    EXPECT_EQ(read_lines(d + "/logs/build.log").size(), 18u);
}

TEST(PlayStages, AFailingStageShowsAllItSaidAndItsStatus) {
    const std::string d = temp_dir("stage-fail");
    const ProcResult r = stage(d, "echo compiling; echo 'x.cpp:3: error: no' >&2; exit 7");
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "play: building things\n");
    // Both streams of the failed command are expected on stderr, in the order written, while
    // stdout keeps just the headline.
    EXPECT_EQ(
        r.err,
        "compiling\nx.cpp:3: error: no\nplay: building things failed (status 7; the output above "
        "is also in " +
            d + "/logs/build.log)\n");
}

// The programs `make play` builds are the ones its README tells users to run.
TEST(PlayStages, BuildsEveryProgramUsersRun) {
    const std::string d = temp_dir("play-programs");
    // Make passes its flags and level to child processes through these variables. They are unset
    // so that a test started from make gets the same dry run as one started by hand.
    const ProcResult r = run_program({"/bin/sh", "-c",
                                      "exec env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -n "
                                      "--no-print-directory programs BUILD=" +
                                          d + "/b"},
                                     VZ_SOURCE_DIR);
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("cmake --build " + d + "/b ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The added space lets the last program on the line match too. Searching with a space on both
    // sides keeps "vzdemo" from being found inside "vzdemo-render".
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at) + " ";
    for (const char* program : {"vzdemo", "vzdemo-render", "vzdemo-assets", "vzdemo-gif"})
        EXPECT_NE(line.find(std::string(" ") + program + " "), std::string::npos)
            << program << " in " << line;
}

// Without a display, play.sh renders the show to a video once and keeps it
// while the renderer and the show's files stay the same. A stand-in renderer
// counts the renders.
TEST(PlayWithoutADisplay, KeepsTheVideoWhileNothingChanged) {
    namespace fs = std::filesystem;
    const std::string b = fs::canonical(temp_dir("play-keep")).string();
    fs::create_directories(b + "/show");
    write_file(b + "/show/Ruziv1.xm", "music");
    const std::string renderer = b + "/vzdemo-render";
    // The script logs one line per run next to itself, and `$2` is the video to write. With
    // RENDER_FAILS set it leaves a partial file and exits 3. `extra` goes at the end, so a shell
    // comment there changes the file but not its behaviour.
    auto write_renderer = [&](const std::string& extra) {
        write_file(renderer,
                   "#!/bin/sh\n"
                   "echo render >>\"$0.log\"\n"
                   "[ -n \"$RENDER_FAILS\" ] && { echo part >\"$2\"; exit 3; }\n"
                   "echo video >\"$2\"\n" +
                       extra);
        ::chmod(renderer.c_str(), 0755);
    };
    write_renderer("");
    struct Step {
        const char* what;
        std::function<void()> change;
        bool fails;
        // True when the renderer is started at all, so the failing step counts too.
        bool renders;
    };
    // Order matters. The step after the failed render changes nothing yet expects a render, which
    // shows that the partial file was not kept as the video.
    const Step steps[] = {
        {"first run", [] {}, false, true},
        {"nothing changed", [] {}, false, false},
        {"a module changed", [&] { write_file(b + "/show/Ruziv1.xm", "other music"); }, false,
         true},
        {"a file added", [&] { write_file(b + "/show/Vz_defs._Vz", "xVblank_rate: 70\n"); }, false,
         true},
        {"the renderer changed", [&] { write_renderer("# rebuilt\n"); }, false, true},
        {"nothing changed again", [] {}, false, false},
        {"video removed", [&] { fs::remove(b + "/vzdemo.mp4"), fs::remove(b + "/vzdemo.y4m"); },
         false, true},
        {"a render that fails", [&] { write_file(b + "/show/Ruziv1.xm", "music"); }, true, true},
        {"after a failed render", [] {}, false, true},
        {"nothing changed at last", [] {}, false, false},
    };
    // Running total that matches the log's length, as the log is never cleared: 1, 1, 2, 3, 4, 4,
    // 5, 6, 7, 7 over the ten steps.
    size_t renders = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        // Emptied so that a desktop session running the tests does not lend play.sh its display.
        std::vector<std::string> env = {"DISPLAY=", "WAYLAND_DISPLAY="};
        if (s.fails) env.push_back("RENDER_FAILS=1");
        const ProcResult r =
            run_program({"/bin/sh", std::string(VZ_SOURCE_DIR) + "/scripts/play.sh", b}, b, env);
        EXPECT_EQ(r.status, s.fails ? 3 : 0) << r.err;
        if (s.renders) ++renders;
        EXPECT_EQ(read_lines(renderer + ".log").size(), renders);
        // Either format may be the result, so the expected message names the one that exists.
        const std::string out =
            fs::exists(b + "/vzdemo.mp4") ? b + "/vzdemo.mp4" : b + "/vzdemo.y4m";
        if (!s.fails)
            EXPECT_EQ(
                r.err,
                std::string("play: no display here; ") +
                    (s.renders ? "rendering the show to " + out + " instead\n"
                               : "the video of this build and kit is already made: " + out + "\n") +
                    "play: watch it with any video player, e.g.  ffplay " + out + "\n");
    }
}

}   // namespace
