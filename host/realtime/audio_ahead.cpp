// SPDX-License-Identifier: MIT
#include "host/realtime/audio_ahead.h"

#include <algorithm>
#include <cstring>

#include "platform/host.h"

void AudioAhead::fill(int16_t* out, size_t frames) {
    const uint32_t now = music_changes();
    if (now != changes_) {
        pos_ = len_ = 0;
        changes_ = now;
    }
    while (frames > 0) {
        if (pos_ == len_) {
            music_render(block_.data(), BLOCK_FRAMES);
            pos_ = 0;
            len_ = BLOCK_FRAMES;
        }
        const size_t n = std::min(frames, len_ - pos_);
        std::memcpy(out, block_.data() + pos_ * 2, n * 2 * sizeof(int16_t));
        out += n * 2;
        pos_ += n;
        frames -= n;
    }
}
