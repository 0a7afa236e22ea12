// MP4 through ffmpeg. Pass 1 pipes the raw frames into an ffmpeg that encodes
// the picture alone; the music goes into a WAV beside it. Pass 2 puts the two
// together (the picture is copied, not encoded again) into a file that takes
// the video's name only when it is complete. The encoders run in a process
// group of their own: a Ctrl-C on the terminal reaches us alone, the show
// winds down and the encoder finishes what was rendered. A second Ctrl-C ends
// everything at once, even with a stalled encoder.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/common/png_write.h"
#include "host/ideal/child_process.h"
#include "host/ideal/progress.h"
#include "host/ideal/staged_file.h"
#include "host/ideal/stop_signals.h"
#include "host/ideal/video.h"
#include "host/ideal/wav_writer.h"
#include "platform/host.h"

namespace {
class FfmpegWriter final : public VideoWriter {
public:
    FfmpegWriter(const VideoSettings& s, std::string path) : s_(s), path_(std::move(path)) {}
    ~FfmpegWriter() override {
        if (child_.in_fd >= 0) ::close(child_.in_fd);
        kill_child(child_);
    }
    bool open() {
        std::string err;
        if (!out_.create(path_, ".mp4", err) || !video_tmp_.create(path_, ".video.mp4", err) ||
            !audio_tmp_.create(path_, ".audio.wav", err)) {
            std::fprintf(stderr, "vzdemo-render: %s\n", err.c_str());
            return false;
        }
        if (!wav_.open(audio_tmp_.temp_path())) {
            std::fprintf(stderr, "vzdemo-render: cannot write %s: %s\n", path_.c_str(), std::strerror(errno));
            return false;
        }
        const std::string r = std::to_string(s_.rate);
        std::vector<std::string> argv = {s_.ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin",
                                         "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                         "-s", "640x480", "-framerate", r, "-i", "pipe:0"};
        if (s_.scale > 1) {
            const std::string k = std::to_string(s_.scale);
            argv.insert(argv.end(), {"-vf", "scale=iw*" + k + ":ih*" + k + ":flags=neighbor"});
        }
        argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
                                 "-pix_fmt", "yuv420p", "-r", r, "-an", "-f", "mp4",
                                 video_tmp_.temp_path()});
        child_ = spawn(argv, pipe_in);
        if (child_.pid <= 0) {
            std::fprintf(stderr, "vzdemo-render: cannot run %s\n", s_.ffmpeg.c_str());
            return false;
        }
        rgb_.resize(640 * 480 * 3);
        return true;
    }
    bool frame(const DisplaySnapshot& shown, bool changed) override {
        if (broken_) return false;
        if (changed || first_) snapshot_to_rgb(shown, rgb_.data());
        first_ = false;
        if (!write_all(child_.in_fd, rgb_.data(), rgb_.size())) {
            if (!stop_at_once()) std::fprintf(stderr, "vzdemo-render: ffmpeg stopped taking frames\n");
            broken_ = true;
            return false;
        }
        return true;
    }
    void audio(const int16_t* samples, size_t frames) override { wav_.add(samples, frames); }
    bool finish() override {
        ::close(child_.in_fd);
        child_.in_fd = -1;
        const int st = wait_child(child_);
        const bool wav_ok = wav_.finish();
        if (stop_at_once()) return abandoned();
        if (!wav_ok) {
            std::fprintf(stderr, "vzdemo-render: no video written to %s: %s\n", path_.c_str(),
                         wav_.error().c_str());
            return false;
        }
        if (broken_ || st != 0) {
            std::fprintf(stderr, "vzdemo-render: ffmpeg failed to encode the picture (status %d)\n", st);
            return false;
        }
        std::fprintf(stderr, "vzdemo-render: adding the music to the video\n");
        std::vector<std::string> argv = {s_.ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin",
                                         "-y", "-i", video_tmp_.temp_path(), "-i", audio_tmp_.temp_path(),
                                         "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy",
                                         "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"};
        const bool show = s_.progress && s_.terminal;
        if (show) argv.insert(argv.end(), {"-nostats", "-progress", "pipe:1"});
        argv.insert(argv.end(), {"-f", "mp4", out_.temp_path()});
        Child mux = spawn(argv, show ? pipe_out : no_pipes);
        if (show) follow_mux(mux);
        const int ms = wait_child(mux);
        if (stop_at_once()) return abandoned();
        if (ms != 0) {
            std::fprintf(stderr, "vzdemo-render: ffmpeg failed to add the music (status %d)\n", ms);
            return false;
        }
        std::string err;
        if (!out_.commit(err)) {
            std::fprintf(stderr, "vzdemo-render: %s\n", err.c_str());
            return false;
        }
        return true;
    }
    const std::string& path() const override { return path_; }

private:
    bool abandoned() {
        std::fprintf(stderr, "vzdemo-render: stopped at once: no video written to %s\n", path_.c_str());
        return false;
    }

    // The muxer's -progress reports ("out_time_us=N" lines) as a progress line.
    void follow_mux(Child& mux) {
        const double total = double(wav_.frames_written()) / 48000.0;
        const double start = now_seconds();
        std::string pending;
        char buf[4096];
        double last = -1;
        ssize_t n;
        while ((n = read_some(mux.out_fd, buf, sizeof buf)) > 0) {
            pending.append(buf, size_t(n));
            size_t nl;
            double done = -1;
            while ((nl = pending.find('\n')) != std::string::npos) {
                const std::string l = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (l.rfind("out_time_us=", 0) == 0) done = std::atof(l.c_str() + 12) / 1e6;
                else if (l == "progress=end") done = total;
            }
            const double t = now_seconds();
            if (done < 0 || (t - last < 0.1 && done < total)) continue;
            last = t;
            const double frac = total > 0 ? done / total : 1.0;
            std::fprintf(stderr, "\r%s %3d%%  adding the music: %s of %s  %s elapsed\033[K",
                         progress_bar(frac).c_str(), int(std::min(1.0, frac) * 100),
                         clock_time(done).c_str(), clock_time(total).c_str(),
                         clock_time(t - start).c_str());
            std::fflush(stderr);
        }
        if (last >= 0) std::fputc('\n', stderr);
        ::close(mux.out_fd);
        mux.out_fd = -1;
    }

    VideoSettings s_;
    std::string path_;
    StagedFile out_, video_tmp_, audio_tmp_;
    Child child_;
    WavWriter wav_;
    std::vector<uint8_t> rgb_;
    bool first_ = true;
    bool broken_ = false;
};
}  // namespace

std::unique_ptr<VideoWriter> open_mp4_video(const VideoSettings& s, const std::string& path) {
    auto w = std::make_unique<FfmpegWriter>(s, path);
    if (!w->open()) return nullptr;
    return w;
}
