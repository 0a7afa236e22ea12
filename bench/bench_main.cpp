// SPDX-License-Identifier: MIT
// vzdemo-bench: the figures of docs/performance.md.
//
//   vzdemo-bench --kit=DIR [--extra=DIR] [--bin-dir=DIR] [--vzdemo=PATH]
//                [--no-hosts] [--no-realtime] [--realtime-key-after=S]
//                [Google Benchmark flags]
//
// Runs the micro benchmarks (GIF decoding against giflib, the frame pipeline
// against memcpy, the worst set-up), then the whole-program measurements, and
// ends with the table of targets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"

BenchOptions bench_options;
int realtime_child_main(const std::string& vzdemo, const std::string& kit, double key_after,
                        int picture_rate);

namespace {

// Best (lowest) real time per iteration of every benchmark, in seconds.
std::map<std::string, double> best_time;

class Collector : public benchmark::ConsoleReporter {
public:
    explicit Collector(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "min") continue;
            const double s =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const std::string& name = r.run_name.function_name;
            auto it = best_time.find(name);
            if (it == best_time.end() || s < it->second) best_time[name] = s;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double t(const std::string& name) {
    auto it = best_time.find(name);
    return it == best_time.end() ? 0 : it->second;
}

struct Row {
    std::string target, measured;
    int met;   // 1 met, 0 not met, -1 pending / not measured
};

void print_table(const std::vector<Row>& rows) {
    size_t w0 = 6, w1 = 8;
    for (const Row& r : rows) {
        w0 = std::max(w0, r.target.size());
        w1 = std::max(w1, r.measured.size());
    }
    std::printf("\n%-*s  %-*s  %s\n", int(w0), "Target", int(w1), "Measured", "Met");
    std::printf("%s  %s  %s\n", std::string(w0, '-').c_str(), std::string(w1, '-').c_str(),
                "-------");
    for (const Row& r : rows)
        std::printf("%-*s  %-*s  %s\n", int(w0), r.target.c_str(), int(w1), r.measured.c_str(),
                    r.met == 1   ? "yes"
                    : r.met == 0 ? "NO"
                    : r.met == 2 ? "-"
                                 : "pending");
}

std::string fmt(const char* f, double a) {
    char b[128];
    std::snprintf(b, sizeof b, f, a);
    return b;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc >= 7 && std::strcmp(argv[1], "--realtime-child") == 0) {
        bench_options.bin_dir = argv[5];
        return realtime_child_main(argv[2], argv[3], std::atof(argv[4]), std::atoi(argv[6]));
    }

    // Defaults for a noisy machine: several short repetitions, best kept.
    std::vector<std::string> args{argv[0]};
    bool reps = false, min_time = false;
    bench_options.bin_dir = VZ_BENCH_BIN_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto val = [&](const char* p) { return a.substr(std::strlen(p)); };
        if (a.rfind("--kit=", 0) == 0)
            bench_options.kit = val("--kit=");
        else if (a.rfind("--extra=", 0) == 0)
            bench_options.extra = val("--extra=");
        else if (a.rfind("--bin-dir=", 0) == 0)
            bench_options.bin_dir = val("--bin-dir=");
        else if (a.rfind("--vzdemo=", 0) == 0)
            bench_options.vzdemo = val("--vzdemo=");
        else if (a == "--no-hosts")
            bench_options.hosts = false;
        else if (a == "--no-realtime")
            bench_options.realtime = false;
        else if (a.rfind("--realtime-key-after=", 0) == 0)
            bench_options.realtime_key_after = std::atof(val("--realtime-key-after=").c_str());
        else {
            reps |= a.rfind("--benchmark_repetitions", 0) == 0;
            min_time |= a.rfind("--benchmark_min_time", 0) == 0;
            args.push_back(a);
        }
    }
    if (bench_options.kit.empty()) {
        std::fprintf(stderr,
                     "usage: vzdemo-bench --kit=DIR [--extra=DIR] [--bin-dir=DIR] [--vzdemo=PATH] "
                     "[--no-hosts] [--no-realtime]\n");
        return 2;
    }
    if (!reps) args.push_back("--benchmark_repetitions=5");
    if (!min_time) args.push_back("--benchmark_min_time=0.1");
    args.push_back("--benchmark_display_aggregates_only=true");
    std::vector<char*> cargs;
    for (std::string& s : args) cargs.push_back(s.data());
    int cargc = int(cargs.size());

    // Make paths absolute before the show's set-up changes directory.
    auto absolute = [](std::string& p) {
        if (p.empty() || p[0] == '/') return;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
    };
    absolute(bench_options.kit);
    absolute(bench_options.extra);
    absolute(bench_options.bin_dir);
    absolute(bench_options.vzdemo);

    benchmark::Initialize(&cargc, cargs.data());
    register_gif_benchmarks();
    register_frame_benchmarks();
    bool color = isatty(STDOUT_FILENO) != 0;
    for (const std::string& a : args) {
        if (a == "--benchmark_color=false" || a == "--benchmark_color=no") color = false;
        if (a == "--benchmark_color=true" || a == "--benchmark_color=yes") color = true;
    }
    if (!verify_sprite_draw()) {
        std::fprintf(stderr, "vzdemo-bench: draw_sprite differs from the per-pixel rule\n");
        return 1;
    }
    double start_load[3] = {0, 0, 0};   // the machine's load, reported with the table
    getloadavg(start_load, 3);
    Collector collector(color);
    benchmark::RunSpecifiedBenchmarks(&collector);

    HostFigures h;
    if (bench_options.hosts) h = measure_hosts();

    std::vector<Row> rows;
    // target: the least ratio ours/giflib, 0 for none.
    auto gif_row = [&](const std::string& group, const std::string& label, double target) {
        auto it = gif_pairs().find(group);
        if (it == gif_pairs().end()) return;
        const double ratio = it->second.b / it->second.a;
        rows.push_back({label + (target > 0 ? ": ours/giflib >= " + fmt("%g", target) + "x"
                                            : std::string(": ours/giflib (no target)")),
                        fmt("%.2fx", ratio), target > 0 ? (ratio >= target ? 1 : 0) : 1});
    };
    gif_row("kit-full", "GIF, kit full-screen pictures, memory", 12);
    for (const GifFile& f : bench_gif_files())
        if (f.group == "extra")
            gif_row("extra-" + f.name,
                    "GIF, " + f.name + " " + std::to_string(f.width) + "x" +
                        std::to_string(f.height) + ", memory",
                    f.name == "plasma.gif" ? 3.5
                    : f.full_screen        ? 2
                                           : 0);
    gif_row("kit-sprites", "GIF, kit sprites, memory", 0);
    gif_row("kit-tiny", "GIF, kit pictures under 64x64, memory", 3);
    {
        const double ours = t("gif/file/ours/kit-full"), lib = t("gif/file/giflib/kit-full");
        if (ours > 0 && lib > 0)
            rows.push_back({"GIF, kit full-screen pictures, file: ours/giflib >= 2x",
                            fmt("%.2fx", lib / ours), lib / ours >= 2 ? 1 : 0});
    }
    // A pair of frame_pairs() as a row a/b, with both times (in ms or us);
    // limit: the most a/b may be (0: no target).
    auto pair_row = [&](const std::string& pair, const std::string& label, double limit,
                        bool in_ms) {
        auto it = frame_pairs().find(pair);
        if (it == frame_pairs().end()) return;
        const double a = it->second.a, b = it->second.b, k = in_ms ? 1e3 : 1e6;
        const char* unit = in_ms ? " ms)" : " us)";
        rows.push_back({label + (limit > 0 ? fmt(" <= %gx", limit) : std::string(" (no target)")),
                        fmt("%.2fx", a / b) + fmt(in_ms ? " (%.2f" : " (%.0f", a * k) +
                            fmt(in_ms ? " / %.2f" : " / %.0f", b * k) + unit,
                        limit <= 0 || a / b <= limit ? 1 : 0});
    };
    // The reference moves the same traffic: the show's copies, the snapshot,
    // and the snapshot's bytes widened into 32-bit words without a colour
    // lookup, built for the conversion's instruction set. The host's portable
    // conversion (frame/pair/portable-rgba, for processors without AVX-512
    // VBMI) is measured beside it, without a target.
    pair_row("host-rgba", "Frame pipeline / copies of the same traffic, same instruction set", 1.2,
             false);
    pair_row("portable-rgba", "Frame pipeline, portable conversion / copies", 0, false);
    // The bus stop's cast load (thirteen sprites and the background, from
    // their files into the sprite slots) against giflib reading and decoding
    // the same files, in turn.
    pair_row("cast-load", "Bus stop cast load / giflib decoding the same 14 files", 0.5, true);
    if (bench_options.hosts) {
        // The ideal host against the bare traffic of the same run: one copy
        // of a 300 KB picture for each picture it showed, timed in turn with
        // the runs (medians of five).
        if (h.ideal_ok && h.ideal_copies > 0)
            rows.push_back(
                {"Ideal host, whole run with --trace / a 300 KB copy per picture "
                 "shown (no target)",
                 fmt("%.2fx", h.ideal_wall / h.ideal_copies) + fmt(" (%.3f s", h.ideal_wall) +
                     fmt(" / %.3f s,", h.ideal_copies) + fmt(" %.0f pictures)", double(h.pictures)),
                 2});
        else
            rows.push_back({"Ideal host, whole run with --trace", "run failed", 0});
        if (h.y4m.ok && h.ideal_ok)
            rows.push_back({"Y4M into /dev/null / the same run with --trace alone (no target)",
                            fmt("%.2fx", h.y4m.wall / h.ideal_wall) + fmt(" (%.2f s", h.y4m.wall) +
                                fmt(" / %.2f s)", h.ideal_wall),
                            2});
        if (h.y4m_pipe > 0 && h.pipe_floor > 0)
            rows.push_back({"Y4M into cat | wc -c / the same bytes from memory into it <= 1.5x",
                            fmt("%.2fx", h.y4m_pipe / h.pipe_floor) + fmt(" (%.1f s", h.y4m_pipe) +
                                fmt(" / %.1f s)", h.pipe_floor),
                            h.y4m_pipe / h.pipe_floor <= 1.5 ? 1 : 0});
        else if (h.video_available)
            rows.push_back(
                {"Y4M into cat | wc -c", h.pipe_note.empty() ? "run failed" : h.pipe_note, 0});
        // MP4 of the whole show against ffmpeg alone making the same file
        // from the same streams held in memory (the picture's and the
        // music's encoders at once, then the mux), each right after the run,
        // on every core and on two.
        auto video_row = [&](const std::string& what, const HostFigures::VideoRun& v,
                             double limit) {
            const std::string label =
                what + " / ffmpeg alone on the same streams from memory" +
                (limit > 0 ? fmt(" <= %.2gx", limit) : std::string(" (no target)"));
            if (v.ok && v.yardstick > 0)
                rows.push_back({label,
                                fmt("%.2fx", v.wall / v.yardstick) + fmt(" (%.1f s", v.wall) +
                                    fmt(" / %.1f s;", v.yardstick) +
                                    fmt(" %.0fx real time)", v.show / v.wall),
                                limit <= 0 || v.wall / v.yardstick <= limit ? 1 : 0});
            else
                rows.push_back({label, v.ok ? std::string("the yardstick failed") : v.note,
                                h.video_available && (v.ok || v.note.rfind("vzdemo-render", 0) == 0)
                                    ? 0
                                    : -1});
        };
        video_row(fmt("MP4, whole show, %.0f cores", double(h.cores)), h.mp4, 1.2);
        // On two cores the show's own work (mixing, conversion) takes its
        // share of the cores the encoders use.
        video_row("MP4, whole show, 2 cores", h.mp4_two_cores, 1.5);
        if (bench_options.realtime) {
            // CPU while the main part plays against a minimal SDL presenter
            // of the same window size and picture rate run beside it: <= 1.3x
            // at scale 1, <= 1x at the default window size (2x on the
            // 1280x1024 screen).
            struct Size {
                const HostFigures::Realtime& r;
                const char* label;
                double limit;
            };
            for (const Size& z : {Size{h.rt_scale1, "scale 1", 1.3},
                                  Size{h.rt_default, "default size (2x)", 1.0}}) {
                const std::string target =
                    std::string("Player, CPU while the main part plays / the presenter floor, ") +
                    z.label + fmt(" <= %.1fx", z.limit);
                if (!z.r.ok || z.r.floor_share <= 0) {
                    rows.push_back(
                        {target,
                         !z.r.ok && !z.r.note.empty() ? z.r.note : std::string("run failed"), 0});
                    continue;
                }
                // The presenter mixes no music: the player's share is also
                // given split into the music's mixing (the sound device's
                // thread) and the rest (the show, its pictures, the window).
                const double share = z.r.main_cpu / z.r.main_wall;
                const double music = z.r.music_cpu / z.r.main_wall;
                const double ratio = share / z.r.floor_share;
                rows.push_back({target,
                                fmt("%.2fx", ratio) + fmt(" (%.1f%%", share * 100) +
                                    fmt(" / %.1f%% of a core; ", z.r.floor_share * 100) +
                                    fmt("music %.1f%%, ", music * 100) +
                                    fmt("the rest %.2fx)", (share - music) / z.r.floor_share),
                                ratio <= z.limit ? 1 : 0});
            }
            if (h.rt_scale1.ok)
                rows.push_back({"Player, peak resident memory, scale 1 <= 20 MB",
                                fmt("%.1f MB", double(h.rt_scale1.peak_kb) / 1024),
                                h.rt_scale1.peak_kb <= 20 * 1024 ? 1 : 0});
            if (h.rt_default.ok)
                rows.push_back({"Player, peak resident memory, default size (no target)",
                                fmt("%.1f MB", double(h.rt_default.peak_kb) / 1024), 1});
        }
    }
    print_table(rows);
    double end_load[3] = {0, 0, 0};
    getloadavg(end_load, 3);
    std::printf("\nLoad average (1 min): %.2f at the start, %.2f at the end (%ld cores)\n",
                start_load[0], end_load[0], sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}

benchmark::internal::Benchmark* with_min(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
