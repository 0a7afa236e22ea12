// SPDX-License-Identifier: MIT
// The progress bar of an ideal run, on standard error.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/schedule.h"

// Retraces of each phase of a whole run without a key when the show counts
// its clock at `show_rate` (the configuration file's rate, whatever the
// emulated one), from the show's length.
int64_t phase_retraces(ShowPhase::Kind phase, int show_rate);
// Retraces of a whole run without a key: the three phases together.
int64_t expected_retraces(int show_rate);

// "[####....]" for a fraction 0-1 of the work done.
std::string progress_bar(double fraction);
// m:ss, or h:mm:ss from an hour on.
std::string clock_time(double seconds);

class Progress {
public:
    using Clock = double (*)();
    Progress(std::FILE* to, bool terminal, int rate, int64_t total, Clock clock);
    // Shows where the run is at `retrace`, which began in `phase` and whose
    // picture was `written` by the show since the retrace before (a terminal
    // at most every 0.1 s, a log every ten per cent).
    void update(int64_t retrace, const ShowPhase& phase, bool written);
    void finish(int64_t retrace, const ShowPhase& phase);
    void set_total(int64_t total) { total_ = total; }
    // The refresh rate the show's clock counts at, which sets the length of
    // its phases (60 until the show has read its own).
    void set_show_rate(int show_rate) { show_rate_ = show_rate; }
    // Seconds the rest of the run takes, after update(retrace, phase): what
    // is left of each phase of the show's schedule (the run ends at the
    // total) at the speed measured in that phase. A phase not begun yet goes
    // at the speeds measured so far for retraces the show drew and retraces
    // that held its picture, in the phase's own share of each (the finale
    // draws each of its pictures once and holds it). Negative while nothing
    // is measured.
    double seconds_left(int64_t retrace, const ShowPhase& phase) const;
    // The text of the bar (no carriage return): where the run is, how fast,
    // the time it took so far and the time left (negative: not known).
    static std::string line(int64_t retrace, int64_t total, const ShowPhase& phase, double speed,
                            double elapsed, double left);

private:
    // Retraces run and seconds spent in one phase.
    struct Measured {
        int64_t retraces = 0;
        double seconds = 0;
    };
    void measure(int64_t retrace, const ShowPhase& phase, bool written, double t);
    void show(int64_t retrace, const ShowPhase& phase, double t, bool force);
    // Seconds a retrace of phase `k` takes, at the speeds measured so far.
    double per_retrace(int k, const ShowPhase& now) const;

    std::FILE* to_;
    bool terminal_;
    int rate_;
    int64_t total_;
    Clock clock_;
    double start_;
    int show_rate_ = 60;
    Measured measured_[3];    // by phase
    Measured held_, drawn_;   // by what the retrace showed, over the whole run
    int64_t measured_retrace_ = 0;
    double measured_at_;
    double last_ = -1;
    int last_percent_ = -1;
    int64_t last_retrace_ = -1;
};

// Seconds on a steady clock.
double now_seconds();
