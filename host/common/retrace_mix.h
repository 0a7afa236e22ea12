// SPDX-License-Identifier: MIT
// The music as the ideal machine mixes it: the samples of retrace n are the
// frames from music_frames_before(n - 1) to music_frames_before(n), asked of
// the mixer in one call for each retrace. The mixer's output depends on how
// much it is asked for at a time, so a host that plays the music (the player's
// sound device, the page) mixes it the same way to play the very samples a
// capture holds, whatever amounts its sound takes.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host.h"

// The music's frames up to retrace `retrace` at `refresh` retraces a second.
constexpr int64_t music_frames_before(int64_t retrace, int refresh) {
    return retrace * MUSIC_SAMPLE_RATE / refresh;
}

class RetraceMix {
public:
    // The next retrace's samples to mix are those of `retrace` + 1.
    void restart(int64_t retrace, int refresh) {
        next_ = retrace;
        refresh_ = refresh > 0 ? refresh : 60;
        pos_ = len_ = 0;
    }
    // The next `frames` stereo frames.
    void take(int16_t* out, size_t frames) {
        while (frames > 0) {
            if (pos_ == len_) {
                const int64_t from = music_frames_before(next_, refresh_);
                ++next_;
                len_ = size_t(music_frames_before(next_, refresh_) - from);
                chunk_.resize(len_ * 2);
                music_render(chunk_.data(), len_);
                pos_ = 0;
            }
            const size_t n = std::min(frames, len_ - pos_);
            std::copy_n(chunk_.data() + pos_ * 2, n * 2, out);
            out += n * 2;
            pos_ += n;
            frames -= n;
        }
    }

private:
    int64_t next_ = 0;
    int refresh_ = 60;
    std::vector<int16_t> chunk_;
    size_t pos_ = 0, len_ = 0;   // frames taken of the chunk, frames in it
};
