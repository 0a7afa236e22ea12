// SPDX-License-Identifier: MIT
#include "host/ideal/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {
// Records up to two stop signals and wakes waiting code through a pipe. The handler sets the flags
// before it writes, so a woken reader already sees them.
volatile std::sig_atomic_t first_signal = 0;
volatile std::sig_atomic_t signals_received = 0;
int wake[2] = {-1, -1};

void on_signal(int sig) {
    const int saved = errno;
    if (first_signal == 0) first_signal = sig;
    if (signals_received < 2) signals_received = signals_received + 1;
    if (wake[1] >= 0) {
        const char b = 1;
        // The pipe is non-blocking: when full, the write fails instead of hanging the handler, and
        // the reader has bytes to wake it anyway.
        [[maybe_unused]] const ssize_t w = ::write(wake[1], &b, 1);
    }
    errno = saved;
}
}   // namespace

void install_stop_signals() {
    if (wake[0] < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int stop_signal() { return first_signal; }
bool stop_at_once() { return signals_received >= 2; }
int stop_signal_fd() { return wake[0]; }

void drain_stop_signal_fd() {
    char b[16];
    // Ends when the emptied non-blocking pipe makes read return -1.
    if (wake[0] >= 0)
        while (::read(wake[0], b, sizeof b) > 0) {}
}
