// The progress bar of an ideal run, on standard error.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The phase of the show an ideal run is in, for the progress bar.
struct ShowPhase {
    enum Kind { intro, main_part, finale } kind = intro;
    int position = 0;   // main part: timeline position
    int pass = 0;       // finale: pass 1-24
};

// Retraces of a whole run without a key when the configuration file gives
// `vblank_rate` (the show counts its ticks at that rate, whatever the
// emulated one).
int64_t expected_retraces(int vblank_rate);

// "[####....]" for a fraction 0-1 of the work done.
std::string progress_bar(double fraction);
// m:ss, or h:mm:ss from an hour on.
std::string clock_time(double seconds);

class Progress {
public:
    Progress(std::FILE* to, bool terminal, int rate, int64_t total);
    void update(int64_t retrace, const ShowPhase& phase, bool force = false);
    void finish(int64_t retrace, const ShowPhase& phase);
    void set_total(int64_t total) { total_ = total; }
    // The text of the bar (no carriage return): where the run is, how fast,
    // the time it took so far and an estimate of the time left.
    static std::string line(int64_t retrace, int64_t total, const ShowPhase& phase, double speed,
                            double elapsed);

private:
    std::FILE* to_;
    bool terminal_;
    int rate_;
    int64_t total_;
    double start_;
    double last_ = -1;
    int last_percent_ = -1;
    int64_t last_retrace_ = -1;
};

// Seconds on a steady clock.
double now_seconds();
