// SPDX-License-Identifier: MIT
// The real-time host: the show on its own thread, a retrace timer thread, an
// SDL2 window and SDL2 audio (or the terminal when there is no display).
#pragma once
#include "host/realtime/options.h"

// Plays the show in the current directory; returns the process exit status.
int run_realtime(const RealtimeOptions& options);
