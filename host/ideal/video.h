// SPDX-License-Identifier: MIT
// The video of an ideal run: MP4 through ffmpeg, or Y4M.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct DisplaySnapshot;

enum class VideoFormat { y4m, mp4 };

struct VideoSettings {
    std::string path;        // as given
    int rate = 60;           // frames per second (the emulated refresh rate)
    int scale = 1;           // integer enlargement, nearest neighbour
    std::string ffmpeg;      // the ffmpeg program; empty: none available
    bool progress = false;   // a progress line while the music is added (MP4)
    bool terminal = false;   // standard error is a terminal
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
    // picture as the previous call (the writer may reuse its conversion);
    // `blocks`, when given, the 4 KB blocks of display memory outside which
    // it is the same (as ideal_changed_blocks gives them).
    virtual bool frame(const DisplaySnapshot& shown, bool changed, const uint64_t* blocks) = 0;
    // Whether the file holds the music: when not, none is mixed for it.
    virtual bool takes_audio() const = 0;
    // The music (48 kHz stereo) up to the latest frame; it may come from
    // another thread than the frames, one call at a time.
    virtual void audio(const int16_t* samples, size_t frames) = 0;
    // Completes the file; false (with a message on stderr) on failure.
    virtual bool finish() = 0;
    virtual const std::string& path() const = 0;
};

// Opens the file (and starts the encoder) before the run; nullptr, with a
// message on stderr naming the file, when that fails.
std::unique_ptr<VideoWriter> open_video(const VideoSettings& s);
std::unique_ptr<VideoWriter> open_y4m_video(const VideoSettings& s, const std::string& path);
std::unique_ptr<VideoWriter> open_mp4_video(const VideoSettings& s, const std::string& path);

// The picture a video writer converted last, kept row by row, so that each
// distinct picture is converted once and only in the rows that differ.
class PictureRows {
public:
    PictureRows();
    ~PictureRows();
    // Takes in `shown`; returns whether it differs from the picture taken
    // last (true the first time). Then changed(y) says whether display row y
    // differs, and every row does when the colours or the mode changed.
    // `blocks`, when given, promises that display memory is the same as the
    // last picture's outside those 4 KB blocks (bits, lowest first).
    bool take(const DisplaySnapshot& shown, const uint64_t* blocks = nullptr);
    bool changed(int y) const { return rows_[y]; }
    bool colours_changed() const { return colours_; }
    const DisplaySnapshot& picture() const { return *last_; }

private:
    std::unique_ptr<DisplaySnapshot> last_;
    bool first_ = true;
    bool colours_ = true;
    bool rows_[480] = {};
};

// Y4M stream header for 640x480 scaled by `scale` at `rate` frames per
// second: 4:4:4 full-range BT.601 (JPEG) colour.
std::string y4m_header(int rate, int scale);
// Full-range BT.601 Y, Cb, Cr of an 8-bit RGB colour.
void rgb_to_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t out[3]);
