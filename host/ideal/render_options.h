// SPDX-License-Identifier: MIT
// vzdemo-render's command line.
#pragma once
#include <cstdint>
#include <string>

#include "host/ideal/ideal_host.h"

struct RenderOptions {
    IdealOptions ideal;   // rate, trace, end of the run, key
    std::string video_path, audio_path, frames_dir, sheet_path;   // empty: not wanted
    int64_t from = 1, to = 0;   // the retraces --frames writes (to 0: to the end)
    int scale = 1;
    int progress = -1;      // 1 --progress, 0 --no-progress, -1 when stderr is a terminal
    std::string data_dir;   // DATADIR (empty: the current directory)
};

// Reads the command line. --help and --version print and exit 0; a bad
// option or value prints what is wrong and exits 2.
RenderOptions parse_render_options(int argc, char** argv);

// Enters the directory the show runs in (DATADIR, else the current directory or the installed
// kit); output names given relative to where the run started keep that meaning. False, after
// saying why, when the directory cannot be entered.
bool enter_render_data_dir(RenderOptions& r);

// Prints "vzdemo-render: MSG" and exits 2 (for refusals before anything is opened).
[[noreturn]] void fail(const std::string& msg);
