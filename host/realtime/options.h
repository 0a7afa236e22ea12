// SPDX-License-Identifier: MIT
// The player's settings: the VZDEMO_* variables give the defaults, the
// command line overrides them.
#pragma once
#include <string>

#include "host/common/sharp_scale.h"

// How the emulated retrace is paced.
enum class Pacing {
    automatic,   // vsync when the monitor runs at the emulated rate, else timer
    vsync,       // every host vsync is one emulated retrace
    timer,       // a timer thread at the emulated rate; each vsync shows the latest
};

struct RealtimeOptions {
    int refresh = 60;                   // emulated display rate (VZDEMO_REFRESH, --refresh)
    bool fullscreen = false;            // VZDEMO_FULLSCREEN, --fullscreen / --window
    int scale = 0;                      // VZDEMO_SCALE, --scale (0: the largest that fits)
    Scaling scaling = Scaling::sharp;   // VZDEMO_SCALING, --scaling
    double key_after =
        -1;   // VZDEMO_KEY_AFTER, --key-after: a key is pressed after this many seconds
    Pacing pacing = Pacing::automatic;   // VZDEMO_PACING, --pacing
    double host_vsync = 0;    // VZDEMO_HOST_VSYNC: stand-in monitor rate (0: the real one)
    std::string pacing_log;   // VZDEMO_PACING_LOG: one line per presented picture
    std::string data_dir;     // DATADIR: where the show runs (empty: the current directory)
    std::string start_dir;    // where the player was started (F12 saves there)
};

// Reads the host settings from the environment, and the directory the
// player is started in; complains on stderr about values it cannot use and
// keeps the defaults for them.
RealtimeOptions realtime_options_from_env();

struct CommandLine {
    enum What { play, help, version, bad } what = play;
    RealtimeOptions options;
    std::string error;   // for `bad`: what was wrong
};
// Reads `vzdemo [OPTIONS] [DATADIR]` over the given defaults.
CommandLine parse_command_line(int argc, const char* const* argv, const RealtimeOptions& defaults);

// The usage text, ending in a newline.
std::string usage_text();
