// SPDX-License-Identifier: MIT
// Shared pieces of vzdemo-bench.
#pragma once
#include <map>
#include <string>
#include <vector>

struct BenchOptions {
    std::string kit;                  // asset kit directory (pictures, music, configuration)
    std::string extra;                // directory of further GIF files (large real-world pictures)
    std::string bin_dir;              // where vzdemo and vzdemo-render are
    std::string vzdemo;               // the real-time player measured (default bin_dir/vzdemo)
    bool hosts = true;                // run the whole-program measurements too
    bool realtime = true;             // and among them the real-time player
    double realtime_key_after = 40;   // VZDEMO_KEY_AFTER for the real-time run
};
extern BenchOptions bench_options;

// A GIF file read into memory for the decoders.
struct GifFile {
    std::string name;
    std::vector<unsigned char> bytes;
    int width = 0;
    int height = 0;
    bool full_screen = false;   // 640x480 or larger
    std::string group;          // "kit-full", "kit-sprite", "extra"
};
// The files of the kit and of the extra directory, loaded on first call.
const std::vector<GifFile>& bench_gif_files();

void register_gif_benchmarks();
// giflib: the whole file at `path` through DGifSlurp (false when it cannot).
bool giflib_decode_file(const std::string& path);
// Best times of two things timed in turn (a: ours, b: the reference), over
// all repetitions.
struct PairTimes {
    double a = 1e9;
    double b = 1e9;
};
// GIF groups: a = our decoder, b = giflib.
std::map<std::string, PairTimes>& gif_pairs();
// Frame pipelines ("host-rgba", "portable-rgba", "plain-rgba"): a = the frame,
// b = the copies of the same traffic; "cast-load": a = the bus stop's cast
// load, b = giflib decoding the same files.
std::map<std::string, PairTimes>& frame_pairs();
void register_frame_benchmarks();

// Whole-program figures (subprocesses).
struct HostFigures {
    bool ideal_ok = false;
    double ideal_wall = 0;     // seconds for a whole run with --trace (median)
    double ideal_show = 0;     // seconds of show time (retraces / 60)
    long long pictures = 0;    // pictures the run showed (its trace's show lines)
    double ideal_copies = 0;   // seconds for one 300 KB copy per picture (median)
    // Y4M of the same run into a pipe that reads every byte (cat | wc -c),
    // and the same bytes written from memory into the same consumer.
    double y4m_pipe = 0, pipe_floor = 0;
    std::string pipe_note;
    // --video, the whole show: Y4M into /dev/null (best of three), MP4 on
    // every core and on two (taskset -c 0,1).
    struct VideoRun {
        bool ok = false;
        double wall = 0, show = 0;   // the median of the runs
        // MP4: ffmpeg alone encoding the same streams from memory, timed
        // right after the run (0: not measured).
        double yardstick = 0;
        std::vector<double> walls;
        std::string note;
    };
    bool video_available = false;
    VideoRun y4m, mp4, mp4_two_cores;
    int cores = 0;
    // The real-time player at scale 1 and at its default window size (the
    // largest whole scale that fits: 2x on the 1280x1024 Xvfb screen).
    struct Realtime {
        bool ok = false;
        double main_cpu = 0;    // CPU seconds while the main part plays
        double music_cpu = 0;   // of which the sound device's thread (the music's mixing)
        double main_wall = 0;
        double total_cpu = 0;   // whole run, from wait4
        double total_wall = 0;
        long peak_kb = 0;         // VmHWM, read until the run ends
        double floor_share = 0;   // vzdemo-presenter's CPU share beside it (0: none)
        std::string note;
    };
    Realtime rt_scale1, rt_default;
};
HostFigures measure_hosts();

// draw_sprite against the per-pixel rule (every pixel not 0 replaces the
// frame's, inside the clip rectangle) on random pictures, positions and
// clips; false on the first difference.
bool verify_sprite_draw();

// Chdir into the kit and make the show's buffers and sprite slots as
// init_demo does (once per process).
void bench_init_show();

namespace benchmark {
namespace internal {
class Benchmark;
}
}   // namespace benchmark
// Adds the "min" statistic (the figure the table uses: the least disturbed
// repetition on a shared machine).
benchmark::internal::Benchmark* with_min(benchmark::internal::Benchmark* b);
