// SPDX-License-Identifier: MIT
// vzdemo-pacing: how evenly the player shows the emulated retraces.
//
// Runs the player (it needs a display: run it under
// `xvfb-run -a -s "-screen 0 1280x1024x24"`) in a few pacing situations, each
// with a stand-in monitor clock (VZDEMO_HOST_VSYNC) since a virtual X server
// has no vsync of its own, and reads the player's pacing log. For each
// situation it prints the histogram of how many monitor refreshes each shown
// retrace stayed on screen (1 everywhere is perfect pacing) and how many
// retraces were never shown.
//
// Usage: vzdemo-pacing [BUILD_DIR [SECONDS]]
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef VZ_BENCH_BIN_DIR
#define VZ_BENCH_BIN_DIR "build"
#endif

namespace {

struct Situation {
    const char* name;
    const char* pacing;   // VZDEMO_PACING
    double monitor_hz;    // VZDEMO_HOST_VSYNC (0: the display's own)
    int emulated_hz;      // VZDEMO_REFRESH
};

struct Entry {
    double t;   // seconds
    long retrace;
    char mode;
};

int run(const std::string& bin, const std::string& dir, const std::vector<std::string>& env) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::freopen("/dev/null", "w", stdout);
        ::execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
        ::_exit(121);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::vector<Entry> read_log(const std::string& path) {
    std::vector<Entry> v;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        long long us;
        long r;
        char m;
        if (std::sscanf(line.c_str(), "%lld %ld %c", &us, &r, &m) == 3)
            v.push_back({double(us) / 1e6, r, m});
    }
    return v;
}

}   // namespace

int main(int argc, char** argv) {
    char* real = ::realpath(argc > 1 ? argv[1] : VZ_BENCH_BIN_DIR, nullptr);
    if (!real) {
        std::fprintf(stderr, "vzdemo-pacing: no build directory\n");
        return 2;
    }
    const std::string build = real;
    std::free(real);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 12.0;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "vzdemo-pacing: needs a display; run it under xvfb-run -a\n");
        return 2;
    }
    char tmpl[] = "/tmp/vzdemo-pacing-XXXXXX";
    if (!::mkdtemp(tmpl)) return 2;
    const std::string kit = tmpl;
    if (std::system((build + "/vzdemo-assets " + kit + " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "vzdemo-pacing: cannot write the asset kit\n");
        return 2;
    }
    const Situation situations[] = {
        {"free-running timer 60 Hz, monitor 60 Hz", "timer", 60.0, 60},
        {"free-running timer 60 Hz, monitor 59.94 Hz", "timer", 59.94, 60},
        {"free-running timer 60 Hz, monitor 60.1 Hz", "timer", 60.1, 60},
        {"auto, monitor 60 Hz (locks)", "auto", 60.0, 60},
        {"auto, monitor 59.94 Hz (locks)", "auto", 59.94, 60},
        {"auto, monitor 75 Hz (timer)", "auto", 75.0, 60},
        {"auto, monitor 50 Hz (timer)", "auto", 50.0, 60},
        {"auto, the X server's own presentation", "auto", 0.0, 60},
    };
    std::printf("%-42s %6s %9s %8s  %s\n", "situation", "mode", "retraces", "unshown",
                "refreshes on screen per shown retrace: count");
    for (const Situation& s : situations) {
        const std::string log = kit + "/pacing.log";
        std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy",
                                        "VZDEMO_SCALE=1",
                                        "VZDEMO_PACING_LOG=" + log,
                                        std::string("VZDEMO_PACING=") + s.pacing,
                                        "VZDEMO_REFRESH=" + std::to_string(s.emulated_hz),
                                        "VZDEMO_KEY_AFTER=" + std::to_string(seconds)};
        if (s.monitor_hz > 0) env.push_back("VZDEMO_HOST_VSYNC=" + std::to_string(s.monitor_hz));
        const int st = run(build + "/vzdemo", kit, env);
        const std::vector<Entry> e = read_log(log);
        if (st != 0 || e.size() < 100) {
            std::printf("%-42s failed (status %d, %zu presentations)\n", s.name, st, e.size());
            continue;
        }
        // Skip the first second (window, rate measurement) and the end.
        const double t0 = e.front().t + 1.0, t1 = e.front().t + seconds - 0.5;
        const double period = 1.0 / (s.monitor_hz > 0 ? s.monitor_hz : s.emulated_hz);
        std::map<long, long> hist;
        long shown = 0, unshown = 0;
        double since = -1;
        long last = -1;
        char mode = '?';
        for (const Entry& x : e) {
            if (x.t < t0 || x.t > t1) continue;
            mode = x.mode;
            if (x.retrace == last) continue;
            if (last >= 0) {
                ++hist[std::lround((x.t - since) / period)];
                ++shown;
                if (x.retrace > last + 1) unshown += x.retrace - last - 1;
            }
            last = x.retrace;
            since = x.t;
        }
        std::ostringstream h;
        for (const auto& [k, n] : hist) h << k << ": " << n << "  ";
        std::printf("%-42s %6s %9ld %8ld  %s\n", s.name, mode == 'v' ? "vsync" : "timer", shown,
                    unshown, h.str().c_str());
        std::fflush(stdout);
    }
    std::system(("rm -rf " + kit).c_str());
    return 0;
}
