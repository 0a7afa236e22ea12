// SPDX-License-Identifier: MIT
// Mixing ahead of the sound device. The device asks for a period of
// DEVICE_FRAMES at a time (43 ms: that is the delay between the show's
// pictures and its sound), and the mixer, called for so little at a time,
// pays its start-up over again at every call. It mixes blocks of about four
// periods instead, and the device takes its periods from the block. What was
// mixed before the music changed (a module played or stopped) is thrown away,
// so a change is heard as soon as it was without the block.
//
// A block is mixed as the ideal machine mixes it, one retrace's samples at a
// time: the mixer's output depends on how much it is asked for at each call,
// and so the player sounds, sample for sample, as a capture of the same music.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class AudioAhead {
public:
    static constexpr size_t DEVICE_FRAMES = 2048;
    static constexpr size_t BLOCK_FRAMES = 4 * DEVICE_FRAMES;

    // Retraces at `refresh` per second; the next samples are those after
    // retrace `retrace`.
    explicit AudioAhead(int refresh = 60, int64_t retrace = 0);

    // Fills `frames` stereo frames; called with the audio lock held (from the
    // device's callback).
    void fill(int16_t* out, size_t frames);

private:
    void mix_block();

    std::vector<int16_t> block_;
    size_t pos_ = 0, len_ = 0;   // frames taken of the block, frames in it
    uint32_t changes_ = 0;       // music_changes() when the block was mixed
    int refresh_ = 60;
    int64_t retrace_ = 0;        // the retrace whose samples are mixed next
};
