// SPDX-License-Identifier: MIT
// Points of the show that tests and capture tools follow (see ShowObserver in
// the host face). They do nothing when nobody watches.
#pragma once
#include <cstdint>

#include "platform/schedule.h"

// The end of a frame's presentation.
void observe_present();
// The dispatcher's move to timeline position `position`.
void observe_shot_advance(int32_t position);
// The refresh rate the show's clock counts at, once the show has read it.
void observe_refresh_rate(int32_t rate);
// The start of the intro, of the main part and of each pass of the finale.
void observe_intro();
void observe_main_part();
void observe_finale_pass(int32_t pass);
