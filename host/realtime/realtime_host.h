// The real-time machine: the show on its own thread, a retrace timer thread,
// an SDL2 window and SDL2 audio (or a terminal when there is no display).
#pragma once
#include <string>
#include <vector>

// How the emulated retrace is paced.
enum class Pacing {
    automatic,   // vsync when the monitor runs at the emulated rate, else timer
    vsync,       // every host vsync is one emulated retrace
    timer,       // a timer thread at the emulated rate; each vsync shows the latest
};

struct RealtimeOptions {
    int refresh = 60;            // emulated display rate (VZDEMO_REFRESH)
    bool fullscreen = false;     // VZDEMO_FULLSCREEN
    int scale = 0;               // VZDEMO_SCALE (0: the largest that fits)
    double key_after = -1;       // VZDEMO_KEY_AFTER: a key is pressed after this many seconds
    Pacing pacing = Pacing::automatic;   // VZDEMO_PACING
    double host_vsync = 0;       // VZDEMO_HOST_VSYNC: stand-in monitor rate (0: the real one)
    std::string pacing_log;      // VZDEMO_PACING_LOG: one line per presented picture
};

// Reads the host settings from the environment; complains on stderr about
// values it cannot use and keeps the defaults for them.
RealtimeOptions realtime_options_from_env();

// Plays the show; returns the process exit status.
int run_realtime(const RealtimeOptions& options);

// ---- pieces of the player, for tests -----------------------------------------------
struct PictureRect {
    int x, y, w, h;
};
// Where the 640x480 picture goes in an output of out_w x out_h pixels: the
// largest whole multiple that fits, centred; when not even one fits, the
// largest 4:3 rectangle.
PictureRect picture_rect(int out_w, int out_h);

// The monitor rate measured from the times (seconds) at which presentations
// returned; 0 when they do not follow a steady rate (no vsync, hiccups).
double measured_refresh(const std::vector<double>& present_times);

// Whether the monitor can drive the emulated retrace: within 0.5% of it.
bool locks_to_vsync(double monitor_hz, int emulated_hz);

// The emulated retraces a vsync at `elapsed` seconds after the last fired
// retrace stands for, when the period is `period` (0: too early).
int retraces_for_vsync(double elapsed, double period);
