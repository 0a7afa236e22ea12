// SPDX-License-Identifier: MIT
// The show's schedule as both faces see it: the show defines its length
// (driver/) and reports the phase it is in (observe.h); the hosts read both
// through the host face (host.h), for a progress display or a seek.
#pragma once
#include <cstdint>

// Where the show is.
struct ShowPhase {
    enum Kind { intro, main_part, finale } kind = intro;
    int32_t position = 0;   // main part: the timeline position
    int32_t pass = 0;       // finale: the pass, from 1
};

// The show's length. The intro and the main part run on the demo clock,
// whose ticks (TICKS_PER_SECOND a second) count retraces at the refresh rate
// the show read; the finale counts frames.
struct ShowLength {
    int32_t ticks_per_second;     // of the demo clock
    int32_t intro_ticks;          // the intro ends when the clock reaches this
    int32_t main_part_ticks;      // the main part ends at the first tick past its last shot
    int32_t last_position;        // the timeline position that ends the main part
    int32_t finale_passes;        // the finale's passes without a key
    int32_t finale_pass_frames;   // frames a pass holds its pictures without a key
    int32_t finale_pictures;      // the pictures of a pass, each drawn once and held
};
// Defined by the show.
extern const ShowLength SHOW_LENGTH;
