#include "host/ideal/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t expected_retraces(int vblank_rate) {
    // Ticks count retraces at the configured rate: intro 500 ticks; main part
    // up to the first tick past 9750; finale: 24 passes of seven pictures held
    // 400 (the last 500) retraces each.
    if (vblank_rate <= 0) vblank_rate = 60;
    const int64_t intro = (500LL * vblank_rate + 49) / 50;
    const int64_t main_part = (9751LL * vblank_rate + 49) / 50 + 1;
    return intro + main_part + 24 * 2900;
}

std::string progress_bar(double fraction) {
    constexpr int width = 24;
    const double f = std::clamp(fraction, 0.0, 1.0);
    const int filled = int(f * width + 1e-9);
    return "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "]";
}

std::string clock_time(double seconds) {
    const long long s = std::llround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

Progress::Progress(std::FILE* to, bool terminal, int rate, int64_t total)
    : to_(to), terminal_(terminal), rate_(rate), total_(total), start_(now_seconds()) {}

std::string Progress::line(int64_t retrace, int64_t total, const ShowPhase& phase, double speed,
                           double elapsed) {
    const double frac = total > 0 ? std::min(1.0, double(retrace) / double(total)) : 0.0;
    char where[48];
    switch (phase.kind) {
    case ShowPhase::intro: std::snprintf(where, sizeof where, "intro"); break;
    case ShowPhase::main_part:
        std::snprintf(where, sizeof where, "position %d/71", phase.position);
        break;
    case ShowPhase::finale:
        std::snprintf(where, sizeof where, "finale pass %d/24", phase.pass);
        break;
    }
    std::string left = "?";
    if (retrace > 0 && elapsed > 0)
        left =
            clock_time(elapsed * double(std::max<int64_t>(0, total - retrace)) / double(retrace));
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s %3d%%  %-17s  retrace %lld/%lld  %.1fx real time  %s elapsed, %s left",
                  progress_bar(frac).c_str(), int(frac * 100), where,
                  static_cast<long long>(retrace), static_cast<long long>(total), speed,
                  clock_time(elapsed).c_str(), left.c_str());
    return text;
}

void Progress::update(int64_t retrace, const ShowPhase& phase, bool force) {
    const double t = now_seconds();
    const int percent = total_ > 0 ? int(100 * retrace / total_) : 0;
    if (terminal_) {
        if (!force && last_ >= 0 && t - last_ < 0.1) return;
    } else {
        // Into a log: a line every ten per cent.
        if (!force && last_percent_ >= 0 && percent / 10 == last_percent_ / 10) return;
    }
    last_ = t;
    last_percent_ = percent;
    last_retrace_ = retrace;
    const double elapsed = t - start_;
    const double speed = elapsed > 0 ? (double(retrace) / rate_) / elapsed : 0.0;
    const std::string l = line(retrace, total_, phase, speed, elapsed);
    if (terminal_)
        std::fprintf(to_, "\r%s\033[K", l.c_str());
    else
        std::fprintf(to_, "%s\n", l.c_str());
    std::fflush(to_);
}

void Progress::finish(int64_t retrace, const ShowPhase& phase) {
    // The run is complete: a full bar (once, unless it is on the screen).
    if (!terminal_ && last_percent_ == 100 && last_retrace_ == retrace) return;
    total_ = retrace;
    update(retrace, phase, true);
    if (terminal_) std::fputc('\n', to_);
    std::fflush(to_);
}
