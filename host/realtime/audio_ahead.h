// SPDX-License-Identifier: MIT
// The music for the sound device. The device asks for a period of
// DEVICE_FRAMES at a time (43 ms: that is the delay between the show's
// pictures and its sound); the music is mixed one retrace's samples at a
// time, as the ideal machine mixes it, so that the player sounds, sample for
// sample, as a capture of the same music. What was mixed before the music
// changed (a module played or stopped) is thrown away, so a change is heard in
// the very next period.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/common/retrace_mix.h"

class AudioAhead {
public:
    static constexpr size_t DEVICE_FRAMES = 2048;

    // Retraces at `refresh` per second; the next samples are those after
    // retrace `retrace`.
    explicit AudioAhead(int refresh = 60, int64_t retrace = 0);

    // Fills `frames` stereo frames; called with the audio lock held (from the
    // device's callback).
    void fill(int16_t* out, size_t frames);

private:
    RetraceMix mix_;
    uint32_t changes_ = 0;   // music_changes() when the music was last mixed
    int refresh_ = 60;
};
