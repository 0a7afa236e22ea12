// The player on a virtual X server: the window shows the show's pictures, F12
// saves what the window shows, and the player's keys do not end the show.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "host/common/png_write.h"
#include "host/ideal/ideal_host.h"
#include "platform/host.h"
#include "tests/support/test_support.h"
#include "tests/tools/png_read.h"
#include "zlib.h"

namespace {

// The few X calls the test makes, looked up at run time (no X headers or
// XTest development files needed).
struct X {
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW);
    void* tst = ::dlopen("libXtst.so.6", RTLD_NOW);
    template <typename F>
    F get(void* from, const char* name) {
        return from ? reinterpret_cast<F>(::dlsym(from, name)) : nullptr;
    }
    void* (*open)(const char*) = get<void* (*)(const char*)>(lib, "XOpenDisplay");
    int (*close)(void*) = get<int (*)(void*)>(lib, "XCloseDisplay");
    unsigned char (*keycode)(void*, unsigned long) = get<unsigned char (*)(void*, unsigned long)>(lib, "XKeysymToKeycode");
    int (*flush)(void*) = get<int (*)(void*)>(lib, "XFlush");
    int (*sync)(void*, int) = get<int (*)(void*, int)>(lib, "XSync");
    unsigned long (*root)(void*) = get<unsigned long (*)(void*)>(lib, "XDefaultRootWindow");
    void* (*image)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) =
        get<void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int)>(lib, "XGetImage");
    unsigned long (*pixel)(void*, int, int) = get<unsigned long (*)(void*, int, int)>(lib, "XGetPixel");
    int (*destroy)(void*) = get<int (*)(void*)>(lib, "XDestroyImage");
    int (*fake_key)(void*, unsigned, int, unsigned long) =
        get<int (*)(void*, unsigned, int, unsigned long)>(tst, "XTestFakeKeyEvent");
    int (*fake_motion)(void*, int, int, int, unsigned long) =
        get<int (*)(void*, int, int, int, unsigned long)>(tst, "XTestFakeMotionEvent");
    bool ok() const {
        return open && close && keycode && flush && sync && root && image && pixel && destroy && fake_key &&
               fake_motion;
    }
};
constexpr unsigned long KEY_F11 = 0xFFC8, KEY_F12 = 0xFFC9, ALL_PLANES = ~0UL;
constexpr int Z_PIXMAP = 2;

struct Xvfb {
    pid_t pid = -1;
    std::string display;
    Xvfb() {
        if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            std::freopen("/dev/null", "w", stderr);
            const std::string fd = std::to_string(fds[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                    "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buf[32] = {};
        const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
        ::close(fds[0]);
        if (n > 0) display = ":" + std::string(buf, size_t(n - (buf[n - 1] == '\n')));
    }
    ~Xvfb() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

size_t lines_in(const std::string& path) { return read_lines(path).size(); }

void send_key(X& x, void* d, unsigned long sym) {
    const unsigned code = x.keycode(d, sym);
    x.fake_key(d, code, 1, 0);
    x.fake_key(d, code, 0, 0);
    x.flush(d);
}

// A copy of the asset kit for one player run, removed at the end.
struct PlayerDir {
    std::string dir;
    explicit PlayerDir(const std::string& tag) : dir(temp_dir(tag)) { copy_dir(kit_dir(), dir); }
    ~PlayerDir() { std::filesystem::remove_all(dir); }
};

// Starts the player in `dir` on the display; a key is pressed after
// `key_after` seconds. Its error stream goes to dir/err.txt.
pid_t start_player(const std::string& dir, const std::string& display, const char* key_after,
                   const std::string& pacing_log = "") {
    const pid_t player = ::fork();
    if (player == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("VZDEMO_SCALE", "1", 1);
        ::setenv("VZDEMO_KEY_AFTER", key_after, 1);
        if (!pacing_log.empty()) ::setenv("VZDEMO_PACING_LOG", pacing_log.c_str(), 1);
        std::freopen((dir + "/err.txt").c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        ::execl(VZ_DEMO_BIN, VZ_DEMO_BIN, static_cast<char*>(nullptr));
        ::_exit(121);
    }
    return player;
}

// What the window (centred on the 1280x1024 screen) shows, as RGB bytes.
bool window_rgb(X& x, void* d, std::vector<uint8_t>& rgb) {
    void* img = x.image(d, x.root(d), 320, 272, 640, 480, ALL_PLANES, Z_PIXMAP);
    if (!img) return false;
    rgb.resize(640 * 480 * 3);
    for (int yy = 0; yy < 480; ++yy)
        for (int xx = 0; xx < 640; ++xx) {
            const unsigned long p = x.pixel(img, xx, yy);
            uint8_t* q = rgb.data() + (size_t(yy) * 640 + size_t(xx)) * 3;
            q[0] = uint8_t(p >> 16);
            q[1] = uint8_t(p >> 8);
            q[2] = uint8_t(p);
        }
    x.destroy(img);
    return true;
}

// The colours of a 640x480 picture, as a checksum of its RGB bytes.
unsigned long rgb_sum(const uint8_t* rgb) { return crc32(0L, rgb, 640 * 480 * 3); }

// A virtual X server and a connection to it, for each test.
class PlayerOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << "no X11/XTest libraries";
        server = std::make_unique<Xvfb>();
        if (server->display.empty()) GTEST_SKIP() << "no Xvfb";
        d = x.open(server->display.c_str());
        ASSERT_NE(d, nullptr) << server->display;
    }
    void TearDown() override {
        if (d) x.close(d);
    }
    X x;
    std::unique_ptr<Xvfb> server;
    void* d = nullptr;
};

TEST_F(PlayerOnX, WindowShowsOnlyPicturesOfTheShow) {
    const PlayerDir kit("pictures");
    const std::string& dir = kit.dir;
    // The picture of every retrace the ideal machine shows over the first 14
    // seconds: the intro's slide and still, and the main part, where most
    // retraces show the picture of the one before.
    const std::string sums = run_in_child([&] {
        if (::chdir(dir.c_str()) != 0) return std::string("chdir");
        std::ostringstream out;
        IdealOptions o;
        o.max_retraces = 14 * 60;
        std::string console;
        o.console = &console;
        std::vector<uint8_t> rgb(640 * 480 * 3);
        o.on_retrace = [&](int64_t, const DisplaySnapshot& s) {
            snapshot_to_rgb(s, rgb.data());
            out << rgb_sum(rgb.data()) << " ";
        };
        run_ideal(o);
        return out.str();
    });
    std::vector<unsigned long> ideal;   // retrace n's picture at n - 1
    std::istringstream in(sums);
    for (unsigned long v; in >> v;) ideal.push_back(v);
    ASSERT_GT(std::set<unsigned long>(ideal.begin(), ideal.end()).size(), 100u) << sums.substr(0, 200);

    const pid_t player = start_player(dir, server->display, "13");
    // Look at the window (centred on the 1280x1024 screen) every third of a second.
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<uint8_t> rgb(640 * 480 * 3);
    std::set<unsigned long> seen;
    int looks = 0, foreign = 0;
    size_t at = 0;   // the earliest retrace the window may show now
    std::string first_foreign;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(12500)) {
        ASSERT_TRUE(window_rgb(x, d, rgb));
        const unsigned long v = rgb_sum(rgb.data());
        ++looks;
        seen.insert(v);
        // Each look shows the picture of a retrace no earlier than the last
        // look's: a picture out of the show, or out of its order, is foreign.
        size_t r = at;
        while (r < ideal.size() && ideal[r] != v) ++r;
        if (r < ideal.size()) {
            at = r;
        } else if (foreign++ == 0) {
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            first_foreign = std::to_string(t) + " s, after retrace " + std::to_string(at + 1);
            write_png_rgb(dir + "/../foreign.png", rgb.data(), 640, 480, 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(330));
    }
    int st = 0;
    ::waitpid(player, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << read_file(dir + "/err.txt");
    EXPECT_EQ(foreign, 0) << "of " << looks << " looks at the window, the first at " << first_foreign
                          << " (saved beside the test directory as foreign.png)";
    // The window went along with the show: the slide, the still, the scenes.
    EXPECT_GE(seen.size(), 8u) << looks << " looks";
}

TEST_F(PlayerOnX, F12SavesTheWindowsPictureAndNeitherKeyEndsTheShow) {
    const PlayerDir kit("onx");
    const std::string& dir = kit.dir;
    const std::string log = dir + "/pacing.log";
    const pid_t player = start_player(dir, server->display, "6", log);
    // Wait until the window shows pictures.
    for (int i = 0; i < 200 && lines_in(log) < 90; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(lines_in(log), 90u) << read_file(dir + "/err.txt");

    // The window is centred on the 1280x1024 screen; the pointer gives it the keyboard.
    x.fake_motion(d, 0, 640, 512, 0);
    x.sync(d, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Hold the player still, look at its window, press F12, let it go on: the
    // screenshot must be what the window showed. A hold that caught the
    // player between taking a picture and drawing it shows the one before;
    // then try again.
    int exact = 0, tries = 0;
    size_t lit = 0;
    std::vector<uint8_t> window;
    for (; tries < 4 && exact == 0; ++tries) {
        ::kill(player, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        x.sync(d, 0);
        ASSERT_TRUE(window_rgb(x, d, window));
        send_key(x, d, KEY_F12);
        ::kill(player, SIGCONT);
        char name[32];
        std::snprintf(name, sizeof name, "/vzdemo-%04d.png", tries + 1);
        const std::string shot = dir + name;
        for (int i = 0; i < 200 && ::access(shot.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));   // the file is complete
        const RgbImage png = read_png_rgb(shot);
        ASSERT_EQ(png.width, 640) << shot << "\n" << read_file(dir + "/err.txt");
        ASSERT_EQ(png.height, 480);
        lit = 0;
        for (size_t i = 0; i < 640 * 480; ++i)
            lit += png.rgb[i * 3] + png.rgb[i * 3 + 1] + png.rgb[i * 3 + 2] > 0;
        exact += png.rgb == window;
    }
    EXPECT_EQ(exact, 1) << "no screenshot in " << tries << " equals the window";
    EXPECT_GT(lit, size_t(640 * 480 / 2)) << "the picture should not be black";
    send_key(x, d, KEY_F11);

    int st = 0;
    ::waitpid(player, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << read_file(dir + "/err.txt");
    EXPECT_NE(read_file(dir + "/err.txt").find("screenshot saved as ./vzdemo-0001.png"), std::string::npos);
    // Neither F12 nor F11 was the show's key: it went on until the key at 6 s.
    const auto lines = read_lines(log);
    ASSERT_FALSE(lines.empty());
    long long last_us = 0;
    std::sscanf(lines.back().c_str(), "%lld", &last_us);
    EXPECT_GT(last_us, 4000000) << lines.back();
}

}  // namespace
