// SPDX-License-Identifier: MIT
#include "host/realtime/audio_ahead.h"

#include <algorithm>
#include <cstring>

#include "platform/host.h"

AudioAhead::AudioAhead(int refresh, int64_t retrace)
    : changes_(music_changes()), refresh_(refresh > 0 ? refresh : 60), retrace_(retrace) {
    // Whole retraces up to a block, and one more at most.
    block_.resize((BLOCK_FRAMES + size_t(MUSIC_SAMPLE_RATE / refresh_) + 1) * 2);
}

void AudioAhead::mix_block() {
    len_ = pos_ = 0;
    while (len_ < BLOCK_FRAMES) {
        const int64_t from = retrace_ * MUSIC_SAMPLE_RATE / refresh_;
        ++retrace_;
        const size_t n = size_t(retrace_ * MUSIC_SAMPLE_RATE / refresh_ - from);
        music_render(block_.data() + len_ * 2, n);
        len_ += n;
    }
}

void AudioAhead::fill(int16_t* out, size_t frames) {
    const uint32_t now = music_changes();
    if (now != changes_) {
        // A module played from its start is mixed as from the first retrace.
        pos_ = len_ = 0;
        changes_ = now;
        retrace_ = 0;
    }
    while (frames > 0) {
        if (pos_ == len_) mix_block();
        const size_t n = std::min(frames, len_ - pos_);
        std::memcpy(out, block_.data() + pos_ * 2, n * 2 * sizeof(int16_t));
        out += n * 2;
        pos_ += n;
        frames -= n;
    }
}
