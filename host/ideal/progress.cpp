// SPDX-License-Identifier: MIT
#include "host/ideal/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/host.h"

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t phase_retraces(ShowPhase::Kind phase, int show_rate) {
    // The clock's ticks count retraces at the configured rate: the intro
    // lasts until its last tick, the main part until the first tick past
    // its end and one retrace more (the pass that sees the end); each finale
    // pass holds its pictures a number of frames.
    if (show_rate <= 0) show_rate = 60;
    const int64_t tps = SHOW_LENGTH.ticks_per_second;
    switch (phase) {
    case ShowPhase::intro: return (SHOW_LENGTH.intro_ticks * int64_t(show_rate) + tps - 1) / tps;
    case ShowPhase::main_part:
        return (SHOW_LENGTH.main_part_ticks * int64_t(show_rate) + tps - 1) / tps + 1;
    case ShowPhase::finale:
        return int64_t(SHOW_LENGTH.finale_passes) * SHOW_LENGTH.finale_pass_frames;
    }
    return 0;
}

int64_t expected_retraces(int show_rate) {
    return phase_retraces(ShowPhase::intro, show_rate) +
           phase_retraces(ShowPhase::main_part, show_rate) +
           phase_retraces(ShowPhase::finale, show_rate);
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

Progress::Progress(std::FILE* to, bool terminal, int rate, int64_t total, Clock clock)
    : to_(to),
      terminal_(terminal),
      rate_(rate),
      total_(total),
      clock_(clock),
      start_(clock()),
      measured_at_(start_) {}

std::string Progress::line(int64_t retrace, int64_t total, const ShowPhase& phase, double speed,
                           double elapsed, double left) {
    const double frac = total > 0 ? std::min(1.0, double(retrace) / double(total)) : 0.0;
    char where[48];
    switch (phase.kind) {
    case ShowPhase::intro: std::snprintf(where, sizeof where, "intro"); break;
    case ShowPhase::main_part:
        std::snprintf(where, sizeof where, "position %d/%d", int(phase.position),
                      int(SHOW_LENGTH.last_position));
        break;
    case ShowPhase::finale:
        std::snprintf(where, sizeof where, "finale pass %d/%d", int(phase.pass),
                      int(SHOW_LENGTH.finale_passes));
        break;
    }
    const std::string left_text = left < 0 ? "?" : clock_time(left);
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s %3d%%  %-17s  retrace %lld/%lld  %.1fx real time  %s elapsed, %s left",
                  progress_bar(frac).c_str(), int(frac * 100), where,
                  static_cast<long long>(retrace), static_cast<long long>(total), speed,
                  clock_time(elapsed).c_str(), left_text.c_str());
    return text;
}

void Progress::measure(int64_t retrace, const ShowPhase& phase, bool written, double t) {
    // The time since the last call went into the retraces since then, all of
    // the phase that the latest one began in and of its kind.
    if (retrace <= measured_retrace_) return;
    const int64_t n = retrace - measured_retrace_;
    const double dt = t - measured_at_;
    for (Measured* m : {&measured_[phase.kind], written ? &drawn_ : &held_}) {
        m->retraces += n;
        m->seconds += dt;
    }
    measured_retrace_ = retrace;
    measured_at_ = t;
}

namespace {
bool known(int64_t retraces, double seconds) { return retraces > 0 && seconds > 0; }
}   // namespace

double Progress::per_retrace(int k, const ShowPhase& now) const {
    const Measured& m = measured_[k];
    if (k <= now.kind && known(m.retraces, m.seconds)) return m.seconds / double(m.retraces);
    // Not begun: the intro and the main part draw (nearly) every retrace;
    // the finale draws each picture once and holds it.
    const Measured& here = measured_[now.kind];
    const double drawn = known(drawn_.retraces, drawn_.seconds)
                             ? drawn_.seconds / double(drawn_.retraces)
                             : here.seconds / double(here.retraces);
    const double held =
        known(held_.retraces, held_.seconds) ? held_.seconds / double(held_.retraces) : drawn;
    if (k != ShowPhase::finale) return drawn;
    const double share =
        double(SHOW_LENGTH.finale_pictures) / double(std::max(1, SHOW_LENGTH.finale_pass_frames));
    return share * drawn + (1 - share) * held;
}

double Progress::seconds_left(int64_t retrace, const ShowPhase& phase) const {
    const Measured& now = measured_[phase.kind];
    if (!known(now.retraces, now.seconds)) return -1;
    // The phases from this one on, in the show's order, up to the run's end;
    // the finale takes what the schedule leaves over (a key cut the main
    // part short, the run ends early).
    int64_t left = std::max<int64_t>(0, total_ - retrace);
    int64_t phase_end = 0;
    double seconds = 0;
    for (int k = ShowPhase::intro; k <= ShowPhase::finale; ++k) {
        const int64_t length = phase_retraces(ShowPhase::Kind(k), show_rate_);
        phase_end += length;
        if (k < phase.kind || left == 0) continue;
        int64_t here = left;
        if (k == phase.kind && k != ShowPhase::finale)
            here = std::clamp<int64_t>(phase_end - retrace, 0, left);
        else if (k != ShowPhase::finale)
            here = std::min(left, length);
        seconds += double(here) * per_retrace(k, phase);
        left -= here;
    }
    return seconds;
}

void Progress::update(int64_t retrace, const ShowPhase& phase, bool written) {
    const double t = clock_();
    measure(retrace, phase, written, t);
    show(retrace, phase, t, false);
}

void Progress::show(int64_t retrace, const ShowPhase& phase, double t, bool force) {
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
    const std::string l =
        line(retrace, total_, phase, speed, elapsed, seconds_left(retrace, phase));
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
    show(retrace, phase, clock_(), true);
    if (terminal_) std::fputc('\n', to_);
    std::fflush(to_);
}
