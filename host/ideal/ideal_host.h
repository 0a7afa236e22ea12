// SPDX-License-Identifier: MIT
// The ideal machine: runs the show single-threaded in ideal time, so that
// every run is reproducible to the byte.
//
// Time counts in units of 1/(1000*R) s from the timer synchronisation;
// retrace n is due at n*1000. The show's own work takes no time. Each key
// test advances time by R units (1 ms), firing every retrace that became due;
// a wait that finds no retrace jumps to the next one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct DisplaySnapshot;

struct IdealOptions {
    int refresh = 60;                 // emulated display rate in Hz
    std::string trace_path;           // empty: no trace
    int64_t max_retraces = 0;         // end the run after this retrace (0: no limit)
    int64_t key_at_retrace = 0;       // a key becomes waiting at this retrace (0: none)
    std::string* console = nullptr;   // capture the console instead of writing stdout
    std::string* errors = nullptr;    // capture the error stream instead of stderr
    // Called at each retrace n with the picture taken for it, before the
    // timer interrupt runs.
    std::function<void(int64_t n, const DisplaySnapshot& shown)> on_retrace;
    // Audio: called at each retrace with the samples (48 kHz stereo) that
    // fall up to it, when set.
    std::function<void(const int16_t* samples, size_t frames)> on_audio;
    // Mix on a thread of its own, beside the show: on_audio is then called
    // from that thread, with the same samples in the same calls, and the run
    // returns only when the last has been made.
    bool audio_thread = false;
};

// Runs the show in this process from its beginning and returns its exit
// status; a process runs it as often as it likes, one run at a time.
int run_ideal(const IdealOptions& options);

// Retraces fired so far in the current run.
int64_t ideal_retraces();

// The 4 KB blocks of display memory (bits, as vga_take_written_blocks gives
// them) in which the picture of the retrace being handled differs from the
// previous retrace's; every block at the first. nullptr outside a run.
const uint64_t* ideal_changed_blocks();

// A counter that grows whenever the show has written display memory or colour
// registers since the previous reading (or retrace). Two readings differ
// exactly when the show wrote to the display in between.
int64_t ideal_display_writes();

// Ends the current run after the retrace being handled (from on_retrace) or
// at the next retrace; the run then ends with status 0, like --max-retraces.
void ideal_stop_run();

// The show's key becomes waiting at the end of the retrace being handled (or
// the next one), as with IdealOptions::key_at_retrace.
void ideal_press_key();

// Whether the last run's trace could not be written in full (it then said so
// on stderr).
bool ideal_trace_failed();
