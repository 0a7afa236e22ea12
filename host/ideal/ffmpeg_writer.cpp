// SPDX-License-Identifier: MIT
// MP4 through ffmpeg. Pass 1 pipes the pictures into an ffmpeg that encodes
// the picture alone, and the music into a second one that encodes it to AAC
// beside it, at the same time. The pictures go as
// yuv420p, converted here once per distinct picture (only its changed rows),
// in a Matroska stream that gives each its time: a picture is sent when it
// changes, and again at least once a second and at the last retrace, so that
// the encoder spends nothing on the long still stretches while the video still
// lasts exactly retraces/R seconds on the 1/R grid. Pass 2 puts the two
// together (both are copied, not encoded again) into a file that takes
// the video's name only when it is complete. The encoders run in a process
// group of their own: a Ctrl-C on the terminal reaches us alone, the show
// winds down and the encoder finishes what was rendered. A second Ctrl-C ends
// everything at once, even with a stalled encoder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/common/png_write.h"
#include "host/ideal/child_process.h"
#include "host/ideal/matroska.h"
#include "host/ideal/progress.h"
#include "host/ideal/staged_file.h"
#include "host/ideal/stop_signals.h"
#include "host/ideal/video.h"
#include "platform/host.h"

namespace {

class FfmpegWriter final : public VideoWriter {
public:
    FfmpegWriter(const VideoSettings& s, std::string path) : s_(s), path_(std::move(path)) {}
    ~FfmpegWriter() override {
        for (Child* c : {&child_, &audio_child_}) {
            if (c->in_fd >= 0) ::close(c->in_fd);
            kill_child(*c);
        }
    }
    bool open() {
        std::string err;
        if (!out_.create(path_, ".mp4", err) || !video_tmp_.create(path_, ".video.mp4", err) ||
            !audio_tmp_.create(path_, ".audio.m4a", err)) {
            std::fprintf(stderr, "vzdemo-render: %s\n", err.c_str());
            return false;
        }
        const std::string r = std::to_string(s_.rate);
        width_ = 640 * s_.scale;
        height_ = 480 * s_.scale;
        std::vector<std::string> argv = {s_.ffmpeg,  "-hide_banner", "-loglevel", "error",
                                         "-nostdin", "-y",           "-f",        "matroska",
                                         "-i",       "pipe:0"};
        // Flat cartoon pictures: x264 tuned for animation, at a quality that
        // keeps every frame near 45 dB PSNR (qcomp 0.9: a busy stretch gets
        // nearly the quantiser of a calm one); a key frame at least every ten
        // seconds of the show, for seeking. No B-frames: with frames of many
        // lengths, their reordering delay would cut the last frames' time
        // from the video's duration. The times stay on the 1/R grid.
        argv.insert(argv.end(), {"-c:v",
                                 "libx264",
                                 "-preset",
                                 "veryfast",
                                 "-tune",
                                 "animation",
                                 "-crf",
                                 "14",
                                 "-qcomp",
                                 "0.9",
                                 "-bf",
                                 "0",
                                 "-g",
                                 std::to_string(10 * s_.rate),
                                 "-force_key_frames",
                                 "expr:gte(t,n_forced*10)",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-color_range",
                                 "tv",
                                 "-colorspace",
                                 "smpte170m",
                                 "-fps_mode",
                                 "passthrough",
                                 "-enc_time_base",
                                 "1/" + r,
                                 "-video_track_timescale",
                                 r,
                                 "-an",
                                 "-f",
                                 "mp4",
                                 ffmpeg_file(video_tmp_.temp_path())});
        child_ = spawn(argv, pipe_in);
        audio_child_ = spawn({s_.ffmpeg, "-hide_banner", "-loglevel",
                              "error",   "-nostdin",     "-y",
                              "-f",      "s16le",        "-ar",
                              "48000",   "-ac",          "2",
                              "-i",      "pipe:0",       "-c:a",
                              "aac",     "-b:a",         "192k",
                              "-f",      "mp4",          ffmpeg_file(audio_tmp_.temp_path())},
                             pipe_in);
        if (child_.pid <= 0 || audio_child_.pid <= 0) {
            std::fprintf(stderr, "vzdemo-render: cannot run %s\n", s_.ffmpeg.c_str());
            return false;
        }
        // A frame is 460 KB: a pipe of 1 MB (the usual limit for anyone) takes
        // two at a time, in place of a wake-up of the encoder every 64 KB.
        // The default stays where the system refuses.
        ::fcntl(child_.in_fd, F_SETPIPE_SZ, 1 << 20);
        yuv_.resize(size_t(width_) * size_t(height_) * 3 / 2);
        pending_ = mkv_header(width_, height_);   // goes with the first frame
        return true;
    }
    bool frame(const DisplaySnapshot& shown, bool changed, const uint64_t* blocks) override {
        if (broken_) return false;
        const int64_t n = frames_++;
        if ((changed || n == 0) && rows_.take(shown, blocks)) {
            convert();
            return send_frame(n);
        }
        // A still picture again once a second, for players that seek.
        if (n - sent_at_ >= s_.rate) return send_frame(n);
        return true;
    }
    bool takes_audio() const override { return true; }
    // The samples as they are in memory: s16le on the machines we run on.
    void audio(const int16_t* samples, size_t frames) override {
        if (audio_broken_) return;
        if (!write_all(audio_child_.in_fd, reinterpret_cast<const uint8_t*>(samples), frames * 4)) {
            if (!stop_at_once())
                std::fprintf(stderr, "vzdemo-render: ffmpeg stopped taking the music\n");
            audio_broken_ = true;
            return;
        }
        audio_frames_ += frames;
    }
    bool finish() override {
        // The last retrace's picture ends the video exactly at its end.
        if (!broken_ && frames_ > 0 && sent_at_ != frames_ - 1) send_frame(frames_ - 1);
        for (Child* c : {&child_, &audio_child_}) {
            ::close(c->in_fd);
            c->in_fd = -1;
        }
        const int st = wait_child(child_);
        const int ast = wait_child(audio_child_);
        if (stop_at_once()) return abandoned();
        if (broken_ || st != 0) {
            std::fprintf(stderr, "vzdemo-render: ffmpeg failed to encode the picture (status %d)\n",
                         st);
            return false;
        }
        if (audio_broken_ || ast != 0) {
            std::fprintf(stderr, "vzdemo-render: ffmpeg failed to encode the music (status %d)\n",
                         ast);
            return false;
        }
        std::fprintf(stderr, "vzdemo-render: adding the music to the video\n");
        std::vector<std::string> argv = {s_.ffmpeg,
                                         "-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-nostdin",
                                         "-y",
                                         "-i",
                                         ffmpeg_file(video_tmp_.temp_path()),
                                         "-i",
                                         ffmpeg_file(audio_tmp_.temp_path()),
                                         "-map",
                                         "0:v:0",
                                         "-map",
                                         "1:a:0",
                                         "-c",
                                         "copy",
                                         "-movflags",
                                         "+faststart",
                                         "-video_track_timescale",
                                         std::to_string(s_.rate)};
        const bool show = s_.progress && s_.terminal;
        if (show) argv.insert(argv.end(), {"-nostats", "-progress", "pipe:1"});
        argv.insert(argv.end(), {"-f", "mp4", ffmpeg_file(out_.temp_path())});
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
    bool send(const void* p, size_t n) {
        if (broken_) return false;
        if (!write_all(child_.in_fd, static_cast<const uint8_t*>(p), n)) {
            if (!stop_at_once())
                std::fprintf(stderr, "vzdemo-render: ffmpeg stopped taking frames\n");
            broken_ = true;
            return false;
        }
        return true;
    }
    // The converted picture as frame n (retrace n+1).
    bool send_frame(int64_t n) {
        sent_at_ = n;
        const uint64_t us = (uint64_t(n) * 1000000u + uint64_t(s_.rate) / 2) / uint64_t(s_.rate);
        pending_ += mkv_frame_header(us, yuv_.size());
        const bool ok = send(pending_.data(), pending_.size()) && send(yuv_.data(), yuv_.size());
        pending_.clear();
        return ok;
    }

    // The changed rows of rows_'s picture into yuv_: limited-range BT.601,
    // each chroma sample the mean of its 2x2 pixels.
    void convert() {
        const DisplaySnapshot& s = rows_.picture();
        if (rows_.colours_changed()) {
            for (int i = 0; i < 256; ++i) {
                double r = 0, g = 0, b = 0;
                if (s.mode == 0x101) {
                    r = widen6(s.dac[i * 3]);
                    g = widen6(s.dac[i * 3 + 1]);
                    b = widen6(s.dac[i * 3 + 2]);
                }
                const double y = 0.299 * r + 0.587 * g + 0.114 * b;
                luma_[i] = uint8_t(std::lround(16 + y * 219 / 255));
                // Chroma in 1/64 steps, so that the mean of four rounds once.
                cb_[i] = int32_t(std::lround(64 * (128 + (b - y) / 1.772 * 224 / 255)));
                cr_[i] = int32_t(std::lround(64 * (128 + (r - y) / 1.402 * 224 / 255)));
            }
        }
        const int k = s_.scale;
        const size_t w = size_t(width_), cw = w / 2;
        if (col_.empty()) {
            col_.resize(w);
            for (size_t x = 0; x < w; ++x) col_[x] = uint16_t(x / size_t(k));
        }
        uint8_t* const luma = yuv_.data();
        uint8_t* const cb = luma + w * size_t(height_);
        uint8_t* const cr = cb + cw * size_t(height_ / 2);
        for (int y = 0; y < height_; ++y) {
            const int sy = y / k;
            if (!rows_.changed(sy)) continue;
            uint8_t* out = luma + size_t(y) * w;
            if (y % k) {
                std::memcpy(out, out - w, w);
                continue;
            }
            const uint8_t* src = s.vram + size_t(sy) * 640;
            for (size_t x = 0; x < w; ++x) out[x] = luma_[src[col_[x]]];
        }
        for (int j = 0; j < height_ / 2; ++j) {
            const int sa = 2 * j / k, sb = (2 * j + 1) / k;
            if (!rows_.changed(sa) && !rows_.changed(sb)) continue;
            const uint8_t* a = s.vram + size_t(sa) * 640;
            const uint8_t* b = s.vram + size_t(sb) * 640;
            uint8_t* ob = cb + size_t(j) * cw;
            uint8_t* orr = cr + size_t(j) * cw;
            for (size_t i = 0; i < cw; ++i) {
                const uint16_t x0 = col_[2 * i], x1 = col_[2 * i + 1];
                const uint8_t p = a[x0], q = a[x1], u = b[x0], v = b[x1];
                ob[i] = uint8_t((cb_[p] + cb_[q] + cb_[u] + cb_[v] + 128) >> 8);
                orr[i] = uint8_t((cr_[p] + cr_[q] + cr_[u] + cr_[v] + 128) >> 8);
            }
        }
    }

    bool abandoned() {
        std::fprintf(stderr, "vzdemo-render: stopped at once: no video written to %s\n",
                     path_.c_str());
        return false;
    }

    // The muxer's -progress reports ("out_time_us=N" lines) as a progress line.
    void follow_mux(Child& mux) {
        const double total = double(audio_frames_) / 48000.0;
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
                if (l.rfind("out_time_us=", 0) == 0)
                    done = std::atof(l.c_str() + 12) / 1e6;
                else if (l == "progress=end")
                    done = total;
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
    Child child_, audio_child_;   // the encoders of the picture and of the music
    uint64_t audio_frames_ = 0;   // music sent, in 48 kHz frames
    bool audio_broken_ = false;
    int width_ = 640, height_ = 480;
    std::vector<uint8_t> yuv_;   // the picture as sent: Y, Cb, Cr planes
    PictureRows rows_;
    uint8_t luma_[256] = {};
    int32_t cb_[256] = {}, cr_[256] = {};
    std::vector<uint16_t> col_;   // output column -> display column
    int64_t frames_ = 0;          // retraces seen
    int64_t sent_at_ = -1;        // the frame sent last
    std::string pending_;         // stream bytes not sent yet
    bool broken_ = false;
};
}   // namespace

std::unique_ptr<VideoWriter> open_mp4_video(const VideoSettings& s, const std::string& path) {
    auto w = std::make_unique<FfmpegWriter>(s, path);
    if (!w->open()) return nullptr;
    return w;
}
