// vzdemo-render: the show on the ideal machine, for tests and capture.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/common/png_write.h"
#include "host/ideal/capture.h"
#include "host/ideal/contact_sheet.h"
#include "host/ideal/ideal_host.h"
#include "platform/music.h"
#include "platform/host.h"
#include "driver/demo.h"
#include "shots/shots.h"
#include "tools/assets/check.h"

namespace {
void usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: vzdemo-render [OPTIONS]\n"
                 "Runs the show on an ideal machine in the current directory: every run is\n"
                 "the same to the byte, and as fast as the machine allows.\n\n"
                 "  --refresh R           emulated display rate in Hz (default 60)\n"
                 "  --trace FILE          write the display/music event trace to FILE\n"
                 "  --max-retraces N      end the run after retrace N\n"
                 "  --key-at-retrace N    a key becomes waiting at retrace N\n"
                 "  --key-at-second S     a key becomes waiting S seconds after the timer\n"
                 "                        start (retrace round(S*R))\n"
                 "Capture:\n"
                 "  --video FILE          every retrace as one frame at R frames/s, with the\n"
                 "                        music: MP4 (H.264, AAC) through ffmpeg, or Y4M\n"
                 "                        (4:4:4, full range) when FILE ends in .y4m or\n"
                 "                        ffmpeg is missing\n"
                 "  --scale K             enlarge the video K times (1-8, default 1)\n"
                 "  --audio FILE.wav      the music, 48 kHz stereo 16-bit, sample-exact\n"
                 "  --frames DIR          PNG files DIR/frame-NNNNNN.png of retraces N..M\n"
                 "  --from N, --to M      the retraces --frames writes (default: all)\n"
                 "  --contact-sheet FILE  the first frame of every timeline position on one\n"
                 "                        PNG picture; alone, the run ends with the main part\n"
                 "  --progress            a progress bar on standard error (the default when\n"
                 "                        standard error is a terminal); --no-progress: none\n"
                 "  --help, --version\n");
}

bool parse_int(const char* s, long long lo, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < lo) return false;
    out = v;
    return true;
}

[[noreturn]] void fail(const std::string& msg) {
    std::fprintf(stderr, "vzdemo-render: %s\n", msg.c_str());
    std::exit(2);
}

// Ctrl-C (or SIGTERM) ends the run at the next retrace; the files written so
// far are completed.
volatile std::sig_atomic_t stop_signal = 0;
void on_stop_signal(int sig) { stop_signal = sig; }

// Follows the timeline for the contact sheet.
struct SheetObserver final : ShowObserver {
    ContactSheet* sheet = nullptr;
    void on_shot_advance(int32_t position) override {
        sheet->advance(position, ideal_display_writes(), [](DisplaySnapshot& s) { vga_snapshot(s); });
    }
};
}  // namespace

int main(int argc, char** argv) {
    IdealOptions o;
    std::string video_path, audio_path, frames_dir, sheet_path;
    long long from = 1, to = 0, scale = 1;
    double key_second = -1;
    int progress = -1;   // -1: when standard error is a terminal
    bool from_given = false, to_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) fail(std::string(what) + " needs a value");
            return argv[++i];
        };
        long long v = 0;
        if (a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("vzdemo-render %s\n", VZDEMO_VERSION);
            return 0;
        } else if (a == "--refresh") {
            if (!parse_int(value("--refresh"), 1, v) || v > 1000)
                fail("--refresh takes a rate from 1 to 1000");
            o.refresh = int(v);
        } else if (a == "--trace") {
            o.trace_path = value("--trace");
        } else if (a == "--max-retraces") {
            if (!parse_int(value("--max-retraces"), 1, v)) fail("--max-retraces takes a positive number");
            o.max_retraces = v;
        } else if (a == "--key-at-retrace") {
            if (!parse_int(value("--key-at-retrace"), 1, v)) fail("--key-at-retrace takes a positive number");
            o.key_at_retrace = v;
        } else if (a == "--key-at-second") {
            const char* s = value("--key-at-second");
            char* end = nullptr;
            key_second = std::strtod(s, &end);
            if (end == s || *end != '\0' || !std::isfinite(key_second) || key_second <= 0 ||
                key_second > 1e7)
                fail("--key-at-second takes a positive number of seconds");
        } else if (a == "--video") {
            video_path = value("--video");
        } else if (a == "--audio") {
            audio_path = value("--audio");
        } else if (a == "--frames") {
            frames_dir = value("--frames");
        } else if (a == "--from") {
            if (!parse_int(value("--from"), 1, from)) fail("--from takes a positive retrace number");
            from_given = true;
        } else if (a == "--to") {
            if (!parse_int(value("--to"), 1, to)) fail("--to takes a positive retrace number");
            to_given = true;
        } else if (a == "--scale") {
            if (!parse_int(value("--scale"), 1, scale) || scale > 8) fail("--scale takes 1 to 8");
        } else if (a == "--contact-sheet") {
            sheet_path = value("--contact-sheet");
        } else if (a == "--progress") {
            progress = 1;
        } else if (a == "--no-progress") {
            progress = 0;
        } else {
            std::fprintf(stderr, "vzdemo-render: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    if ((from_given || to_given) && frames_dir.empty()) fail("--from and --to go with --frames");
    if (to_given && to < from) fail("--to must not be below --from");
    if (key_second > 0) {
        if (o.key_at_retrace != 0) fail("--key-at-second and --key-at-retrace exclude each other");
        const long long r = std::llround(key_second * o.refresh);
        if (r < 1) fail("--key-at-second is too small for one retrace at this rate");
        o.key_at_retrace = r;
    }

    // What the data directory lacks, before the show's own output.
    vzassets::warn_about_data(".", "vzdemo-render", stderr);

    // ---- outputs ----
    std::unique_ptr<VideoWriter> video;
    if (!video_path.empty()) {
        VideoSettings vs;
        vs.path = video_path;
        vs.rate = o.refresh;
        vs.scale = int(scale);
        vs.ffmpeg = find_ffmpeg();
        video = open_video(vs);
        if (!video) return 2;
    }
    WavWriter wav;
    if (!audio_path.empty() && !wav.open(audio_path))
        fail("cannot write " + audio_path + ": " + std::strerror(errno));
    if (!frames_dir.empty()) {
        if (::mkdir(frames_dir.c_str(), 0777) != 0 && errno != EEXIST)
            fail("cannot make " + frames_dir + ": " + std::strerror(errno));
    }
    ContactSheet contact;
    ContactSheet* sheet = sheet_path.empty() ? nullptr : &contact;
    SheetObserver sheet_observer;
    sheet_observer.sheet = sheet;
    if (sheet) set_show_observer(&sheet_observer);
    // A contact sheet alone needs no more than the main part.
    const bool sheet_only = !sheet_path.empty() && !video && audio_path.empty() &&
                            frames_dir.empty() && o.trace_path.empty() && o.max_retraces == 0;

    const bool err_tty = ::isatty(STDERR_FILENO) == 1;
    const bool show_progress = progress == 1 || (progress == -1 && err_tty);
    // The length of the run, as far as it can be known before it ends.
    auto run_length = [&](int vblank) {
        int64_t total = expected_retraces(vblank);
        if (sheet_only) total -= 24 * 2900;
        if (o.key_at_retrace > 0 && o.key_at_retrace < total)
            total = o.key_at_retrace + 2900;   // the finale's one quick pass, at most
        if (o.max_retraces > 0 && o.max_retraces < total) total = o.max_retraces;
        return total;
    };
    int32_t vblank_seen = 60;
    Progress bar(stderr, err_tty, o.refresh, run_length(vblank_seen));

    ShowPhase phase;
    int64_t finale_start = -1;
    int64_t last_writes = -1;
    bool write_failed = false;
    int64_t last_retrace = 0;

    auto current_phase = [&](int64_t n) {
        const std::string playing = music_playing_name();
        if (finale_start < 0 && playing == "conspir.xm") finale_start = n;
        if (finale_start >= 0) {
            phase.kind = ShowPhase::finale;
            phase.pass = int(std::min<int64_t>(24, (n - finale_start) / 2900 + 1));
        } else if (!playing.empty() || shot_index > 0) {
            phase.kind = ShowPhase::main_part;
            phase.position = shot_index;
        }
    };

    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    {
        o.on_retrace = [&](int64_t n, const DisplaySnapshot& shown) {
            if (stop_signal) ideal_stop_run();
            last_retrace = n;
            const int64_t writes = ideal_display_writes();
            const bool changed = writes != last_writes;
            last_writes = writes;
            if (video && !write_failed && !video->frame(shown, changed)) write_failed = true;
            if (!frames_dir.empty() && n >= from && (!to_given || n <= to) && !write_failed) {
                const std::string f = frame_file_name(frames_dir, n);
                if (!write_snapshot_png(f, shown, 1)) {
                    std::fprintf(stderr, "vzdemo-render: cannot write %s\n", f.c_str());
                    write_failed = true;
                }
            }
            if (sheet) {
                sheet->retrace(writes, shown);
                if (sheet_only && demo_over != 0) ideal_stop_run();
            }
            if (show_progress) {
                if (vblank_rate != vblank_seen && vblank_rate > 0) {
                    vblank_seen = vblank_rate;
                    bar.set_total(run_length(vblank_seen));
                }
                current_phase(n);
                bar.update(n, phase);
            }
        };
    }
    if (video || !audio_path.empty()) {
        o.on_audio = [&](const int16_t* samples, size_t frames) {
            if (video) video->audio(samples, frames);
            if (!audio_path.empty()) wav.add(samples, frames);
        };
    }

    const int status = run_ideal(o);
    set_show_observer(nullptr);
    if (show_progress) bar.finish(last_retrace, phase);

    bool ok = !write_failed;
    if (!audio_path.empty() && !wav.finish()) {
        std::fprintf(stderr, "vzdemo-render: writing %s failed\n", audio_path.c_str());
        ok = false;
    }
    if (video) {
        if (video->finish()) std::fprintf(stderr, "vzdemo-render: video written to %s\n", video->path().c_str());
        else ok = false;
    }
    if (sheet) {
        if (contact.write(sheet_path, o.refresh))
            std::fprintf(stderr, "vzdemo-render: contact sheet written to %s\n", sheet_path.c_str());
        else {
            std::fprintf(stderr, "vzdemo-render: cannot write %s\n", sheet_path.c_str());
            ok = false;
        }
    }
    if (stop_signal) return 128 + stop_signal;
    if (!ok && status == 0) return 3;
    return status;
}
