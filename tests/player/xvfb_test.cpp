// SPDX-License-Identifier: MIT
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
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "host/common/png_write.h"
#include "host/ideal/ideal_host.h"
#include "platform/host.h"
#include "tests/support/need_tool.h"
#include "tests/support/player_process.h"
#include "tests/support/png_read.h"
#include "tests/support/test_support.h"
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
    unsigned char (*keycode)(void*, unsigned long) =
        get<unsigned char (*)(void*, unsigned long)>(lib, "XKeysymToKeycode");
    int (*flush)(void*) = get<int (*)(void*)>(lib, "XFlush");
    int (*sync)(void*, int) = get<int (*)(void*, int)>(lib, "XSync");
    unsigned long (*root)(void*) = get<unsigned long (*)(void*)>(lib, "XDefaultRootWindow");
    void* (*image)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) =
        get<void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int)>(
            lib, "XGetImage");
    unsigned long (*pixel)(void*, int, int) = get<unsigned long (*)(void*, int, int)>(lib,
                                                                                      "XGetPixel");
    int (*destroy)(void*) = get<int (*)(void*)>(lib, "XDestroyImage");
    int (*fake_key)(void*, unsigned, int, unsigned long) =
        get<int (*)(void*, unsigned, int, unsigned long)>(tst, "XTestFakeKeyEvent");
    int (*fake_motion)(void*, int, int, int, unsigned long) =
        get<int (*)(void*, int, int, int, unsigned long)>(tst, "XTestFakeMotionEvent");
    int (*query_tree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
                      unsigned*) = get<int (*)(void*, unsigned long, unsigned long*, unsigned long*,
                                               unsigned long**, unsigned*)>(lib, "XQueryTree");
    int (*move_resize)(void*, unsigned long, int, int, unsigned, unsigned) =
        get<int (*)(void*, unsigned long, int, int, unsigned, unsigned)>(lib, "XMoveResizeWindow");
    int (*free)(void*) = get<int (*)(void*)>(lib, "XFree");
    int (*geometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*,
                    unsigned*, unsigned*) =
        get<int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*,
                    unsigned*, unsigned*)>(lib, "XGetGeometry");
    bool ok() const {
        return open && close && keycode && flush && sync && root && image && pixel && destroy &&
               fake_key && fake_motion && query_tree && move_resize && free && geometry;
    }
};
constexpr unsigned long KEY_F11 = 0xFFC8, KEY_F12 = 0xFFC9, ALL_PLANES = ~0UL;
constexpr int Z_PIXMAP = 2;

// A virtual X server of the test's own: the server picks a free display
// number itself and writes it, once it accepts connections, to a pipe
// (-displayfd); only clients with the test's cookie may connect.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
    std::string auth;   // the authority file for clients (XAUTHORITY)
    explicit Xvfb(const std::string& dir) {
        if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
        auth = dir + "/Xauthority";
        write_authority(auth);
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            std::freopen((dir + "/xvfb.log").c_str(), "w", stderr);
            const std::string fd = std::to_string(fds[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                    "-auth", auth.c_str(), "-displayfd", fd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Read the whole line: the server writes the number and the newline
        // separately and dies when the pipe is closed between the two.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        const bool complete = c == '\n' && !number.empty();
        ::close(fds[0]);
        if (complete) display = ":" + number;
    }
    ~Xvfb() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // One MIT-MAGIC-COOKIE-1 entry for any display of this host.
    static void write_authority(const std::string& path) {
        std::string e;
        auto field = [&](const std::string& b) {
            e += char(b.size() >> 8);
            e += char(b.size() & 0xFF);
            e += b;
        };
        e += "\xff\xff";   // FamilyWild
        field("");
        field("");
        field("MIT-MAGIC-COOKIE-1");
        std::string cookie(16, '\0');
        std::random_device rd;
        for (char& ch : cookie) ch = char(rd());
        field(cookie);
        write_file(path, e);
    }
};

size_t lines_in(const std::string& path) { return read_lines(path).size(); }

// The pacing log's last line: the retrace shown and the late retraces so far
// (0 and 0: none yet).
struct LogLine {
    long retrace = 0;
    long late = 0;
};
LogLine last_line(const std::string& log) {
    const auto lines = read_lines(log);
    LogLine l;
    long long us = 0;
    char mode = '?';
    if (!lines.empty())
        std::sscanf(lines.back().c_str(), "%lld %ld %c %ld", &us, &l.retrace, &mode, &l.late);
    return l;
}
long last_retrace(const std::string& log) { return last_line(log).retrace; }

void send_key(X& x, void* d, unsigned long sym) {
    const unsigned code = x.keycode(d, sym);
    x.fake_key(d, code, 1, 0);
    x.fake_key(d, code, 0, 0);
    x.sync(d, 0);   // the server has handed the key to the window
}

// A copy of the asset kit for one player run, removed at the end.
struct PlayerDir {
    std::string dir;
    explicit PlayerDir(const std::string& tag) : dir(temp_dir(tag)) { copy_dir(kit_dir(), dir); }
    ~PlayerDir() { std::filesystem::remove_all(dir); }
};

// What the window (centred on the 1280x1024 screen) shows, as the RGB bytes
// of a 640x480 picture: at a whole scale, each pixel's block must be of one
// colour (else `blocks` counts it).
bool window_rgb(X& x, void* d, std::vector<uint8_t>& rgb, int scale = 1, int* blocks = nullptr) {
    const int w = 640 * scale, h = 480 * scale;
    void* img = x.image(d, x.root(d), (1280 - w) / 2, (1024 - h) / 2, unsigned(w), unsigned(h),
                        ALL_PLANES, Z_PIXMAP);
    if (!img) return false;
    rgb.resize(640 * 480 * 3);
    for (int yy = 0; yy < 480; ++yy)
        for (int xx = 0; xx < 640; ++xx) {
            const unsigned long p = x.pixel(img, xx * scale, yy * scale);
            for (int k = 1; blocks && k < scale * scale; ++k)
                if (x.pixel(img, xx * scale + k % scale, yy * scale + k / scale) != p) {
                    ++*blocks;
                    break;
                }
            uint8_t* q = rgb.data() + (size_t(yy) * 640 + size_t(xx)) * 3;
            q[0] = uint8_t(p >> 16);
            q[1] = uint8_t(p >> 8);
            q[2] = uint8_t(p);
        }
    x.destroy(img);
    return true;
}

size_t lit_pixels(const std::vector<uint8_t>& rgb) {
    size_t lit = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) lit += rgb[i] + rgb[i + 1] + rgb[i + 2] > 0;
    return lit;
}

// The colours of a 640x480 picture, as a checksum of its RGB bytes.
unsigned long rgb_sum(const uint8_t* rgb) { return crc32(0L, rgb, 640 * 480 * 3); }

// A virtual X server and a connection to it, for each test; the player runs
// in a copy of the kit with a pacing log, until the test ends it.
class PlayerOnX : public ::testing::Test {
protected:
    void SetUp() override {
        NEED_TOOL(x.ok(), "libX11 or libXtst");
        NEED_TOOL(::access("/usr/bin/Xvfb", X_OK) == 0, "Xvfb");
        server = std::make_unique<Xvfb>(kit.dir);
        ASSERT_FALSE(server->display.empty()) << read_file(kit.dir + "/xvfb.log");
        ::setenv("XAUTHORITY", server->auth.c_str(), 1);
        d = x.open(server->display.c_str());
        ASSERT_NE(d, nullptr) << server->display << "\n" << read_file(kit.dir + "/xvfb.log");
    }
    void TearDown() override {
        if (d) x.close(d);
    }
    std::unique_ptr<PlayerProcess> start_player(int scale = 1) {
        return std::make_unique<PlayerProcess>(PlayerProcess::Setup{
            kit.dir,
            {"DISPLAY=" + server->display, "XAUTHORITY=" + server->auth, "WAYLAND_DISPLAY=",
             "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=dummy", "VZDEMO_SCALE=" + std::to_string(scale),
             "VZDEMO_KEY_AFTER=", "VZDEMO_PACING_LOG=" + log},
            {},
            false,
            ""});
    }
    // SIGINT is the show's key: the player winds the show down and exits with 130.
    void end_player(PlayerProcess& p) {
        p.signal(SIGINT);
        const int st = p.wait_exit();
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 128 + SIGINT) << exit_of(st) << "\n"
                                                                      << p.err();
    }
    const PlayerDir kit{"onx"};
    const std::string log = kit.dir + "/pacing.log";
    X x;
    std::unique_ptr<Xvfb> server;
    void* d = nullptr;
};

// At scale 1 and at 2x (the default window size on this screen), where each
// pixel of the picture is a 2x2 block.
class PlayerOnXScaled : public PlayerOnX, public ::testing::WithParamInterface<int> {};

TEST_P(PlayerOnXScaled, WindowShowsOnlyPicturesOfTheShow) {
    const int scale = GetParam();
    const std::string& dir = kit.dir;
    // The picture of every retrace the ideal machine shows over the first 14
    // seconds: the intro's slide and still, and the main part, where most
    // retraces show the picture of the one before.
    constexpr long retraces = 14 * 60;
    const std::string sums = with_fresh_show([&] {
        if (::chdir(dir.c_str()) != 0) return std::string("chdir");
        std::ostringstream out;
        IdealOptions o;
        o.max_retraces = retraces;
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
    ASSERT_GT(std::set<unsigned long>(ideal.begin(), ideal.end()).size(), 100u)
        << sums.substr(0, 200);

    // A show that falls behind (two retraces in one of its frames: the
    // machine is too busy) goes its own way from the ideal machine's, which
    // never does; a quiet run falls behind once, where the main part loads.
    // Looks after more are not judged. A run that fell behind before the
    // window had shown enough of the show is run again, at most RUNS times,
    // for a quieter stretch of the machine; then the test is skipped, saying so.
    constexpr long LATE_IN_STEP = 1;
    constexpr size_t PICTURES_SEEN = 8;   // the slide, the still, the scenes
    constexpr int RUNS = 3;
    std::vector<uint8_t> rgb(640 * 480 * 3);
    std::set<unsigned long> seen;
    int looks = 0, foreign = 0, blocks = 0;
    std::string first_foreign;
    std::vector<std::string> behind;   // the runs that fell behind too soon
    auto run = [&] {
        std::filesystem::remove(log);
        seen.clear();
        const auto player = start_player(scale);
        ASSERT_TRUE(player->started());
        // From the first picture the window presents on, look at it again and
        // again until the show has passed the retraces the ideal machine ran.
        ASSERT_TRUE(player->wait_for([&] { return lines_in(log) > 0; })) << player->err();
        size_t at = 0;   // the earliest retrace the window may show now
        int run_looks = 0;
        while (last_retrace(log) < retraces - 60) {
            ASSERT_TRUE(player->running()) << exit_of(player->wait_exit()) << "\n" << player->err();
            ASSERT_TRUE(window_rgb(x, d, rgb, scale, &blocks));
            // The picture came at the latest with the retrace after the last
            // one logged: once that one is logged, so are the late retraces
            // before the picture.
            const long shown = last_retrace(log);
            ASSERT_TRUE(player->wait_for([&] { return last_retrace(log) > shown + 1; }))
                << player->err();
            if (last_line(log).late > LATE_IN_STEP) {
                if (seen.size() < PICTURES_SEEN)
                    behind.push_back("at retrace " + std::to_string(last_retrace(log)) + " after " +
                                     std::to_string(run_looks) + " looks at " +
                                     std::to_string(seen.size()) + " pictures");
                break;
            }
            const unsigned long v = rgb_sum(rgb.data());
            ++looks;
            ++run_looks;
            seen.insert(v);
            // Each look shows the picture of a retrace no earlier than the last
            // look's: a picture out of the show, or out of its order, is foreign.
            size_t r = at;
            while (r < ideal.size() && ideal[r] != v) ++r;
            if (r < ideal.size()) {
                at = r;
            } else if (foreign++ == 0) {
                first_foreign = "after retrace " + std::to_string(at + 1) +
                                ", the log at retrace " + std::to_string(last_retrace(log));
                write_png_rgb(dir + "/../foreign.png", rgb.data(), 640, 480, 1);
            }
            // Spread the looks over the show (how far apart does not matter).
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        end_player(*player);
    };
    for (int i = 0; i < RUNS && int(behind.size()) == i; ++i) {
        run();
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(foreign, 0) << "of " << looks << " looks at the window, the first " << first_foreign
                          << " (saved beside the test directory as foreign.png)";
    EXPECT_EQ(blocks, 0) << "pixels whose block is not of one colour";
    if (int(behind.size()) == RUNS) {
        std::string runs;
        for (const std::string& b : behind) runs += (runs.empty() ? "" : "; ") + b;
        GTEST_SKIP() << "the player fell behind the show in each of " << RUNS
                     << " runs (a busy machine), too soon to tell whether the window follows "
                        "the show: "
                     << runs;
    }
    // The window went along with the show.
    EXPECT_GE(seen.size(), PICTURES_SEEN) << looks << " looks";
}

INSTANTIATE_TEST_SUITE_P(Scales, PlayerOnXScaled, ::testing::Values(1, 2),
                         [](const auto& i) { return "x" + std::to_string(i.param); });

// Where on the screen the picture is: for each of the rectangle's four edges,
// whether the picture's outermost pixels are lit (on most of the edge) and
// the pixels just outside it are black (all of them).
bool picture_at(X& x, void* d, int left, int top, int w, int h) {
    void* img = x.image(d, x.root(d), 0, 0, 1280, 1024, ALL_PLANES, Z_PIXMAP);
    if (!img) return false;
    auto lit = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < 1280 && py < 1024 &&
               (x.pixel(img, px, py) & 0xFFFFFF) != 0;
    };
    int inside = 0, outside = 0, n = 0;
    for (int i = 0; i < h; ++i, n += 2) {
        inside += lit(left, top + i) + lit(left + w - 1, top + i);
        outside += lit(left - 1, top + i) + lit(left + w, top + i);
    }
    for (int i = 0; i < w; ++i, n += 2) {
        inside += lit(left + i, top) + lit(left + i, top + h - 1);
        outside += lit(left + i, top - 1) + lit(left + i, top + h);
    }
    x.destroy(img);
    return outside == 0 && inside * 10 >= n * 9;
}

// Resized to 1000x600, the window shows the picture as large as it fits
// (800x600, sharp); fullscreen covers the screen even without a window
// manager, and leaving it gives the window back whole, not cropped.
TEST_F(PlayerOnX, PictureFillsTheWindowAtAnySizeAndAfterFullscreen) {
    const auto player = start_player();
    ASSERT_TRUE(player->started());
    ASSERT_TRUE(player->wait_for([&] { return picture_at(x, d, 320, 272, 640, 480); }))
        << player->err();
    unsigned long root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_NE(x.query_tree(d, x.root(d), &root, &parent, &children, &count), 0);
    ASSERT_EQ(count, 1u);   // the player's window, on a server without a window manager
    const unsigned long window = children[0];
    x.free(children);
    x.move_resize(d, window, 0, 0, 1000, 600);
    x.sync(d, 0);
    EXPECT_TRUE(player->wait_for([&] { return picture_at(x, d, 100, 0, 800, 600); }))
        << "not 800x600 in a 1000x600 window\n"
        << player->err();

    x.fake_motion(d, 0, 500, 300, 0);   // the pointer gives the window the keyboard
    send_key(x, d, KEY_F11);
    EXPECT_TRUE(player->wait_for([&] { return picture_at(x, d, 0, 32, 1280, 960); }))
        << "fullscreen does not show the picture at 1280x960\n"
        << player->err();
    send_key(x, d, KEY_F11);
    // The window gets its size back (where it goes is the player's choice).
    int wx = 0, wy = 0;
    unsigned ww = 0, wh = 0;
    EXPECT_TRUE(player->wait_for([&] {
        unsigned long r = 0;
        unsigned border = 0, depth = 0;
        return x.geometry(d, window, &r, &wx, &wy, &ww, &wh, &border, &depth) != 0 && ww == 1000 &&
               wh == 600 && picture_at(x, d, wx + 100, wy, 800, 600);
    })) << "after fullscreen the window is "
        << ww << "x" << wh << " at " << wx << "," << wy << ", without the whole picture in it\n"
        << player->err();
    EXPECT_TRUE(player->running());
    end_player(*player);
}

TEST_F(PlayerOnX, F12SavesTheWindowsPictureAndNeitherKeyEndsTheShow) {
    const std::string& dir = kit.dir;
    // The player says the whole path of the directory it was started in.
    const std::string started_in = std::filesystem::canonical(dir).string();
    const auto player = start_player();
    ASSERT_TRUE(player->started());
    // Wait until the window shows a picture that is mostly lit (the logo
    // slides in over black).
    std::vector<uint8_t> window;
    ASSERT_TRUE(player->wait_for([&] {
        return window_rgb(x, d, window) && lit_pixels(window) > 640 * 480 / 2;
    })) << player->err();

    // The window is centred on the 1280x1024 screen; the pointer gives it the keyboard.
    x.fake_motion(d, 0, 640, 512, 0);
    x.sync(d, 0);

    // Hold the player still, look at its window, press F12, let it go on: the
    // screenshot must be what the window showed. A hold that caught the
    // player between taking a picture and drawing it shows the one before;
    // then try again.
    int exact = 0, tries = 0;
    size_t lit = 0;
    for (; tries < 8 && exact == 0; ++tries) {
        player->signal(SIGSTOP);
        ASSERT_TRUE(player->wait_until_stopped());
        x.sync(d, 0);
        ASSERT_TRUE(window_rgb(x, d, window));
        send_key(x, d, KEY_F12);
        player->signal(SIGCONT);
        char name[32];
        std::snprintf(name, sizeof name, "/vzdemo-%04d.png", tries + 1);
        // The player names the file once it is complete.
        ASSERT_TRUE(player->wait_for([&] {
            return player->err().find(started_in + name) != std::string::npos;
        })) << name
            << "\n"
            << player->err();
        const RgbImage png = read_png_rgb(dir + "/" + name);
        ASSERT_EQ(png.width, 640) << name << "\n" << player->err();
        ASSERT_EQ(png.height, 480);
        lit = lit_pixels(png.rgb);
        exact += png.rgb == window;
    }
    EXPECT_EQ(exact, 1) << "no screenshot in " << tries << " equals the window";
    EXPECT_GT(lit, size_t(640 * 480 / 10)) << "the picture should not be black";
    send_key(x, d, KEY_F11);

    // Neither F12 nor F11 was the show's key: five seconds of show after
    // them (the key would have ended it within the finale's tenth of a second).
    const long from = last_retrace(log);
    EXPECT_TRUE(player->wait_for([&] { return last_retrace(log) >= from + 300; }))
        << "the show ended at retrace " << last_retrace(log) << ", the keys came at " << from;
    EXPECT_TRUE(player->running());
    end_player(*player);
    EXPECT_NE(player->err().find("screenshot saved as " + started_in + "/vzdemo-0001.png"),
              std::string::npos);
}

}   // namespace
