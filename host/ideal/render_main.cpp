// vzdemo-render: the show on the ideal machine, for tests and capture.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "check/check.h"
#include "driver/demo.h"
#include "host/ideal/capture.h"
#include "host/ideal/contact_sheet.h"
#include "host/ideal/ideal_host.h"
#include "host/ideal/render_options.h"
#include "host/ideal/staged_file.h"
#include "host/ideal/stop_signals.h"
#include "platform/host.h"
#include "platform/music.h"
#include "shots/shots.h"
#include "check/data_dir.h"

namespace {
// Follows the timeline for the contact sheet.
struct SheetObserver final : ShowObserver {
    ContactSheet* sheet = nullptr;
    void on_shot_advance(int32_t position) override {
        sheet->advance(position, ideal_display_writes(),
                       [](DisplaySnapshot& s) { vga_snapshot(s); });
    }
};
}   // namespace

int main(int argc, char** argv) {
    // Ctrl-C or SIGTERM: the first is the show's key (it winds down and the
    // files are completed), a second ends the run at once. From the start, so
    // that no encoder is ever left behind.
    install_stop_signals();
    RenderOptions r = parse_render_options(argc, argv);
    if (!enter_render_data_dir(r)) return 2;
    IdealOptions& o = r.ideal;
    const std::string &video_path = r.video_path, &audio_path = r.audio_path,
                      &frames_dir = r.frames_dir, &sheet_path = r.sheet_path;
    const int64_t from = r.from, to = r.to;
    const bool to_given = to != 0;
    const int scale = r.scale, progress = r.progress;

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
    const bool music_in_wav =
        !audio_path.empty() ||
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
    ContactSheet* sheet = nullptr;
    SheetObserver sheet_observer;
    StagedFile sheet_file;
    if (!sheet_path.empty()) {
        std::string err;
        if (!sheet_file.create(sheet_path, ".png", err)) return refuse(err);
        sheet = &contact;
        sheet_observer.sheet = sheet;
        set_show_observer(&sheet_observer);
    }

    // ---- before the run ----
    // What the data directory lacks, before the show's own output.
    vzassets::warn_about_data(".", "vzdemo-render", stderr, vzassets::where_the_kit_is());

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
        if (stop_at_once())
            ideal_stop_run();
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
    set_show_observer(nullptr);
    if (show_progress) bar.finish(last_retrace, phase);

    bool ok = !write_failed && !ideal_trace_failed();
    if (!audio_path.empty()) {
        if (wav.finish())
            std::fprintf(stderr, "vzdemo-render: music written to %s (%.3f s)\n",
                         audio_path.c_str(), double(wav.frames_written()) / 48000.0);
        else {
            std::fprintf(stderr, "vzdemo-render: %s\n", wav.error().c_str());
            ok = false;
        }
    }
    if (!frames_dir.empty() && !write_failed)
        std::fprintf(stderr, "vzdemo-render: %s\n", frames.summary().c_str());
    if (video) {
        if (video->finish())
            std::fprintf(stderr, "vzdemo-render: video written to %s\n", video->path().c_str());
        else
            ok = false;
    }
    if (sheet) {
        std::string err;
        if (status != 0 && !stop_signal()) {
            std::fprintf(stderr,
                         "vzdemo-render: no contact sheet written: the show ended with status %d\n",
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
            std::fprintf(stderr, "vzdemo-render: contact sheet written to %s\n",
                         sheet_path.c_str());
        }
    }
    if (stop_signal()) return 128 + stop_signal();
    if (!ok && status == 0) return 3;
    return status;
}
