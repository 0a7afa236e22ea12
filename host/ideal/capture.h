// Capture of an ideal run: video (MP4 through ffmpeg, or Y4M), WAV audio,
// PNG frames and a progress bar.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

struct DisplaySnapshot;

// ---- audio --------------------------------------------------------------------
// A 48 kHz stereo 16-bit WAV file written as the samples come; the sizes in the
// header are filled in by finish().
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, int sample_rate = 48000);
    void add(const int16_t* samples, size_t frames);
    bool finish();
    uint64_t frames_written() const { return frames_; }
    bool failed() const { return failed_; }

private:
    std::FILE* f_ = nullptr;
    uint64_t frames_ = 0;
    int rate_ = 48000;
    bool failed_ = false;
};

// ---- video --------------------------------------------------------------------
enum class VideoFormat { y4m, mp4 };

struct VideoSettings {
    std::string path;      // as given
    int rate = 60;         // frames per second (the emulated refresh rate)
    int scale = 1;         // integer enlargement, nearest neighbour
    std::string ffmpeg;    // the ffmpeg program; empty: none available
};

// The format and the file a --video request ends in: Y4M when the name ends
// in .y4m or when no ffmpeg is available (then the name gets the .y4m
// extension in place of its own), MP4 otherwise.
VideoFormat choose_video_format(const VideoSettings& s, std::string& out_path);

// The ffmpeg program to use: $VZDEMO_FFMPEG when set (empty: none), else
// "ffmpeg" when it is found on the PATH, else empty.
std::string find_ffmpeg();

class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    // One frame: the picture of one retrace. `changed` false promises the same
    // picture as the previous call (the writer may reuse its conversion).
    virtual bool frame(const DisplaySnapshot& shown, bool changed) = 0;
    // The music (48 kHz stereo) up to the latest frame.
    virtual void audio(const int16_t* samples, size_t frames) = 0;
    // Completes the file; false (with a message on stderr) on failure.
    virtual bool finish() = 0;
    virtual const std::string& path() const = 0;
};

std::unique_ptr<VideoWriter> open_video(const VideoSettings& s);

// Y4M stream header for 640x480 scaled by `scale` at `rate` frames per
// second: 4:4:4 full-range BT.601 (JPEG) colour.
std::string y4m_header(int rate, int scale);
// Full-range BT.601 Y, Cb, Cr of an 8-bit RGB colour.
void rgb_to_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t out[3]);

// ---- PNG frames -----------------------------------------------------------------
// DIR/frame-NNNNNN.png (the retrace number, six digits or more).
std::string frame_file_name(const std::string& dir, int64_t retrace);

// ---- progress ---------------------------------------------------------------------
// The phase of the show an ideal run is in, for the progress bar.
struct ShowPhase {
    enum Kind { intro, main_part, finale } kind = intro;
    int position = 0;      // main part: timeline position
    int pass = 0;          // finale: pass 1-24
};

// Retraces of a whole run without a key when the configuration file gives
// `vblank_rate` (the show counts its ticks at that rate, whatever the
// emulated one).
int64_t expected_retraces(int vblank_rate);

class Progress {
public:
    Progress(std::FILE* to, bool terminal, int rate, int64_t total);
    void update(int64_t retrace, const ShowPhase& phase, bool force = false);
    void finish(int64_t retrace, const ShowPhase& phase);
    void set_total(int64_t total) { total_ = total; }
    // The text of the bar (no carriage return).
    static std::string line(int64_t retrace, int64_t total, const ShowPhase& phase,
                            double speed);

private:
    std::FILE* to_;
    bool terminal_;
    int rate_;
    int64_t total_;
    double start_;
    double last_ = -1;
    int last_percent_ = -1;
    int64_t last_retrace_ = -1;
};

// Process helpers for the ffmpeg pipes.
struct Child {
    pid_t pid = -1;
    int in_fd = -1;   // its standard input, or -1
};
Child spawn(const std::vector<std::string>& argv, bool with_pipe);
int wait_child(Child& c);   // exit status, 128+signal, -1 when it could not run
