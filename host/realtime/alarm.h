// SPDX-License-Identifier: MIT
// A thread's sleep until a time that other threads may move on while it
// sleeps, without waking it: a watchdog whose time is put off again and
// again wakes only when it is not put off in time. On Linux a timer file
// descriptor, elsewhere a condition variable (which wakes at the time set
// before, to find the new one).
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

class Alarm {
public:
    using Clock = std::chrono::steady_clock;
    Alarm();
    ~Alarm();
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    // The sleeper wakes at `t` (any thread, any time; a time already past
    // wakes it at once).
    void set(Clock::time_point t);
    // Sleeps until the time set, or until stop; false after a stop.
    bool wait();
    // Ends every wait from now on, until start.
    void stop();
    void start();

private:
    std::mutex lock_;
    std::condition_variable cv_;
    Clock::time_point at_ = Clock::time_point::max();
    bool stopped_ = false;
    int timer_fd_ = -1, stop_fd_ = -1;   // Linux: the timer, and an event for the stop
};
