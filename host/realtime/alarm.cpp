// SPDX-License-Identifier: MIT
#include "host/realtime/alarm.h"

#ifdef __linux__
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdint>

Alarm::Alarm() {
#ifdef __linux__
    // The steady clock is CLOCK_MONOTONIC.
    timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (timer_fd_ < 0 || stop_fd_ < 0) {
        if (timer_fd_ >= 0) ::close(timer_fd_);
        if (stop_fd_ >= 0) ::close(stop_fd_);
        timer_fd_ = stop_fd_ = -1;   // the condition variable, then
    }
#endif
}

Alarm::~Alarm() {
#ifdef __linux__
    if (timer_fd_ >= 0) ::close(timer_fd_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
#endif
}

void Alarm::set(Clock::time_point t) {
#ifdef __linux__
    if (timer_fd_ >= 0) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
        itimerspec when{};
        // Zero would disarm the timer: a time at or before the clock's start is its first tick.
        const int64_t n = ns.count() > 0 ? int64_t(ns.count()) : 1;
        when.it_value.tv_sec = time_t(n / 1000000000);
        when.it_value.tv_nsec = long(n % 1000000000);
        timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &when, nullptr);
        return;
    }
#endif
    std::lock_guard<std::mutex> g(lock_);
    const bool sooner = t < at_;
    at_ = t;
    if (sooner) cv_.notify_all();   // later: the sleeper finds it when it wakes
}

bool Alarm::wait() {
#ifdef __linux__
    if (timer_fd_ >= 0) {
        pollfd fds[2] = {{timer_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        for (;;) {
            const int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (fds[1].revents & POLLIN)) return false;
            uint64_t expired = 0;
            // Moved on between the poll and the read: sleep on.
            if (::read(timer_fd_, &expired, sizeof expired) == sizeof expired) return true;
        }
    }
#endif
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        if (stopped_) return false;
        if (Clock::now() >= at_) return true;
        cv_.wait_until(g, at_);
    }
}

void Alarm::stop() {
#ifdef __linux__
    if (stop_fd_ >= 0) {
        const uint64_t one = 1;
        if (::write(stop_fd_, &one, sizeof one) < 0) {}   // full already: stopped
        return;
    }
#endif
    std::lock_guard<std::mutex> g(lock_);
    stopped_ = true;
    cv_.notify_all();
}

void Alarm::start() {
#ifdef __linux__
    if (stop_fd_ >= 0) {
        uint64_t count = 0;
        if (::read(stop_fd_, &count, sizeof count) < 0) {}   // empty already: not stopped
        return;
    }
#endif
    std::lock_guard<std::mutex> g(lock_);
    stopped_ = false;
}
