// SPDX-License-Identifier: MIT
// Whole-program figures: the ideal host against the show's clock (with the
// trace, and with video capture when the renderer offers it), and the
// real-time host's CPU share and peak memory under Xvfb with dummy audio.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench.h"
#include "host/common/find_program.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    int status = -1;
    double wall = 0;
    struct rusage ru {};
};

std::string err_path;   // where every child's standard error goes (kept when empty)

// In a forked child: runs argv in cwd with extra environment entries,
// standard input from in_path and standard output to out_path (/dev/null
// when empty), standard error to err_path.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::string& cwd,
                             const std::vector<std::string>& env, const std::string& in_path,
                             const std::string& out_path) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    const int in = open(in_path.empty() ? "/dev/null" : in_path.c_str(), O_RDONLY);
    if (in >= 0) dup2(in, 0);
    const int out =
        open(out_path.empty() ? "/dev/null" : out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    if (!err_path.empty()) {
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
    }
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execvp(a[0], a.data());
    _exit(127);
}

// Runs argv (see exec_child) and waits for it. on_running is called with the
// pid while the child runs (for sampling).
template <typename F>
Child run_child(const std::vector<std::string>& argv, const std::string& cwd,
                const std::vector<std::string>& env, const std::string& out_path, F on_running) {
    Child r;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) exec_child(argv, cwd, env, "", out_path);
    on_running(pid);
    int st = 0;
    while (wait4(pid, &st, 0, &r.ru) < 0 && errno == EINTR) {}
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

Child run_child(const std::vector<std::string>& argv, const std::string& cwd,
                const std::vector<std::string>& env = {}, const std::string& out_path = "") {
    return run_child(argv, cwd, env, out_path, [](pid_t) {});
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

long long retrace_of(const std::string& line) { return std::atoll(line.c_str()); }

std::string capture(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The retrace at which the finale's second pass shows its first picture: the
// eighth picture shown after the finale music starts.
long long second_finale_pass(const std::string& render, const std::string& trace) {
    const Child c =
        run_child({render, "--trace", trace, "--max-retraces", "20000"}, bench_options.kit);
    if (c.status != 0) return 0;
    bool finale = false;
    int shown = 0;
    for (const std::string& l : read_lines(trace)) {
        if (l.find("music play conspir.xm") != std::string::npos)
            finale = true;
        else if (finale && l.find(" show ") != std::string::npos && ++shown == 8)
            return retrace_of(l);
    }
    return 0;
}

// CPU seconds of a /proc stat file (a process's or a thread's), and its
// name; false when it cannot be read.
bool stat_cpu(const std::string& path, double& cpu, std::string* name = nullptr) {
    std::ifstream stat(path);
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t open = s.find('('), close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    if (name) *name = s.substr(open + 1, close - open - 1);
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name: state(3) ... utime(14) stime(15).
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    cpu = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    return true;
}

// CPU seconds of a running process's threads whose names begin with
// `prefix` (SDL's sound device thread: "SDLAudioP").
double threads_cpu(pid_t pid, const std::string& prefix) {
    double sum = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator(dir, ec)) {
        double cpu = 0;
        std::string name;
        if (stat_cpu(t.path().string() + "/stat", cpu, &name) && name.rfind(prefix, 0) == 0)
            sum += cpu;
    }
    return sum;
}

// CPU seconds (all threads) and peak resident kilobytes of a running process.
bool sample_proc(pid_t pid, double& cpu, long& hwm_kb) {
    if (!stat_cpu("/proc/" + std::to_string(pid) + "/stat", cpu)) return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(status, l);)
        if (l.rfind("VmHWM:", 0) == 0) hwm_kb = std::atol(l.c_str() + 6);
    return true;
}

double tv_seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The bare traffic of a run that showed `pictures` pictures: one copy of a
// 640x480 picture for each, timed here.
double time_picture_copies(long long pictures) {
    std::vector<unsigned char> from(640 * 480, 1), to(640 * 480);
    const auto t0 = Clock::now();
    for (long long i = 0; i < pictures; ++i) {
        from[size_t(i) % from.size()] = static_cast<unsigned char>(i);
        std::memcpy(to.data(), from.data(), to.size());
        asm volatile("" : : "r"(to.data()) : "memory");
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The consumer of a pipe that reads every byte: `cat | wc -c`, reading
// `from` (a named pipe), or its standard input when empty; returns its pid.
pid_t start_reader(const std::string& from, int in_fd, int writer_fd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (writer_fd >= 0) close(writer_fd);   // else the reader never sees the end
        if (in_fd >= 0) dup2(in_fd, 0);
        if (in_fd > 0) close(in_fd);
        const int out = open("/dev/null", O_WRONLY);
        if (out >= 0) dup2(out, 1);
        const std::string cmd = from.empty() ? "cat | wc -c" : "cat '" + from + "' | wc -c";
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Writes `frames` Y4M frames of a constant picture from memory into the
// consumer, as vzdemo-render does (the pipe's buffer raised to 1 MB).
double time_pipe_floor(long long frames) {
    int fd[2];
    if (pipe(fd) != 0) return 0;
    fcntl(fd[1], F_SETPIPE_SZ, 1 << 20);
    const pid_t reader = start_reader("", fd[0], fd[1]);
    close(fd[0]);
    std::vector<unsigned char> frame(6 + 640 * 480 * 3, 16);
    std::memcpy(frame.data(), "FRAME\n", 6);
    const auto t0 = Clock::now();
    for (long long i = 0; i < frames; ++i)
        for (size_t done = 0; done < frame.size();) {
            const ssize_t n = write(fd[1], frame.data() + done, frame.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    close(fd[1]);
    int st = 0;
    waitpid(reader, &st, 0);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// What vzdemo-render asks of ffmpeg, kept by a stand-in for it
// (VZDEMO_FFMPEG): each call's arguments, and for a call that reads its
// standard input (the encoders of pass 1) those bytes, in `dir`.
struct EncoderCall {
    std::vector<std::string> argv;   // the arguments, without the program
    std::string input;               // "" for a call without one (the mux)
};

std::string write_ffmpeg_stand_in(const std::string& tmp, const std::string& dir) {
    const std::string path = tmp + "/ffmpeg-stand-in";
    std::ofstream out(path);
    out << "#!/bin/sh\n"
           "# Keeps what it is asked: the arguments, and what comes on the\n"
           "# standard input of a call that reads it.\n"
           "d='"
        << dir
        << "'\n"
           "printf '%s\\0' \"$@\" >\"$d/$$.args\"\n"
           "for a; do [ \"$a\" = pipe:0 ] && exec cat >\"$d/$$.in\"; done\n"
           "exit 0\n";
    out.close();
    chmod(path.c_str(), 0755);
    return path;
}

std::vector<EncoderCall> read_encoder_calls(const std::string& dir) {
    std::vector<std::pair<long, EncoderCall>> calls;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() < 6 || n.compare(n.size() - 5, 5, ".args") != 0) continue;
            const std::string stem = dir + "/" + n.substr(0, n.size() - 5);
            std::ifstream in(dir + "/" + n, std::ios::binary);
            EncoderCall c;
            for (std::string a; std::getline(in, a, '\0');) c.argv.push_back(a);
            if (access((stem + ".in").c_str(), R_OK) == 0) c.input = stem + ".in";
            calls.push_back({std::atol(n.c_str()), std::move(c)});
        }
        closedir(d);
    }
    std::sort(calls.begin(), calls.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<EncoderCall> out;
    for (auto& c : calls) out.push_back(std::move(c.second));
    return out;
}

// ffmpeg alone doing what the MP4 writer had it do, from memory: the calls
// with an input (the picture's and the music's encoders) at once, each
// reading the very bytes it was sent, then the others (the mux) in order,
// each through `prefix` (taskset). The wall time of the whole, 0 when a call
// failed.
double replay_encoder_calls(const std::vector<EncoderCall>& calls, const std::string& ffmpeg,
                            const std::vector<std::string>& prefix) {
    auto argv_of = [&](const EncoderCall& c) {
        std::vector<std::string> a = prefix;
        a.push_back(ffmpeg);
        a.insert(a.end(), c.argv.begin(), c.argv.end());
        return a;
    };
    const auto t0 = Clock::now();
    std::vector<pid_t> running;
    bool ok = true;
    for (const EncoderCall& c : calls) {
        if (c.input.empty() || c.argv.empty()) continue;
        const pid_t pid = fork();
        if (pid == 0) exec_child(argv_of(c), "", {}, c.input, "");
        ok &= pid > 0;
        if (pid > 0) running.push_back(pid);
    }
    for (const pid_t pid : running) {
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        ok &= WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }
    for (const EncoderCall& c : calls)
        if (c.input.empty() && !c.argv.empty()) ok &= run_child(argv_of(c), "").status == 0;
    return ok ? std::chrono::duration<double>(Clock::now() - t0).count() : 0;
}

// Removes a directory and the files in it.
void remove_dir(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') std::remove((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

// --video: Y4M (by its name) into /dev/null, the capture's own work and not
// the disk's, and into a pipe that reads every byte, both on the run of the
// trace rows (the key at `key`: some 14 GB of frames); MP4 of the whole show
// once on every core and once on two, each followed by its yardstick.
void measure_video(const std::string& render, const std::string& tmp, const std::string& trace,
                   const std::string& key, HostFigures& f) {
    f.cores = int(sysconf(_SC_NPROCESSORS_ONLN));
    auto run = [&](std::vector<std::string> prefix, const std::string& video,
                   HostFigures::VideoRun& into, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = std::move(prefix);
        for (const std::string& a : {render, std::string("--trace"), trace, std::string("--video"),
                                     video, std::string("--no-progress")})
            argv.push_back(a);
        if (video.size() > 4 && video.compare(video.size() - 4, 4, ".y4m") == 0)
            for (const std::string& a : {std::string("--key-at-retrace"), key}) argv.push_back(a);
        const Child c = run_child(argv, bench_options.kit, env);
        const auto lines = read_lines(trace);
        if (c.status != 0 || lines.empty()) {
            into.note = "vzdemo-render --video failed (status " + std::to_string(c.status) + ")";
            return false;
        }
        into.walls.push_back(c.wall);
        into.wall = median(into.walls);
        into.ok = true;
        into.show = double(retrace_of(lines.back())) / 60.0;
        return true;
    };
    const std::string y4m = tmp + "/video.y4m";
    if (symlink("/dev/null", y4m.c_str()) != 0) {
        f.y4m.note = "cannot link " + y4m;
    } else {
        for (int i = 0; i < 3 && run({}, y4m, f.y4m); ++i) {}
        unlink(y4m.c_str());
    }
    // Into a pipe that reads every byte, in turn with the same bytes written
    // from memory into the same consumer.
    if (mkfifo(y4m.c_str(), 0600) != 0) {
        f.pipe_note = "cannot make the pipe " + y4m;
    } else {
        std::vector<double> ours, floor;
        for (int i = 0; i < 3; ++i) {
            const pid_t reader = start_reader(y4m, -1);
            HostFigures::VideoRun v;
            const bool ok = run({}, y4m, v);
            if (!ok) {
                // The reader may still wait for a writer: give it an end.
                const int w = open(y4m.c_str(), O_WRONLY | O_NONBLOCK);
                if (w >= 0) close(w);
            }
            int st = 0;
            waitpid(reader, &st, 0);
            if (!ok) {
                f.pipe_note = v.note;
                break;
            }
            ours.push_back(v.wall);
            floor.push_back(time_pipe_floor(llround(v.show * 60)));
        }
        f.y4m_pipe = median(ours);
        f.pipe_floor = median(floor);
        unlink(y4m.c_str());
    }
    if (find_program("ffmpeg").empty()) {
        f.mp4.note = f.mp4_two_cores.note = "no ffmpeg";
        return;
    }
    // The yardstick: first a run whose ffmpeg is a stand-in that keeps the
    // streams it is sent in memory (/dev/shm), then, in turn with each MP4
    // run, the same ffmpeg calls on those streams without the show.
    const std::string mp4 = tmp + "/video.mp4", ffmpeg = find_program("ffmpeg");
    char shm[] = "/dev/shm/vzdemo-bench-XXXXXX";
    char disk[4096];
    std::snprintf(disk, sizeof disk, "%s/streams-XXXXXX", tmp.c_str());
    const char* kept = mkdtemp(shm) ? shm : mkdtemp(disk);
    std::vector<EncoderCall> calls;
    if (kept) {
        HostFigures::VideoRun v;
        run({}, mp4, v, {"VZDEMO_FFMPEG=" + write_ffmpeg_stand_in(tmp, kept)});
        std::remove(mp4.c_str());
        if (v.ok) calls = read_encoder_calls(kept);
    }
    auto measure = [&](const std::vector<std::string>& prefix, HostFigures::VideoRun& into) {
        if (!run(prefix, mp4, into)) return;
        std::remove(mp4.c_str());
        into.yardstick = calls.empty() ? 0 : replay_encoder_calls(calls, ffmpeg, prefix);
        // What the replay wrote: the files named by the calls.
        for (const EncoderCall& c : calls)
            if (!c.argv.empty() && c.argv.back().rfind("file:", 0) == 0)
                std::remove(c.argv.back().c_str() + 5);
    };
    measure({}, f.mp4);
    if (f.cores >= 2 && !find_program("taskset").empty())
        measure({"taskset", "-c", "0,1"}, f.mp4_two_cores);
    else
        f.mp4_two_cores.note = "no taskset or fewer than two cores";
    if (kept) remove_dir(kept);
    std::remove((tmp + "/ffmpeg-stand-in").c_str());
}

// Runs vzdemo in the kit (this process already under Xvfb) at a scale (0: its
// default window size), samples it while the main part plays and prints one
// line of figures ("realtime SCALE ...").
void realtime_run(const std::string& vzdemo, const std::string& kit, double key_after, int scale) {
    const double from = 12.0, to = key_after - 2.0;   // inside the main part
    double cpu_from = 0, cpu_to = 0, wall_from = 0, wall_to = 0;
    // The sound device's thread, where the music is mixed.
    double music_from = 0, music_to = 0;
    long hwm = 0;
    bool sampled = false;
    char key[64];
    std::snprintf(key, sizeof key, "VZDEMO_KEY_AFTER=%g", key_after);
    // VZDEMO_SCALE= (empty) leaves the default: the largest scale that fits.
    const std::string scale_env =
        "VZDEMO_SCALE=" + (scale > 0 ? std::to_string(scale) : std::string());
    const Child c =
        run_child({vzdemo}, kit, {"SDL_AUDIODRIVER=dummy", key, scale_env}, "", [&](pid_t pid) {
            const auto t0 = Clock::now();
            auto at = [&](double s) {
                std::this_thread::sleep_until(t0 + std::chrono::duration<double>(s));
            };
            at(from);
            wall_from = std::chrono::duration<double>(Clock::now() - t0).count();
            if (!sample_proc(pid, cpu_from, hwm)) return;
            music_from = threads_cpu(pid, "SDLAudioP");
            at(to);
            wall_to = std::chrono::duration<double>(Clock::now() - t0).count();
            sampled = sample_proc(pid, cpu_to, hwm);
            music_to = threads_cpu(pid, "SDLAudioP");
            // The peak through the end of the run: the last reading before it
            // exits (waitid leaves it to be reaped).
            for (;;) {
                siginfo_t info{};
                if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                    info.si_pid == pid)
                    break;
                double cpu = 0;
                long now = 0;
                if (!sample_proc(pid, cpu, now)) break;
                hwm = std::max(hwm, now);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    const double total_cpu = tv_seconds(c.ru.ru_utime) + tv_seconds(c.ru.ru_stime);
    // The player's own VmHWM (ru_maxrss would also count what the forked
    // child held before its exec).
    const long peak = hwm;
    std::printf("realtime %d %d %d %.6f %.6f %.6f %.6f %ld %.6f\n", scale, c.status,
                sampled ? 1 : 0, cpu_to - cpu_from, wall_to - wall_from, total_cpu, c.wall, peak,
                music_to - music_from);
    std::fflush(stdout);
}

}   // namespace

// The player at scale 1, then at its default window size (2x on the
// 1280x1024 screen), one after the other on the same X server.
int realtime_child_main(const std::string& vzdemo, const std::string& kit, double key_after,
                        int picture_rate) {
    // Each beside the floor of its window size: the minimal presenter for as
    // long as the player's main part was sampled ("presenter SCALE ...").
    const std::string presenter = bench_options.bin_dir + "/vzdemo-presenter";
    for (const int scale : {1, 0}) {
        realtime_run(vzdemo, kit, key_after, scale);
        char secs[32];
        std::snprintf(secs, sizeof secs, "%g", key_after - 14.0);
        const Child c = run_child(
            {presenter, std::to_string(scale > 0 ? scale : 2), secs, std::to_string(picture_rate)},
            "", {"SDL_FRAMEBUFFER_ACCELERATION=0"});
        std::printf("presenter %d %d %.6f %.6f\n", scale, c.status,
                    tv_seconds(c.ru.ru_utime) + tv_seconds(c.ru.ru_stime), c.wall);
        std::fflush(stdout);
    }
    return 0;
}

HostFigures measure_hosts() {
    HostFigures f;
    const std::string render = bench_options.bin_dir + "/vzdemo-render";
    const std::string vzdemo =
        bench_options.vzdemo.empty() ? bench_options.bin_dir + "/vzdemo" : bench_options.vzdemo;
    char tmpl[] = "/tmp/vzdemo-bench-XXXXXX";
    const std::string tmp = mkdtemp(tmpl) ? tmpl : "/tmp";
    const std::string trace = tmp + "/trace.txt";
    // The children's messages go to a file, shown when something failed.
    err_path = tmp + "/stderr.txt";
    bool failed = false;

    // Ideal host, whole run with the trace, five times, each followed by the
    // bare copies of the pictures it showed: the medians.
    const long long key = second_finale_pass(render, trace);
    if (key > 0) {
        const std::string k = std::to_string(key);
        std::vector<double> runs, copies;
        long long retraces = 0;
        for (int i = 0; i < 5; ++i) {
            const Child c =
                run_child({render, "--trace", trace, "--key-at-retrace", k}, bench_options.kit);
            if (c.status != 0) break;
            const auto lines = read_lines(trace);
            if (lines.empty()) break;
            retraces = retrace_of(lines.back());
            f.pictures = 0;
            for (const std::string& l : lines)
                if (l.find(" show ") != std::string::npos) ++f.pictures;
            runs.push_back(c.wall);
            copies.push_back(time_picture_copies(f.pictures));
            f.ideal_ok = true;
        }
        f.ideal_wall = median(runs);
        f.ideal_copies = median(copies);
        f.ideal_show = double(retraces) / 60.0;

        // With video capture, when this renderer has it.
        const std::string help = capture("'" + render + "' --help 2>&1");
        f.video_available = help.find("--video") != std::string::npos;
        if (!f.video_available) {
            f.y4m.note = "pending: vzdemo-render has no --video option yet";
        } else {
            measure_video(render, tmp, trace, k, f);
        }
    }

    // Real-time host under Xvfb with dummy audio. The presenter beside it
    // shows pictures at the show's own rate: those of the trace run over its
    // length (60 a second when there was none).
    const int picture_rate = f.ideal_ok && f.ideal_show > 0
                                 ? std::max(1, int(std::lround(double(f.pictures) / f.ideal_show)))
                                 : 60;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (!bench_options.realtime) {
    } else if (n > 0 && access(vzdemo.c_str(), X_OK) == 0) {
        self[n] = '\0';
        char ka[32];
        std::snprintf(ka, sizeof ka, "%g", bench_options.realtime_key_after);
        const std::string out = tmp + "/realtime.txt";
        const bool have_xvfb = system("command -v xvfb-run >/dev/null 2>&1") == 0;
        std::vector<std::string> argv;
        if (have_xvfb) argv = {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"};
        for (const std::string& a :
             {std::string(self), std::string("--realtime-child"), vzdemo, bench_options.kit,
              std::string(ka), bench_options.bin_dir, std::to_string(picture_rate)})
            argv.push_back(a);
        std::vector<std::string> env;
        if (!have_xvfb) env.push_back("SDL_VIDEODRIVER=dummy");
        run_child(argv, "", env, out);
        for (HostFigures::Realtime* r : {&f.rt_scale1, &f.rt_default}) r->note = "run failed";
        for (const std::string& l : read_lines(out)) {
            int scale = -1, status = -1, sampled = 0;
            double cpu = 0, wall = 0;
            if (std::sscanf(l.c_str(), "presenter %d %d %lf %lf", &scale, &status, &cpu, &wall) ==
                    4 &&
                status == 0 && wall > 0) {
                (scale == 1 ? f.rt_scale1 : f.rt_default).floor_share = cpu / wall;
                continue;
            }
            HostFigures::Realtime r;
            if (std::sscanf(l.c_str(), "realtime %d %d %d %lf %lf %lf %lf %ld %lf", &scale, &status,
                            &sampled, &r.main_cpu, &r.main_wall, &r.total_cpu, &r.total_wall,
                            &r.peak_kb, &r.music_cpu) == 9) {
                r.ok = status == 0 && sampled == 1;
                if (!r.ok)
                    r.note = "vzdemo ended with status " + std::to_string(status) +
                             (sampled ? "" : " before the main part was sampled");
                (scale == 1 ? f.rt_scale1 : f.rt_default) = r;
            }
        }
        if (!have_xvfb)
            for (HostFigures::Realtime* r : {&f.rt_scale1, &f.rt_default})
                r->note += " (no xvfb-run: SDL's dummy video)";
    } else {
        f.rt_scale1.note = f.rt_default.note = "vzdemo not found";
    }
    failed = !f.ideal_ok ||
             (f.video_available && (!f.y4m.ok || f.mp4.note.rfind("vzdemo-render", 0) == 0 ||
                                    f.mp4_two_cores.note.rfind("vzdemo-render", 0) == 0)) ||
             (bench_options.realtime && !(f.rt_scale1.ok && f.rt_default.ok));
    if (failed) {
        std::ifstream in(err_path);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (!text.empty())
            std::fprintf(stderr, "vzdemo-bench: what the programs measured last said:\n%s",
                         text.c_str());
    }
    err_path.clear();
    std::remove((tmp + "/stderr.txt").c_str());
    std::remove(trace.c_str());
    std::remove((tmp + "/realtime.txt").c_str());
    rmdir(tmp.c_str());
    return f;
}
