// The real-time host when things go wrong around it: no sound device, no
// display, SIGINT and SIGTERM (from a terminal and in a window), and a
// read-only data directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/foundation/show_fixture.h"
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
    bool silent;   // the music system says it plays silently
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
    EXPECT_EQ(without_data_warnings(r.err),
              c.silent ? "vzdemo: no sound device, the music plays silently\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RealtimeHostDevices,
    ::testing::Values(DeviceCase{"no_audio_device", "dummy", "none-such", true},
                      DeviceCase{"no_display", "none-such", "dummy", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- signals -------------------------------------------------------------------

// vzdemo started with a pseudo-terminal as its standard input (so that, with
// no window, it puts the terminal in raw mode), output to files.
class HostProcess {
public:
    HostProcess(const std::string& dir, const std::vector<std::string>& env) {
        out_ = dir + "/.out";
        err_ = dir + "/.err";
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        ::tcgetattr(slave_, &initial_);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(slave_, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::close(master_);
            for (const std::string& v : env) ::putenv(const_cast<char*>(v.c_str()));
            ::execl(VZ_DEMO_BIN, VZ_DEMO_BIN, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~HostProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool started() const { return pid_ > 0; }

    // Waits (at most a generous while) until the host runs its show: the
    // show thread and the retrace timer thread exist, so the signal
    // handlers are in place.
    bool wait_until_running() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            size_t tasks = 0;
            std::error_code ec;
            for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec);
                 !ec && it != fs::directory_iterator(); ++it)
                ++tasks;
            if (tasks >= 3) return true;
            int st;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                reaped_ = true;
                status_ = st;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    void press_key() { (void)!::write(master_, "x", 1); }
    // The raw wait status, or -1 when the host did not end in time.
    int wait_exit() {
        if (reaped_) return status_;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < give_up) {
            int st;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                reaped_ = true;
                status_ = st;
                return st;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    bool terminal_raw() const {
        struct termios t{};
        ::tcgetattr(slave_, &t);
        return (t.c_lflag & (ICANON | ECHO)) == 0;
    }
    bool terminal_as_before() const {
        struct termios t{};
        ::tcgetattr(slave_, &t);
        return t.c_lflag == initial_.c_lflag && t.c_cc[VMIN] == initial_.c_cc[VMIN] &&
               t.c_cc[VTIME] == initial_.c_cc[VTIME];
    }
    std::string out() const { return read_file(out_); }
    std::string err() const { return read_file(err_); }

private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    struct termios initial_{};
    std::string out_, err_;
};

struct SignalCase {
    const char* name;
    int sig;
    bool windowed;   // SDL's dummy display; otherwise no display (terminal keys)
    int count;       // signals sent one after the other
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class RealtimeHostSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(RealtimeHostSignals, ShutsDownCleanlyWithStatus128PlusSignal) {
    const SignalCase& c = GetParam();
    const std::string d = minimal_show_dir(std::string("rtsig-") + c.name);
    std::vector<std::string> env = {
        std::string("SDL_VIDEODRIVER=") + (c.windowed ? "dummy" : "none-such"),
        "SDL_AUDIODRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY="};
    if (c.count > 1) {
        // The second signal leaves at once, on purpose without joining the
        // host's threads: a thread sanitizer build must not call that a leak.
        const char* t = std::getenv("TSAN_OPTIONS");
        env.push_back(std::string("TSAN_OPTIONS=") + (t ? t : "") + ":report_thread_leaks=0");
    }
    HostProcess p(d, env);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_until_running()) << p.err();
    EXPECT_EQ(p.terminal_raw(), !c.windowed);
    for (int i = 0; i < c.count; ++i) p.signal(c.sig);
    const int st = p.wait_exit();
    ASSERT_NE(st, -1) << "the host did not end";
    ASSERT_TRUE(WIFEXITED(st)) << "killed by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 128 + c.sig);
    EXPECT_TRUE(p.terminal_as_before());
    // One signal ends the show like a key: the normal shut-down, the music
    // system closed (its time lines are the last thing before closing).
    if (c.count == 1) {
        EXPECT_TRUE(is_normal_shut_down(p.out()));
    }
    EXPECT_EQ(without_data_warnings(p.err()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RealtimeHostSignals,
    ::testing::Values(SignalCase{"sigint_terminal", SIGINT, false, 1},
                      SignalCase{"sigterm_terminal", SIGTERM, false, 1},
                      SignalCase{"sigint_window", SIGINT, true, 1},
                      SignalCase{"sigterm_window", SIGTERM, true, 1},
                      SignalCase{"sigint_twice_terminal", SIGINT, false, 2},
                      SignalCase{"sigterm_twice_window", SIGTERM, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RealtimeHostTerminal, KeyOnTheTerminalEndsTheShowAndRestoresTheTerminal) {
    const std::string d = minimal_show_dir("rt-termkey");
    HostProcess p(d, {"SDL_VIDEODRIVER=none-such", "SDL_AUDIODRIVER=dummy", "DISPLAY=",
                      "WAYLAND_DISPLAY="});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_until_running()) << p.err();
    EXPECT_TRUE(p.terminal_raw());
    p.press_key();
    const int st = p.wait_exit();
    ASSERT_NE(st, -1) << "the host did not end";
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_TRUE(p.terminal_as_before());
    EXPECT_TRUE(is_normal_shut_down(p.out()));
}

TEST(RealtimeHostReadOnly, ShowWritesNothingIntoItsDirectory) {
    const std::string d = minimal_show_dir("rt-readonly");
    std::vector<std::pair<std::string, fs::file_time_type>> before;
    for (const auto& e : fs::directory_iterator(d)) before.emplace_back(e.path(), e.last_write_time());
    fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
    const auto dir_time = fs::last_write_time(d);
    const ProcResult r = run_program({VZ_DEMO_BIN}, d,
                                     {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                      "VZDEMO_KEY_AFTER=0.5"});
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::last_write_time(d), dir_time);
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(d)) {
        ++n;
        const auto it = std::find_if(before.begin(), before.end(),
                                     [&](const auto& b) { return b.first == e.path(); });
        ASSERT_NE(it, before.end()) << "new file " << e.path();
        EXPECT_EQ(e.last_write_time(), it->second) << e.path();
    }
    EXPECT_EQ(n, before.size());
}

// The retrace timer runs from before init_demo on: its routine reads ON on
// the timer's thread while init_demo gives ON and OFF their values on the
// show's thread. (Under ThreadSanitizer this is the race the real-time host
// showed.)
TEST(RealtimeHostClock, RetraceRoutineRunsWhileStartUpSetsTheSwitchValues) {
    const std::string d = temp_dir("rt-clock");
    const std::string got = run_in_child([&] {
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        QuietMachine m;
        install_machine(&m);
        std::atomic<bool> stop{false};
        std::thread timer([&] {
            while (!stop.load()) retrace_callback();
        });
        init_demo();
        // A retrace after start-up signals with the value of ON.
        while (frame_flag.load() != 1) std::this_thread::yield();
        stop.store(true);
        timer.join();
        close_demo();
        return std::string("ok");
    });
    EXPECT_EQ(got, "ok");
}

}  // namespace
