// SPDX-License-Identifier: MIT
// The kit's two songs, composed and synthesised in code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "xm.h"

XmModule compose_main_song();     // "Ruziv1.xm": the main part's cartoon tune
XmModule compose_finale_song();   // "conspir.xm": the greetings' laid-back loop

// What the score says of each section of a song, in playing order (one pattern each): its part
// of the form, whether it is a chorus (where the hook returns), whether the band stops for its
// last bar, and the chord under each of its 64 rows (pitch classes, bit 0 = C).
struct SectionPlan {
    std::string part;
    bool chorus = false, stop = false;
    std::array<uint16_t, 64> chord{};
};
std::vector<SectionPlan> main_song_plan();
std::vector<SectionPlan> finale_song_plan();

// Synthesised samples (16-bit). Tuned ones hold a period of 128 frames, tuned with relative
// note +24 and finetune +2 so that C-4 sounds as middle C; drums are made at 48 kHz and play
// at that rate at C-4 (relative note +30, finetune +32).
XmSample synth_lead();
XmSample synth_pad();
XmSample synth_bass();
XmSample synth_pluck();
XmSample synth_stab();
XmSample synth_flute();
XmSample synth_epiano();
XmSample synth_kick();
XmSample synth_snare();
XmSample synth_hat();
XmSample synth_open_hat();
XmSample synth_crash();
XmSample synth_tom();
