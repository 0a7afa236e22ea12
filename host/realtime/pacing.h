// SPDX-License-Identifier: MIT
// Pacing arithmetic: what the presentations say about the monitor, and how
// many emulated retraces a vsync stands for; the pacing log.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The monitor rate measured from the times (seconds) at which presentations
// returned; 0 when they do not follow a steady rate (no vsync, hiccups).
double measured_refresh(const std::vector<double>& present_times);

// Whether the monitor can drive the emulated retrace: within 0.5% of it.
bool locks_to_vsync(double monitor_hz, int emulated_hz);

// The emulated retraces a vsync at `elapsed` seconds after the last fired
// retrace stands for, when the period is `period` (0: too early).
int retraces_for_vsync(double elapsed, double period);

// Where each presented picture came from, for measuring the pacing: one line
// per picture, microseconds since the start, the retrace shown, `v` (vsync
// pacing) or `t` (timer pacing), and the late retraces so far (the show fell
// behind: RealtimeMachine::late_retraces). A write that fails is said once on
// standard error, and the log ends there.
class PacingLog {
public:
    explicit PacingLog(const std::string& path);   // empty: no log
    ~PacingLog();
    PacingLog(const PacingLog&) = delete;
    PacingLog& operator=(const PacingLog&) = delete;
    bool on() const { return f_ != nullptr; }
    void note(uint32_t retrace, bool locked, uint32_t late);

private:
    void failed();   // says that writing the log failed
    std::string path_;
    std::FILE* f_ = nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
