// SPDX-License-Identifier: MIT
// The real-time host when things go wrong around it: no sound device, no
// display, SIGINT and SIGTERM (from a terminal and in a window), and a
// read-only data directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/player_process.h"
#include "tests/support/show_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string shut_down_head = empty_entries(100) + SIGN_OFF_TEXT;

// The console after a normal shut-down, whatever the running time.
::testing::AssertionResult is_normal_shut_down(const std::string& out) {
    if (out.compare(0, shut_down_head.size(), shut_down_head) != 0)
        return ::testing::AssertionFailure() << "no listing and sign-off: " << out.substr(0, 80);
    const std::string tail = out.substr(shut_down_head.size());
    const std::string key = "Temps calcul\x82 de l'execution: ";
    if (tail.compare(0, key.size(), key) != 0)
        return ::testing::AssertionFailure() << "no time line: " << tail;
    const long seconds = std::stol(tail.substr(key.size()));
    if (tail != time_lines(seconds)) return ::testing::AssertionFailure() << "tail: " << tail;
    return ::testing::AssertionSuccess();
}

struct DeviceCase {
    const char* name;
    const char* video;
    const char* audio;
    bool silent;       // the music system says it plays silently
    bool windowless;   // the player says it plays without a window
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class RealtimeHostDevices : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(RealtimeHostDevices, ShowEndsNormally) {
    const DeviceCase& c = GetParam();
    const std::string d = minimal_show_dir(std::string("rtdev-") + c.name);
    const ProcResult r = run_program(
        {VZ_DEMO_BIN}, d,
        {std::string("SDL_VIDEODRIVER=") + c.video, std::string("SDL_AUDIODRIVER=") + c.audio,
         "DISPLAY=", "WAYLAND_DISPLAY=", "VZDEMO_KEY_AFTER=0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(is_normal_shut_down(r.out));
    // One line says why there is no window (SDL's own words in it).
    std::string err = without_data_warnings(r.err);
    const std::string no_window = "vzdemo: playing without a window: no display found (";
    const size_t at = err.find(no_window);
    EXPECT_EQ(at != std::string::npos, c.windowless) << err;
    if (at != std::string::npos) err.erase(at, err.find('\n', at) + 1 - at);
    EXPECT_EQ(err, c.silent ? "vzdemo: no sound device, the music plays silently\n" : "");
}

// SDL left to choose: the libraries it tries print nothing of their own
// (ALSA's "cannot find card", Wayland's "XDG_RUNTIME_DIR is invalid").
TEST(RealtimeHostDevicesProbed, OnlyThePlayerSaysWhatItFound) {
    const std::string d = minimal_show_dir("rtdev-probed");
    const ProcResult r =
        run_program({VZ_DEMO_BIN}, d,
                    {"SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY=",
                     "XDG_RUNTIME_DIR=", "VZDEMO_KEY_AFTER=0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(without_data_warnings(r.err));
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("vzdemo: ", 0), 0u) << "not the player's: " << line;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RealtimeHostDevices,
    ::testing::Values(DeviceCase{"no_audio_device", "dummy", "none-such", true, false},
                      DeviceCase{"no_display", "none-such", "dummy", false, true},
                      DeviceCase{"no_display_no_audio_device", "offscreen-none", "none-such", true,
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- signals -------------------------------------------------------------------

struct SignalCase {
    const char* name;
    int sig;
    bool windowed;   // SDL's dummy display; otherwise no display (terminal keys)
    int count;       // signals sent one after the other
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class RealtimeHostSignals : public ::testing::TestWithParam<SignalCase> {};

// The player with its standard input on a pseudo-terminal (so that, with no
// window, it puts the terminal in raw mode), output to files.
PlayerProcess::Setup on_terminal(const std::string& dir, std::vector<std::string> env) {
    env.insert(env.end(),
               {"SDL_AUDIODRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY=", "VZDEMO_KEY_AFTER="});
    return {dir, env, {}, true, ""};
}

TEST_P(RealtimeHostSignals, ShutsDownCleanlyWithStatus128PlusSignal) {
    const SignalCase& c = GetParam();
    const std::string d = minimal_show_dir(std::string("rtsig-") + c.name);
    std::vector<std::string> env = {std::string("SDL_VIDEODRIVER=") +
                                    (c.windowed ? "dummy" : "none-such")};
    if (c.count > 1) {
        // The second signal leaves at once, on purpose without joining the
        // host's threads: a thread sanitizer build must not call that a leak.
        const char* t = std::getenv("TSAN_OPTIONS");
        env.push_back(std::string("TSAN_OPTIONS=") + (t ? t : "") + ":report_thread_leaks=0");
    }
    PlayerProcess p(on_terminal(d, env));
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_until_running()) << p.err();
    EXPECT_EQ(p.terminal_raw(), !c.windowed);
    for (int i = 0; i < c.count; ++i) p.signal(c.sig);
    const int st = p.wait_exit();
    ASSERT_EQ(exit_of(st), "exit " + std::to_string(128 + c.sig)) << p.err();
    EXPECT_TRUE(p.terminal_as_before());
    // One signal ends the show like a key: the normal shut-down, the music
    // system closed (its time lines are the last thing before closing).
    if (c.count == 1) {
        EXPECT_TRUE(is_normal_shut_down(p.out()));
    }
    EXPECT_EQ(without_data_warnings(p.err()),
              c.windowed ? ""
                         : "vzdemo: playing without a window: no display found (none-such not "
                           "available; DISPLAY or WAYLAND_DISPLAY names one)\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, RealtimeHostSignals,
                         ::testing::Values(SignalCase{"sigint_terminal", SIGINT, false, 1},
                                           SignalCase{"sigterm_terminal", SIGTERM, false, 1},
                                           SignalCase{"sighup_terminal", SIGHUP, false, 1},
                                           SignalCase{"sigquit_terminal", SIGQUIT, false, 1},
                                           SignalCase{"sigint_window", SIGINT, true, 1},
                                           SignalCase{"sigterm_window", SIGTERM, true, 1},
                                           SignalCase{"sighup_window", SIGHUP, true, 1},
                                           SignalCase{"sigint_twice_terminal", SIGINT, false, 2},
                                           SignalCase{"sigquit_twice_terminal", SIGQUIT, false, 2},
                                           SignalCase{"sigterm_twice_window", SIGTERM, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The player has started its show with the terminal in raw mode.
::testing::AssertionResult runs_raw(PlayerProcess& p) {
    if (!p.started()) return ::testing::AssertionFailure() << "not started";
    if (!p.wait_until_running()) return ::testing::AssertionFailure() << "not running: " << p.err();
    if (!p.terminal_raw()) return ::testing::AssertionFailure() << "the terminal is not raw";
    return ::testing::AssertionSuccess();
}

// Signals that end the program the way they always do: the terminal first.
class RealtimeHostFatalSignals : public ::testing::TestWithParam<int> {};

TEST_P(RealtimeHostFatalSignals, GiveTheTerminalBackAndEndTheProgram) {
    const std::string d = minimal_show_dir("rtfatal");
    PlayerProcess p(on_terminal(d, {"SDL_VIDEODRIVER=none-such"}));
    ASSERT_TRUE(runs_raw(p));
    p.signal(GetParam());
    EXPECT_EQ(exit_of(p.wait_exit()), "killed by signal " + std::to_string(GetParam()));
    EXPECT_TRUE(p.terminal_as_before());
}

INSTANTIATE_TEST_SUITE_P(Signals, RealtimeHostFatalSignals,
                         ::testing::Values(SIGUSR1, SIGALRM, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// With no display, the show's key comes from the terminal: also when SDL
// would fall back by itself on a video driver that shows nothing.
class RealtimeHostTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(RealtimeHostTerminal, KeyOnTheTerminalEndsTheShowAndRestoresTheTerminal) {
    const std::string d = minimal_show_dir("rt-termkey");
    PlayerProcess p(on_terminal(d, {std::string("SDL_VIDEODRIVER=") + GetParam()}));
    ASSERT_TRUE(runs_raw(p));
    p.type("x");
    const int st = p.wait_exit();
    EXPECT_EQ(exit_of(st), "exit 0") << p.err();
    EXPECT_TRUE(p.terminal_as_before());
    EXPECT_TRUE(p.terminal_canonical_with_echo());
    EXPECT_TRUE(is_normal_shut_down(p.out()));
}

INSTANTIATE_TEST_SUITE_P(Drivers, RealtimeHostTerminal, ::testing::Values("", "none-such"),
                         [](const auto& info) {
                             return std::string(*info.param ? "unknown_driver" : "sdl_chooses");
                         });

// Ctrl-Z stops the player with the terminal given back; going on makes it
// raw again, and a key still ends the show.
TEST(RealtimeHostTerminal, CtrlZStopsWithTheTerminalRestoredAndGoesOnRaw) {
    const std::string d = minimal_show_dir("rt-ctrlz");
    PlayerProcess p(on_terminal(d, {"SDL_VIDEODRIVER="}));
    ASSERT_TRUE(runs_raw(p));
    p.type("\x1a");   // Ctrl-Z: SIGTSTP from the terminal
    ASSERT_TRUE(p.wait_until_stopped()) << p.err();
    EXPECT_TRUE(p.terminal_as_before());
    p.signal(SIGCONT);
    ASSERT_TRUE(p.wait_until_continued());
    EXPECT_TRUE(p.wait_for([&] { return p.terminal_raw(); })) << "raw again after SIGCONT";
    p.type("x");
    EXPECT_EQ(exit_of(p.wait_exit()), "exit 0") << p.err();
    EXPECT_TRUE(p.terminal_as_before());
    EXPECT_TRUE(is_normal_shut_down(p.out()));
}

// (A read-only data directory: the ReadOnlyData table of the show's faults
// runs this player too.)

// The retrace timer runs from before init_demo on: its routine reads ON on
// the timer's thread while init_demo gives ON and OFF their values on the
// show's thread. (Under ThreadSanitizer this is the race the real-time host
// showed.)
TEST(RealtimeHostClock, RetraceRoutineRunsWhileStartUpSetsTheSwitchValues) {
    const std::string d = temp_dir("rt-clock");
    const std::string got = with_fresh_show([&] {
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        QuietMachine m;
        install_machine(&m);
        std::atomic<bool> stop{false};
        std::thread timer([&] {
            while (!stop.load()) retrace_callback();
        });
        init_demo();
        // A retrace after start-up signals with the value of ON (a generous
        // bound: the timer thread fires retraces without pause).
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (frame_flag.load() != 1 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::yield();
        const bool signalled = frame_flag.load() == 1;
        stop.store(true);
        timer.join();
        close_demo();
        return std::string(signalled ? "ok" : "no retrace signalled ON");
    });
    EXPECT_EQ(got, "ok");
}

}   // namespace
