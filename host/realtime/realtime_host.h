// The real-time machine: the show on its own thread, a retrace timer thread,
// an SDL2 window and SDL2 audio (or a terminal when there is no display).
#pragma once
#include <string>

struct RealtimeOptions {
    int refresh = 60;            // emulated display rate (VZDEMO_REFRESH)
    bool fullscreen = false;     // VZDEMO_FULLSCREEN
    int scale = 0;               // VZDEMO_SCALE (0: the largest that fits)
    double key_after = -1;       // VZDEMO_KEY_AFTER: a key is pressed after this many seconds
};

// Reads the host settings from the environment; complains on stderr about
// values it cannot use and keeps the defaults for them.
RealtimeOptions realtime_options_from_env();

// Plays the show; returns the process exit status.
int run_realtime(const RealtimeOptions& options);
