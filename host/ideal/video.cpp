// SPDX-License-Identifier: MIT
#include "host/ideal/video.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/common/find_program.h"
#include "platform/host.h"

namespace {
// Decides which format and file a video request gets, opens the matching writer, and tracks which
// rows of the picture changed between frames. Only s is lowered in the suffix test, so tail must
// be lower case.
bool ends_with(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}
}   // namespace

std::string find_ffmpeg() {
    if (const char* e = std::getenv("VZDEMO_FFMPEG")) return e;
    return find_program("ffmpeg");
}

VideoFormat choose_video_format(const VideoSettings& s, std::string& out_path) {
    out_path = s.path;
    if (ends_with(s.path, ".y4m")) return VideoFormat::y4m;
    if (!s.ffmpeg.empty()) return VideoFormat::mp4;
    const size_t slash = s.path.rfind('/');
    const size_t dot = s.path.rfind('.');
    // The dot must follow the last slash: show.mkv becomes show.y4m, but out.d/show becomes
    // out.d/show.y4m.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        out_path = s.path.substr(0, dot);
    out_path += ".y4m";
    return VideoFormat::y4m;
}

std::unique_ptr<VideoWriter> open_video(const VideoSettings& s) {
    std::string path;
    if (choose_video_format(s, path) == VideoFormat::y4m) {
        // The names differ only in the fallback without ffmpeg.
        if (path != s.path)
            std::fprintf(stderr, "vzdemo-render: no ffmpeg found; writing a Y4M video to %s\n",
                         path.c_str());
        return open_y4m_video(s, path);
    }
    return open_mp4_video(s, path);
}

PictureRows::PictureRows() : last_(std::make_unique<DisplaySnapshot>()) {}
PictureRows::~PictureRows() = default;

bool PictureRows::take(const DisplaySnapshot& shown, const uint64_t* blocks) {
    DisplaySnapshot& last = *last_;
    // A new palette or mode can alter pixels whose bytes stayed equal, so every row is then
    // marked.
    colours_ =
        first_ || shown.mode != last.mode || std::memcmp(shown.dac, last.dac, sizeof last.dac) != 0;
    first_ = false;
    if (colours_) {
        std::memcpy(&last, &shown, sizeof last);
        std::memset(rows_, 1, sizeof rows_);
        return true;
    }
    auto in_block = [blocks](size_t at) {
        // One bit per 4096 bytes, 64 to a word: row 410 starts at 262400, block 64, so word 1, bit
        // 0.
        return (blocks[at / 4096 / 64] >> (at / 4096 % 64)) & 1;
    };
    bool any = false;
    for (int y = 0; y < 480; ++y) {
        const size_t at = size_t(y) * 640;
        const uint8_t* src = shown.vram + at;
        uint8_t* dst = last.vram + at;
        // A row is shorter than a block and spans two at most, so testing its first and last byte
        // suffices. Row 6 covers bytes 3840 to 4479, blocks 0 and 1.
        if (blocks && !in_block(at) && !in_block(at + 639)) {
            rows_[y] = false;
            continue;
        }
        rows_[y] = std::memcmp(src, dst, 640) != 0;
        if (rows_[y]) {
            std::memcpy(dst, src, 640);
            any = true;
        }
    }
    return any;
}
