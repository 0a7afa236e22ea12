// Points of the show that tests and capture tools follow (see ShowObserver in
// the host face). They do nothing when nobody watches.
#pragma once
#include <cstdint>

// The end of a frame's presentation.
void observe_present();
// The dispatcher's move to timeline position `position`.
void observe_shot_advance(int32_t position);
