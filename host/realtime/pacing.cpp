// SPDX-License-Identifier: MIT
#include "host/realtime/pacing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

double measured_refresh(const std::vector<double>& t) {
    if (t.size() < 8) return 0;
    std::vector<double> d;
    for (size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
    std::vector<double> sorted = d;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    if (!(median > 0.002) || median > 0.1) return 0;   // no vsync, or none worth the name
    // Most presentations must come one vsync apart; a late one or a missed
    // vsync here and there is fine.
    size_t steady = 0;
    for (double x : d) steady += x > 0.75 * median && x < 1.25 * median;
    if (steady * 4 < d.size() * 3) return 0;
    // The period is the slope of the least-squares line through the
    // presentations against their vsync numbers: far less sensitive to the
    // jitter of single presentations than the mean interval.
    const double n = double(t.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0, x = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const double y = t[i] - t.front();
        if (i > 0) x += std::max(1.0, std::floor(d[i - 1] / median + 0.5));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double den = n * sxx - sx * sx;
    if (!(den > 0)) return 0;
    const double period = (n * sxy - sx * sy) / den;
    return period > 0 ? 1.0 / period : 0;
}

bool locks_to_vsync(double monitor_hz, int emulated_hz) {
    if (!(monitor_hz > 0) || emulated_hz <= 0) return false;
    return std::fabs(monitor_hz - emulated_hz) <= 0.005 * emulated_hz;
}

int retraces_for_vsync(double elapsed, double period) {
    if (!(period > 0)) return 0;
    const double k = std::floor(elapsed / period + 0.5);
    if (k < 1) return 0;
    return k > 8 ? 8 : int(k);
}

PacingLog::PacingLog(const std::string& path) : path_(path) {
    if (path.empty()) return;
    f_ = std::fopen(path.c_str(), "w");
    if (!f_)
        std::fprintf(stderr, "vzdemo: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    else
        std::setvbuf(f_, nullptr, _IOLBF, 0);   // readable while the show runs
}

PacingLog::~PacingLog() {
    if (f_ && std::fclose(f_) != 0) failed();
}

void PacingLog::failed() {
    std::fprintf(stderr, "vzdemo: writing %s failed: %s\n", path_.c_str(),
                 errno ? std::strerror(errno) : "write error");
}

void PacingLog::note(uint32_t retrace, bool locked, uint32_t late) {
    if (!f_) return;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
    errno = 0;
    if (std::fprintf(f_, "%lld %u %c %u\n", static_cast<long long>(us), retrace, locked ? 'v' : 't',
                     late) < 0 ||
        std::ferror(f_)) {
        // Said once; the log ends there.
        failed();
        std::fclose(f_);
        f_ = nullptr;
    }
}
