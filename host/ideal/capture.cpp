/*
 * Turns display snapshots and music samples into a video file, either raw Y4M without sound or MP4
 * made by ffmpeg, and holds the WAV, child process and progress line code around that.
 * open_video() picks and opens the writer; after that frame() and audio() feed it and finish()
 * must come last, since it completes the output and reports whether it succeeded. Both writers
 * keep the converted picture between calls and rebuild it when told it changed, yet write one
 * frame a call. For MP4, the child started by spawn() reads frames from a pipe, and a second one
 * joins picture and WAV.
 */
#include "host/ideal/capture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/common/png_write.h"
#include "platform/host.h"

extern char** environ;

namespace {

// Appends the lowest byte first whatever the host's byte order: put_le(s, 36, 4) adds the bytes
// 36, 0, 0, 0.
void put_le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Only `s` is folded to lower case, so `tail` must be given in lower case: "A.Y4M" ends with
// ".y4m", but nothing ends with ".Y4M".
bool ends_with(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // A pipe may take fewer bytes than offered, so the loop goes on from where the last write
        // stopped. On failure part of the data may already have gone out.
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The steady clock does not jump when the system time is set, so differences between two calls are
// true elapsed times.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- Y4M ------------------------------------------------------------------------
class Y4mWriter final : public VideoWriter {
public:
    Y4mWriter(const VideoSettings& s, std::string path) : s_(s), path_(std::move(path)) {}
    bool open() {
        f_ = std::fopen(path_.c_str(), "wb");
        if (!f_) {
            std::fprintf(stderr, "vzdemo-render: cannot write %s: %s\n", path_.c_str(),
                         std::strerror(errno));
            return false;
        }
        const std::string h = y4m_header(s_.rate, s_.scale);
        // The result is not tested here: a failed write sets the stream's error flag, which
        // finish() reads.
        std::fwrite(h.data(), 1, h.size(), f_);
        // Three planes of full size, as 4:4:4 has no reduced chroma: at scale 2 that is 1280 * 960
        // * 3 = 3686400 bytes.
        planes_.resize(size_t(640 * s_.scale) * size_t(480 * s_.scale) * 3);
        return true;
    }
    ~Y4mWriter() override {
        if (f_) std::fclose(f_);
    }
    bool frame(const DisplaySnapshot& shown, bool changed) override {
        // The first frame is converted even when reported unchanged, because the planes start as
        // zeros, and zero chroma is not black but a strong green.
        if (changed || first_) convert(shown);
        first_ = false;
        std::fputs("FRAME\n", f_);
        return std::fwrite(planes_.data(), 1, planes_.size(), f_) == planes_.size();
    }
    void audio(const int16_t*, size_t) override {}
    bool finish() override {
        // The error flag has to be read before fclose() ends the stream's life. Closing can fail
        // too, when the last buffered bytes are written, so both results count. Clearing f_ keeps
        // the destructor from closing it again.
        const bool ok = f_ && std::ferror(f_) == 0;
        const bool closed = f_ && std::fclose(f_) == 0;
        f_ = nullptr;
        if (!ok || !closed)
            std::fprintf(stderr, "vzdemo-render: writing %s failed\n", path_.c_str());
        return ok && closed;
    }
    const std::string& path() const override { return path_; }

private:
    void convert(const DisplaySnapshot& s) {
        // Each of the 256 palette entries is converted once and the pixels are then plain lookups.
        // In a mode other than 0x101 each entry is black (0, 128, 128), so the picture is black
        // whatever vram holds.
        uint8_t lut[256][3];
        for (int i = 0; i < 256; ++i) {
            if (s.mode == 0x101)
                rgb_to_ycbcr(widen6(s.dac[i * 3]), widen6(s.dac[i * 3 + 1]),
                             widen6(s.dac[i * 3 + 2]), lut[i]);
            else
                rgb_to_ycbcr(0, 0, 0, lut[i]);
        }
        const int k = s_.scale;
        const size_t w = size_t(640 * k), plane = w * size_t(480 * k);
        // The planes follow one another as Y, Cb, Cr, the order of the three bytes in a lut entry.
        for (int p = 0; p < 3; ++p) {
            uint8_t* out = planes_.data() + plane * size_t(p);
            for (int y = 0; y < 480; ++y) {
                uint8_t* row = out + size_t(y) * size_t(k) * w;
                const uint8_t* src = s.vram + size_t(y) * 640;
                if (k == 1) {
                    for (int x = 0; x < 640; ++x) row[x] = lut[src[x]][p];
                } else {
                    // Each pixel is repeated k times across the first output row, which is then
                    // copied to the k - 1 rows below it.
                    for (int x = 0; x < 640; ++x) std::memset(row + size_t(x) * size_t(k), lut[src[x]][p], size_t(k));
                    for (int r = 1; r < k; ++r) std::memcpy(row + size_t(r) * w, row, w);
                }
            }
        }
    }

    VideoSettings s_;
    std::string path_;
    std::FILE* f_ = nullptr;
    std::vector<uint8_t> planes_;
    bool first_ = true;
};

// ---- MP4 through ffmpeg ------------------------------------------------------------
// Pass 1 pipes the raw frames into an ffmpeg that encodes the picture alone;
// the music goes into a WAV next to it. Pass 2 puts the two together (the
// picture is copied, not encoded again).
class FfmpegWriter final : public VideoWriter {
public:
    FfmpegWriter(const VideoSettings& s, std::string path) : s_(s), path_(std::move(path)) {
        // Both temporary files lie beside the result: "show.mp4" gives "show.mp4.video.mp4" and
        // "show.mp4.audio.wav". The destructor deletes them after success and failure alike.
        video_tmp_ = path_ + ".video.mp4";
        audio_tmp_ = path_ + ".audio.wav";
    }
    ~FfmpegWriter() override {
        // A child is still running here when finish() was not reached. Its pipe must be closed
        // before the wait: ffmpeg reads until end of input, so waiting first would hang.
        if (child_.pid > 0) {
            if (child_.in_fd >= 0) ::close(child_.in_fd);
            child_.in_fd = -1;
            wait_child(child_);
        }
        ::unlink(video_tmp_.c_str());
        ::unlink(audio_tmp_.c_str());
    }
    bool open() {
        if (!wav_.open(audio_tmp_)) {
            std::fprintf(stderr, "vzdemo-render: cannot write %s\n", audio_tmp_.c_str());
            return false;
        }
        const std::string r = std::to_string(s_.rate);
        // Raw frames carry no header, so the options before -i must describe exactly what frame()
        // writes: 640x480, three bytes a pixel, at this rate.
        std::vector<std::string> argv = {s_.ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin",
                                         "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                         "-s", "640x480", "-framerate", r, "-i", "pipe:0"};
        // The pipe carries 640x480 at any scale; ffmpeg does the enlarging, with nearest-neighbour
        // so that pixels stay square blocks.
        if (s_.scale > 1) {
            const std::string k = std::to_string(s_.scale);
            argv.insert(argv.end(), {"-vf", "scale=iw*" + k + ":ih*" + k + ":flags=neighbor"});
        }
        argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
                                 "-pix_fmt", "yuv420p", "-r", r, "-an", "-f", "mp4", video_tmp_});
        child_ = spawn(argv, true);
        if (child_.pid <= 0) {
            std::fprintf(stderr, "vzdemo-render: cannot run %s\n", s_.ffmpeg.c_str());
            return false;
        }
        rgb_.resize(640 * 480 * 3);
        return true;
    }
    bool frame(const DisplaySnapshot& shown, bool changed) override {
        // After one failed write the stream may end in the middle of a frame, so later frames are
        // refused, without repeating the message.
        if (broken_) return false;
        if (changed || first_) snapshot_to_rgb(shown, rgb_.data());
        first_ = false;
        if (!write_all(child_.in_fd, rgb_.data(), rgb_.size())) {
            std::fprintf(stderr, "vzdemo-render: ffmpeg stopped taking frames\n");
            broken_ = true;
            return false;
        }
        return true;
    }
    void audio(const int16_t* samples, size_t frames) override { wav_.add(samples, frames); }
    // The order matters: closing the pipe tells ffmpeg that the picture is over, the wait lets it
    // complete its MP4, and the WAV gets its final sizes before the second ffmpeg reads it.
    bool finish() override {
        ::close(child_.in_fd);
        child_.in_fd = -1;
        const int st = wait_child(child_);
        const bool wav_ok = wav_.finish();
        if (broken_ || st != 0 || !wav_ok) {
            std::fprintf(stderr, "vzdemo-render: ffmpeg failed to encode the picture (status %d)\n", st);
            return false;
        }
        std::fprintf(stderr, "vzdemo-render: adding the music to the video\n");
        // The result's own path is first written by this pass, so a failed encoding leaves an
        // older file there untouched. The maps take the picture from the first input and the music
        // from the second; faststart puts the index ahead of the media data.
        std::vector<std::string> argv = {s_.ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin",
                                         "-y", "-i", video_tmp_, "-i", audio_tmp_,
                                         "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy",
                                         "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                                         "-f", "mp4", path_};
        Child mux = spawn(argv, false);
        const int ms = wait_child(mux);
        if (ms != 0) {
            std::fprintf(stderr, "vzdemo-render: ffmpeg failed to add the music (status %d)\n", ms);
            return false;
        }
        return true;
    }
    const std::string& path() const override { return path_; }

private:
    VideoSettings s_;
    std::string path_, video_tmp_, audio_tmp_;
    Child child_;
    WavWriter wav_;
    std::vector<uint8_t> rgb_;
    bool first_ = true;
    bool broken_ = false;
};

}  // namespace

// ---- WavWriter -------------------------------------------------------------------
WavWriter::~WavWriter() {
    // Without finish() the header keeps the sizes of an empty file.
    if (f_) std::fclose(f_);
}

bool WavWriter::open(const std::string& path, int sample_rate) {
    rate_ = sample_rate;
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) return false;
    std::string h;
    h += "RIFF";
    // The size of an empty file after this field: 4 bytes of "WAVE", 24 of the format chunk and 8
    // of the data chunk's head. finish() replaces it and the data size once the length is known.
    put_le(h, 36, 4);
    h += "WAVEfmt ";
    put_le(h, 16, 4);
    put_le(h, 1, 2);                       // PCM
    put_le(h, 2, 2);                       // stereo
    put_le(h, uint32_t(rate_), 4);
    // Two channels of two bytes make 4 bytes a frame, so 44100 frames a second would give 176400.
    put_le(h, uint32_t(rate_) * 4, 4);     // bytes per second
    put_le(h, 4, 2);                       // bytes per frame
    put_le(h, 16, 2);                      // bits per sample
    h += "data";
    put_le(h, 0, 4);
    failed_ = std::fwrite(h.data(), 1, h.size(), f_) != h.size();
    return !failed_;
}

void WavWriter::add(const int16_t* samples, size_t frames) {
    // A write error is remembered rather than returned: later samples are dropped and finish()
    // reports the failure.
    if (!f_ || failed_) return;
    // WAV is little-endian, as are the machines this runs on; swap elsewhere.
    if constexpr (std::endian::native == std::endian::little) {
        // With an item size of 4, one stereo frame, fwrite() returns a number of frames to
        // compare.
        if (std::fwrite(samples, 4, frames, f_) != frames) failed_ = true;
    } else {
        std::vector<uint8_t> b(frames * 4);
        for (size_t i = 0; i < frames * 2; ++i) {
            b[i * 2] = uint8_t(uint16_t(samples[i]) & 0xFF);
            b[i * 2 + 1] = uint8_t(uint16_t(samples[i]) >> 8);
        }
        if (std::fwrite(b.data(), 1, b.size(), f_) != b.size()) failed_ = true;
    }
    frames_ += frames;
}

bool WavWriter::finish() {
    if (!f_) return false;
    const uint64_t data = frames_ * 4;
    // A RIFF file holds at most 4 GB; the whole show is far below that.
    const uint32_t d = data > 0xFFFFFFF0u ? 0xFFFFFFF0u : uint32_t(data);
    std::string riff, dsz;
    put_le(riff, d + 36, 4);
    put_le(dsz, d, 4);
    bool ok = !failed_;
    // Offsets 4 and 40 are the two size fields of the 44-byte header from open(). After 1000
    // frames they become 4036 and 4000. The seeks need a regular file, not a pipe.
    ok = ok && std::fseek(f_, 4, SEEK_SET) == 0 && std::fwrite(riff.data(), 1, 4, f_) == 4;
    ok = ok && std::fseek(f_, 40, SEEK_SET) == 0 && std::fwrite(dsz.data(), 1, 4, f_) == 4;
    // fclose() stands on the left of && so that the file is closed even when an earlier step
    // failed.
    ok = (std::fclose(f_) == 0) && ok;
    f_ = nullptr;
    return ok;
}

// ---- video -----------------------------------------------------------------------
std::string y4m_header(int rate, int scale) {
    // This must agree with what Y4mWriter writes: C444 for its full-size chroma planes and the
    // full colour range for luma from 0 to 255. Rate 60 at scale 1 gives "W640 H480 F60:1".
    return "YUV4MPEG2 W" + std::to_string(640 * scale) + " H" + std::to_string(480 * scale) +
           " F" + std::to_string(rate) + ":1 Ip A1:1 C444 XCOLORRANGE=FULL\n";
}

void rgb_to_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t out[3]) {
    // Fixed point, 16 fraction bits, rounded.
    const int32_t y = (19595 * r + 38470 * g + 7471 * b + 32768) >> 16;
    // The luma weights add up to 65536, so white gives exactly 255, and each set of chroma weights
    // adds up to 0, so greys give 128. Pure blue comes to 128 + 128 = 256 here, which is why the
    // clamp is needed.
    const int32_t cb = ((-11059 * r - 21709 * g + 32768 * b + 32768) >> 16) + 128;
    const int32_t cr = ((32768 * r - 27439 * g - 5329 * b + 32768) >> 16) + 128;
    auto clamp = [](int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    out[0] = clamp(y);
    out[1] = clamp(cb);
    out[2] = clamp(cr);
}

std::string find_ffmpeg() {
    // The variable is taken as it stands, without a check that the file exists or can be run.
    if (const char* e = std::getenv("VZDEMO_FFMPEG")) return e;
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With <= an empty entry at the very end is searched too: for "/usr/bin:" the last round
    // starts at 9, the length. An empty entry means the current directory.
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string cand = dir + "/ffmpeg";
        if (::access(cand.c_str(), X_OK) == 0) return cand;
        start = end + 1;
    }
    return "";
}

// A .y4m name gets Y4M even when ffmpeg is there, and any other name gets MP4 if it is. Without
// ffmpeg the extension is replaced, so `out_path` can differ from s.path.
VideoFormat choose_video_format(const VideoSettings& s, std::string& out_path) {
    out_path = s.path;
    if (ends_with(s.path, ".y4m")) return VideoFormat::y4m;
    if (!s.ffmpeg.empty()) return VideoFormat::mp4;
    const size_t slash = s.path.rfind('/');
    const size_t dot = s.path.rfind('.');
    // A dot counts only after the last slash: "show.mp4" becomes "show.y4m", while "out.d/show"
    // becomes "out.d/show.y4m".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        out_path = s.path.substr(0, dot);
    out_path += ".y4m";
    return VideoFormat::y4m;
}

// Returns null when the file or ffmpeg cannot be opened, after a message on stderr.
std::unique_ptr<VideoWriter> open_video(const VideoSettings& s) {
    std::string path;
    if (choose_video_format(s, path) == VideoFormat::y4m) {
        if (path != s.path)
            std::fprintf(stderr, "vzdemo-render: no ffmpeg found; writing a Y4M video to %s\n", path.c_str());
        auto w = std::make_unique<Y4mWriter>(s, path);
        if (!w->open()) return nullptr;
        return w;
    }
    auto w = std::make_unique<FfmpegWriter>(s, path);
    if (!w->open()) return nullptr;
    return w;
}

// ---- frames ------------------------------------------------------------------------
std::string frame_file_name(const std::string& dir, int64_t retrace) {
    char name[32];
    // Six digits keep names in retrace order when sorted as text, up to 999999: retrace 42 gives
    // "frame-000042.png".
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(retrace));
    return (dir.empty() ? std::string(".") : dir) + "/" + name;
}

// ---- progress ------------------------------------------------------------------------
int64_t expected_retraces(int vblank_rate) {
    // Ticks count retraces at the configured rate: intro 500 ticks; main part
    // up to the first tick past 9750; finale: 24 passes of seven pictures held
    // 400 (the last 500) retraces each.
    if (vblank_rate <= 0) vblank_rate = 60;
    // A tick is a fiftieth of a second, and adding 49 rounds up. At 60 retraces a second the intro
    // is 600, the main part 11702 + 1 and the finale 24 * 2900 = 69600, together 81903.
    const int64_t intro = (500LL * vblank_rate + 49) / 50;
    const int64_t main_part = (9751LL * vblank_rate + 49) / 50 + 1;
    return intro + main_part + 24 * 2900;
}

Progress::Progress(std::FILE* to, bool terminal, int rate, int64_t total)
    : to_(to), terminal_(terminal), rate_(rate), total_(total), start_(now_seconds()) {}

std::string Progress::line(int64_t retrace, int64_t total, const ShowPhase& phase, double speed) {
    const double frac = total > 0 ? std::min(1.0, double(retrace) / double(total)) : 0.0;
    constexpr int width = 24;
    // The small addition keeps a product that lands just under a whole number from losing a mark;
    // half way gives 12 of the 24.
    const int filled = int(frac * width + 1e-9);
    std::string bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "]";
    char where[48];
    switch (phase.kind) {
    case ShowPhase::intro: std::snprintf(where, sizeof where, "intro"); break;
    case ShowPhase::main_part: std::snprintf(where, sizeof where, "position %d/71", phase.position); break;
    case ShowPhase::finale: std::snprintf(where, sizeof where, "finale pass %d/24", phase.pass); break;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s %3d%%  %-17s  retrace %lld/%lld  %.1fx real time", bar.c_str(),
                  int(frac * 100), where, static_cast<long long>(retrace),
                  static_cast<long long>(total), speed);
    return text;
}

void Progress::update(int64_t retrace, const ShowPhase& phase, bool force) {
    const double t = now_seconds();
    const int percent = total_ > 0 ? int(100 * retrace / total_) : 0;
    if (terminal_) {
        // A terminal line is redrawn at most ten times a second. A negative last_ means nothing
        // was printed yet, so the first call gets through.
        if (!force && last_ >= 0 && t - last_ < 0.1) return;
    } else {
        // Into a log: a line every ten per cent.
        if (!force && last_percent_ >= 0 && percent / 10 == last_percent_ / 10) return;
    }
    last_ = t;
    last_percent_ = percent;
    last_retrace_ = retrace;
    const double elapsed = t - start_;
    // Show time over elapsed time: 1200 retraces at 60 a second are 20 seconds, and done in 4 they
    // give 5.0.
    const double speed = elapsed > 0 ? (double(retrace) / rate_) / elapsed : 0.0;
    const std::string l = line(retrace, total_, phase, speed);
    // The carriage return goes back over the old line, and the escape sequence erases what a
    // longer one left at its end.
    if (terminal_) std::fprintf(to_, "\r%s\033[K", l.c_str());
    else std::fprintf(to_, "%s\n", l.c_str());
    std::fflush(to_);
}

void Progress::finish(int64_t retrace, const ShowPhase& phase) {
    // The run is complete: a full bar (once, unless it is on the screen).
    if (!terminal_ && last_percent_ == 100 && last_retrace_ == retrace) return;
    // The expected total is an estimate, so the real count takes its place and the bar ends at
    // 100%.
    total_ = retrace;
    update(retrace, phase, true);
    if (terminal_) std::fputc('\n', to_);
    std::fflush(to_);
}

// ---- children ---------------------------------------------------------------------------
Child spawn(const std::vector<std::string>& argv, bool with_pipe) {
    Child c;
    std::vector<char*> args;
    // The pointers lead into the strings of `argv`, which outlive the spawn call; the list must
    // end in a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (with_pipe) {
        // Close-on-exec keeps the write end out of the child, which would otherwise hold its own
        // input open and never see it end. The copy made on descriptor 0 does not inherit the
        // flag.
        if (::pipe2(fds, O_CLOEXEC) != 0) return c;
        posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    }
    // ffmpeg's own output would mix with the progress bar: keep only errors.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up the read end: while it held it, writing to a dead ffmpeg would block
    // on a full pipe instead of failing.
    if (with_pipe) ::close(fds[0]);
    if (rc != 0) {
        if (with_pipe) ::close(fds[1]);
        return c;
    }
    c.pid = pid;
    c.in_fd = with_pipe ? fds[1] : -1;
    // A dead reader must not kill us with SIGPIPE: writes then fail instead.
    ::signal(SIGPIPE, SIG_IGN);
    return c;
}

int wait_child(Child& c) {
    if (c.pid <= 0) return -1;
    int st = 0;
    while (::waitpid(c.pid, &st, 0) < 0) {
        if (errno != EINTR) {
            // The pid is cleared on each way out, so a second wait or a destructor does not wait
            // for a process already collected.
            c.pid = -1;
            return -1;
        }
    }
    c.pid = -1;
    // Status 127 is how a child reports that the program could not be executed, so it becomes -1
    // like the other failures to run. A death by signal gives 128 plus its number, as in a shell:
    // signal 9 gives 137.
    if (WIFEXITED(st)) return WEXITSTATUS(st) == 127 ? -1 : WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}
