// SPDX-License-Identifier: MIT
#include "host/realtime/audio_ahead.h"

#include "platform/host.h"

AudioAhead::AudioAhead(int refresh, int64_t retrace)
    : changes_(music_changes()), refresh_(refresh > 0 ? refresh : 60) {
    mix_.restart(retrace, refresh_);
}

void AudioAhead::fill(int16_t* out, size_t frames) {
    const uint32_t now = music_changes();
    if (now != changes_) {
        // A module played from its start is mixed as from the first retrace.
        changes_ = now;
        mix_.restart(0, refresh_);
    }
    mix_.take(out, frames);
}
