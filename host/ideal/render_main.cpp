// vzdemo-render: the show on the ideal machine, for tests and capture.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/ideal/capture.h"
#include "host/ideal/contact_sheet.h"
#include "host/ideal/ideal_host.h"
#include "host/ideal/staged_file.h"
#include "host/ideal/stop_signals.h"
#include "platform/music.h"
#include "platform/vga.h"
#include "driver/demo.h"
#include "shots/shots.h"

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
                 "  --from N, --to M      the retraces --frames writes (default: all); with\n"
                 "                        no other output the run ends after M\n"
                 "  --contact-sheet FILE  the first frame of every timeline position on one\n"
                 "                        PNG picture; alone, the run ends with the main part\n"
                 "  --progress            a progress bar on standard error (the default when\n"
                 "                        standard error is a terminal); --no-progress: none\n"                 "Ctrl-C (SIGINT, SIGTERM) is the show's key: the show winds down and every\n"
                 "file is completed; a second one ends the run at once.\n"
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

bool ends_with_wav(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

// State shared with the show's advance hook (a plain function pointer).
ContactSheet* sheet = nullptr;
void on_advance(int32_t position) {
    if (!sheet) return;
    sheet->advance(position, ideal_display_writes(), [](DisplaySnapshot& s) { vga_snapshot(s); });
}
}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C or SIGTERM: the first is the show's key (it winds down and the
    // files are completed), a second ends the run at once. From the start, so
    // that no encoder is ever left behind.
    install_stop_signals();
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
        auto name = [&](const char* what) -> std::string {
            const char* v = value(what);
            if (*v == '\0') fail(std::string(what) + " needs a file name, not an empty one");
            return v;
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
            o.trace_path = name("--trace");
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
            video_path = name("--video");
        } else if (a == "--audio") {
            audio_path = name("--audio");
            if (!ends_with_wav(audio_path))
                fail("--audio writes a WAV file: give it a name that ends in .wav, not " + audio_path);
        } else if (a == "--frames") {
            frames_dir = name("--frames");
        } else if (a == "--from") {
            if (!parse_int(value("--from"), 1, from)) fail("--from takes a positive retrace number");
            from_given = true;
        } else if (a == "--to") {
            if (!parse_int(value("--to"), 1, to)) fail("--to takes a positive retrace number");
            to_given = true;
        } else if (a == "--scale") {
            if (!parse_int(value("--scale"), 1, scale) || scale > 8) fail("--scale takes 1 to 8");
        } else if (a == "--contact-sheet") {
            sheet_path = name("--contact-sheet");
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

    // A contact sheet and PNG frames alone need no more of the run than they
    // show: the run ends when they are complete.
    const bool images_only = (!sheet_path.empty() || !frames_dir.empty()) && video_path.empty() &&
                             audio_path.empty() && o.trace_path.empty() && o.max_retraces == 0;
    // The length of the run, as far as it can be known before it ends.
    auto run_length = [&](int vblank) {
        int64_t total = expected_retraces(vblank);
        if (images_only && !sheet_path.empty()) total -= 24 * 2900;
        if (o.key_at_retrace > 0 && o.key_at_retrace < total)
            total = o.key_at_retrace + 2900;   // the finale's one quick pass, at most
        if (o.max_retraces > 0 && o.max_retraces < total) total = o.max_retraces;
        if (images_only && sheet_path.empty() && to_given && to < total) total = to;
        return total;
    };
    // The music goes into a WAV file (for an MP4 too, before it is muxed),
    // whose sizes stop at 4 GiB.
    VideoSettings vs;
    vs.path = video_path;
    vs.rate = o.refresh;
    vs.scale = int(scale);
    vs.ffmpeg = find_ffmpeg();
    std::string video_out;
    const bool music_in_wav = !audio_path.empty() ||
                              (!video_path.empty() && choose_video_format(vs, video_out) == VideoFormat::mp4);
    const double music_seconds = double(run_length(60)) / o.refresh;
    if (music_in_wav && music_seconds > WavWriter::max_seconds()) {
        char msg[300];
        std::snprintf(msg, sizeof msg,
                      "the run would give %.1f hours of music, more than a WAV file holds "
                      "(%.1f hours, 4 GiB): shorten it with --max-retraces or --key-at-second, "
                      "or raise --refresh",
                      music_seconds / 3600, WavWriter::max_seconds() / 3600);
        fail(msg);
    }

    // ---- outputs: every file is opened before the run ----
    const bool err_tty = ::isatty(STDERR_FILENO) == 1;
    const bool show_progress = progress == 1 || (progress == -1 && err_tty);
    if (!o.trace_path.empty()) {
        // The run writes it; a name it cannot write stops us before anything else is made.
        std::FILE* t = std::fopen(o.trace_path.c_str(), "wb");
        if (!t) fail("cannot write " + o.trace_path + ": " + std::strerror(errno));
        std::fclose(t);
    }
    std::unique_ptr<VideoWriter> video;
    if (!video_path.empty()) {
        vs.progress = show_progress;
        vs.terminal = err_tty;
        video = open_video(vs);
        if (!video) return 2;
    }
    WavWriter wav;
    // From here on a refusal returns, so that what is already open is undone
    // (an encoder stopped, its temporary files removed).
    auto refuse = [](const std::string& msg) {
        std::fprintf(stderr, "vzdemo-render: %s\n", msg.c_str());
        return 2;
    };
    if (!audio_path.empty() && !wav.open(audio_path)) return refuse(wav.error());
    FrameWriter frames;
    if (!frames_dir.empty() && !frames.open(frames_dir, from, to_given ? to : 0)) return 2;
    ContactSheet contact;
    StagedFile sheet_file;
    if (!sheet_path.empty()) {
        std::string err;
        if (!sheet_file.create(sheet_path, ".png", err)) return refuse(err);
        sheet = &contact;
        shot_advance_hook = on_advance;
    }

    // ---- before the run ----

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

    bool key_pressed = false;
    o.on_retrace = [&](int64_t n, const DisplaySnapshot& shown) {
        if (stop_at_once()) ideal_stop_run();
        else if (stop_signal() && !key_pressed) {
            key_pressed = true;
            ideal_press_key();
        }
        last_retrace = n;
        const int64_t writes = ideal_display_writes();
        const bool changed = writes != last_writes;
        last_writes = writes;
        if (video && !write_failed && !video->frame(shown, changed)) write_failed = true;
        if (!frames_dir.empty() && frames.wants(n) && !write_failed && !frames.write(n, shown))
            write_failed = true;
        if (sheet) sheet->retrace(writes, shown);
        if (images_only && (!sheet || demo_over != 0) && (frames_dir.empty() || frames.done(n)))
            ideal_stop_run();
        if (show_progress) {
            if (vblank_rate != vblank_seen && vblank_rate > 0) {
                vblank_seen = vblank_rate;
                bar.set_total(run_length(vblank_seen));
            }
            current_phase(n);
            bar.update(n, phase);
        }
    };
    if (video || !audio_path.empty()) {
        o.on_audio = [&](const int16_t* samples, size_t frames) {
            if (video) video->audio(samples, frames);
            if (!audio_path.empty()) wav.add(samples, frames);
        };
    }

    const int status = run_ideal(o);
    shot_advance_hook = nullptr;
    if (show_progress) bar.finish(last_retrace, phase);

    bool ok = !write_failed && !ideal_trace_failed();
    if (!audio_path.empty()) {
        if (wav.finish())
            std::fprintf(stderr, "vzdemo-render: music written to %s (%.3f s)\n", audio_path.c_str(),
                         double(wav.frames_written()) / 48000.0);
        else {
            std::fprintf(stderr, "vzdemo-render: %s\n", wav.error().c_str());
            ok = false;
        }
    }
    if (!frames_dir.empty() && !write_failed)
        std::fprintf(stderr, "vzdemo-render: %s\n", frames.summary().c_str());
    if (video) {
        if (video->finish()) std::fprintf(stderr, "vzdemo-render: video written to %s\n", video->path().c_str());
        else ok = false;
    }
    if (sheet) {
        std::string err;
        if (status != 0 && !stop_signal()) {
            std::fprintf(stderr, "vzdemo-render: no contact sheet written: the show ended with status %d\n",
                         status);
            ok = false;
        } else if (!contact.write(sheet_file.temp_path(), o.refresh)) {
            std::fprintf(stderr, "vzdemo-render: cannot write %s: %s\n", sheet_path.c_str(),
                         errno ? std::strerror(errno) : "write error");
            ok = false;
        } else if (!sheet_file.commit(err)) {
            std::fprintf(stderr, "vzdemo-render: %s\n", err.c_str());
            ok = false;
        } else {
            std::fprintf(stderr, "vzdemo-render: contact sheet written to %s\n", sheet_path.c_str());
        }
        sheet = nullptr;
    }
    if (stop_signal()) return 128 + stop_signal();
    if (!ok && status == 0) return 3;
    return status;
}
