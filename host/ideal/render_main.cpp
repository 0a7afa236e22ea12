// SPDX-License-Identifier: MIT
// vzdemo-render: the show on the ideal machine, for tests and capture.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "check/check.h"
#include "check/data_dir.h"
#include "host/ideal/capture.h"
#include "host/ideal/contact_sheet.h"
#include "host/ideal/ideal_host.h"
#include "host/ideal/render_options.h"
#include "host/ideal/staged_file.h"
#include "host/ideal/stop_signals.h"
#include "platform/host.h"

namespace {

int refuse(const std::string& msg) {
    std::fprintf(stderr, "vzdemo-render: %s\n", msg.c_str());
    return 2;
}

// One capture run: its files, the progress bar and the contact sheet. The
// ideal machine feeds it each retrace and the music; it follows the show as
// its observer (the timeline for the sheet, the phase and the refresh rate
// for the bar).
class CaptureRun final : public ShowObserver {
public:
    explicit CaptureRun(const RenderOptions& r)
        : r_(r),
          err_tty_(::isatty(STDERR_FILENO) == 1),
          show_progress_(r.progress == 1 || (r.progress == -1 && err_tty_)),
          // A contact sheet and PNG frames alone need no more of the run than
          // they show: the run ends when they are complete.
          images_only_((!r.sheet_path.empty() || !r.frames_dir.empty()) && r.video_path.empty() &&
                       r.audio_path.empty() && r.ideal.trace_path.empty() &&
                       r.ideal.max_retraces == 0) {}

    // The length of the run, as far as it can be known before it ends, when
    // the show counts its clock at `vblank`.
    int64_t run_length(int vblank) const {
        const IdealOptions& o = r_.ideal;
        const int64_t finale_pass = SHOW_LENGTH.finale_pass_frames;
        int64_t total = expected_retraces(vblank);
        if (images_only_ && !r_.sheet_path.empty())
            total -= phase_retraces(ShowPhase::finale, vblank);
        if (o.key_at_retrace > 0 && o.key_at_retrace < total)
            total = o.key_at_retrace + finale_pass;   // the finale's one quick pass, at most
        if (o.max_retraces > 0 && o.max_retraces < total) total = o.max_retraces;
        if (images_only_ && r_.sheet_path.empty() && r_.to != 0 && r_.to < total) total = r_.to;
        return total;
    }

    // Opens every output before the run: 0, or the exit status of a refusal
    // (what was already opened is undone when the run goes).
    int open() {
        // The music goes into a WAV file (for an MP4 too, before it is muxed),
        // whose sizes stop at 4 GiB.
        VideoSettings vs;
        vs.path = r_.video_path;
        vs.rate = r_.ideal.refresh;
        vs.scale = r_.scale;
        vs.ffmpeg = find_ffmpeg();
        std::string video_out;
        const bool music_in_wav =
            !r_.audio_path.empty() ||
            (!r_.video_path.empty() && choose_video_format(vs, video_out) == VideoFormat::mp4);
        const double music_seconds = double(run_length(60)) / r_.ideal.refresh;
        if (music_in_wav && music_seconds > WavWriter::max_seconds()) {
            char msg[300];
            std::snprintf(msg, sizeof msg,
                          "the run would give %.1f hours of music, more than a WAV file holds "
                          "(%.1f hours, 4 GiB): shorten it with --max-retraces or "
                          "--key-at-second, or raise --refresh",
                          music_seconds / 3600, WavWriter::max_seconds() / 3600);
            fail(msg);
        }
        if (!r_.ideal.trace_path.empty()) {
            // The run writes it; a name it cannot write stops us before
            // anything else is made.
            std::FILE* t = std::fopen(r_.ideal.trace_path.c_str(), "wb");
            if (!t) fail("cannot write " + r_.ideal.trace_path + ": " + std::strerror(errno));
            std::fclose(t);
        }
        if (!r_.video_path.empty()) {
            vs.progress = show_progress_;
            vs.terminal = err_tty_;
            video_ = open_video(vs);
            if (!video_) return 2;
        }
        if (!r_.audio_path.empty() && !wav_.open(r_.audio_path)) return refuse(wav_.error());
        if (!r_.frames_dir.empty() && !frames_.open(r_.frames_dir, r_.from, r_.to)) return 2;
        if (!r_.sheet_path.empty()) {
            std::string err;
            if (!sheet_file_.create(r_.sheet_path, ".png", err)) return refuse(err);
            sheet_ = std::make_unique<ContactSheet>();
        }
        return 0;
    }

    // The run itself, in this process; returns the show's status.
    int run() {
        IdealOptions o = r_.ideal;
        o.on_retrace = [this](int64_t n, const DisplaySnapshot& shown) { retrace(n, shown); };
        // Music only for an output that takes it; beside the picture's
        // encoding, on a thread of its own.
        const bool video_music = video_ && video_->takes_audio();
        if (video_music || !r_.audio_path.empty())
            o.on_audio = [this](const int16_t* samples, size_t n) { audio(samples, n); };
        o.audio_thread = video_music;
        if (show_progress_)
            bar_ = std::make_unique<Progress>(stderr, err_tty_, o.refresh, run_length(vblank_seen_),
                                              now_seconds);
        set_show_observer(this);
        const int status = run_ideal(o);
        set_show_observer(nullptr);
        if (bar_) bar_->finish(last_retrace_, phase_);
        return status;
    }

    // Completes every file after a run that ended with `status`; returns the
    // exit status of the program.
    int finish(int status) {
        bool ok = !write_failed_ && !ideal_trace_failed();
        if (!r_.audio_path.empty()) {
            if (wav_.finish())
                std::fprintf(stderr, "vzdemo-render: music written to %s (%.3f s)\n",
                             r_.audio_path.c_str(), double(wav_.frames_written()) / 48000.0);
            else
                ok = refuse(wav_.error()) == 0;
        }
        if (!r_.frames_dir.empty() && !write_failed_)
            std::fprintf(stderr, "vzdemo-render: %s\n", frames_.summary().c_str());
        if (video_) {
            if (video_->finish())
                std::fprintf(stderr, "vzdemo-render: video written to %s\n",
                             video_->path().c_str());
            else
                ok = false;
        }
        if (sheet_ && !finish_sheet(status)) ok = false;
        if (stop_signal()) return 128 + stop_signal();
        if (!ok && status == 0) return 3;
        return status;
    }

    void on_shot_advance(int32_t position) override {
        if (sheet_)
            sheet_->advance(position, ideal_display_writes(),
                            [](DisplaySnapshot& s) { vga_snapshot(s); });
    }
    void on_refresh_rate(int32_t rate) override {
        if (rate == vblank_seen_ || rate <= 0) return;
        vblank_seen_ = rate;
        if (bar_) {
            bar_->set_show_rate(rate);
            bar_->set_total(run_length(rate));
        }
    }
    void on_phase(const ShowPhase& phase) override {
        phase_ = phase;
        if (phase.kind == ShowPhase::main_part && phase.position >= SHOW_LENGTH.last_position)
            main_part_over_ = true;
    }

private:
    // Retrace n shows `shown`: into every output, and the bar.
    void retrace(int64_t n, const DisplaySnapshot& shown) {
        if (stop_at_once())
            ideal_stop_run();
        else if (stop_signal() && !key_pressed_) {
            key_pressed_ = true;
            ideal_press_key();
        }
        last_retrace_ = n;
        const int64_t writes = ideal_display_writes();
        const bool changed = writes != last_writes_;
        last_writes_ = writes;
        if (video_ && !write_failed_ && !video_->frame(shown, changed, ideal_changed_blocks()))
            write_failed_ = true;
        if (!r_.frames_dir.empty() && frames_.wants(n) && !write_failed_ &&
            !frames_.write(n, shown))
            write_failed_ = true;
        if (sheet_) sheet_->retrace(writes, shown);
        if (images_only_ && (!sheet_ || main_part_over_) &&
            (r_.frames_dir.empty() || frames_.done(n)))
            ideal_stop_run();
        if (bar_) bar_->update(n, phase_, changed);
    }

    // The music up to the retrace (from the mixing thread when there is one).
    void audio(const int16_t* samples, size_t n) {
        if (video_ && video_->takes_audio()) video_->audio(samples, n);
        if (!r_.audio_path.empty()) wav_.add(samples, n);
    }

    bool finish_sheet(int status) {
        std::string err;
        if (status != 0 && !stop_signal()) {
            std::fprintf(stderr,
                         "vzdemo-render: no contact sheet written: the show ended with status %d\n",
                         status);
            return false;
        }
        if (!sheet_->write(sheet_file_.temp_path(), r_.ideal.refresh)) {
            std::fprintf(stderr, "vzdemo-render: cannot write %s: %s\n", r_.sheet_path.c_str(),
                         errno ? std::strerror(errno) : "write error");
            return false;
        }
        if (!sheet_file_.commit(err)) return refuse(err) == 0;
        std::fprintf(stderr, "vzdemo-render: contact sheet written to %s\n", r_.sheet_path.c_str());
        return true;
    }

    const RenderOptions& r_;
    const bool err_tty_, show_progress_, images_only_;
    std::unique_ptr<VideoWriter> video_;
    WavWriter wav_;
    FrameWriter frames_;
    std::unique_ptr<ContactSheet> sheet_;
    StagedFile sheet_file_;
    std::unique_ptr<Progress> bar_;
    int vblank_seen_ = 60;
    ShowPhase phase_;
    bool main_part_over_ = false;
    bool key_pressed_ = false;
    bool write_failed_ = false;
    int64_t last_writes_ = -1;
    int64_t last_retrace_ = 0;
};

}   // namespace

int main(int argc, char** argv) {
    // Ctrl-C or SIGTERM: the first is the show's key (it winds down and the
    // files are completed), a second ends the run at once. From the start, so
    // that no encoder is ever left behind.
    install_stop_signals();
    RenderOptions options = parse_render_options(argc, argv);
    if (!enter_render_data_dir(options)) return 2;
    CaptureRun capture(options);
    if (const int refused = capture.open()) return refused;
    // What the data directory lacks, before the show's own output.
    warn_about_data(".", "vzdemo-render", stderr, where_the_kit_is());
    return capture.finish(capture.run());
}
