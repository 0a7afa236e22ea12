// SPDX-License-Identifier: MIT
#include "host/realtime/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

struct termios saved_termios, raw_termios;
std::atomic<bool> raw_wanted{false};   // the show runs with the terminal raw
std::atomic<bool> raw_applied{
    false};   // the terminal is raw now (saved_termios holds its own modes)

// A terminal that is not the controlling one has no jobs: always the foreground.
bool in_foreground() {
    const pid_t fg = ::tcgetpgrp(STDIN_FILENO);
    return fg < 0 || fg == ::getpgrp();
}

// Async-signal-safe: the handlers call these.
void put_back() {
    if (raw_applied.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
}
void make_raw_again() {
    // Only in the foreground: a job in the background that changed the
    // terminal would be stopped (SIGTTOU), and must not take its keys.
    if (raw_wanted.load() && in_foreground() && !raw_applied.exchange(true))
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
}

std::atomic<int> first_signal{0};
std::atomic<std::atomic<bool>*> signal_key{nullptr};

void on_key_signal(int sig) {
    if (first_signal.exchange(sig) != 0) {
        // A second signal: leave at once.
        put_back();
        ::_exit(128 + sig);
    }
    if (std::atomic<bool>* k = signal_key.load()) k->store(true);
}

// What each signal did before the player took it over.
struct sigaction previous[NSIG];

// Ends (or stops) the program as the signal would have without the player's
// handler (its default, or a sanitiser's report), the terminal given back first.
void raise_previous(int sig) {
    struct sigaction ours {};
    ::sigaction(sig, &previous[sig], &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::raise(sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);   // delivered here
    // Only a stop comes back (continued, or not stopped at all: an orphaned job).
    ::sigaction(sig, &ours, nullptr);
}

void on_fatal_signal(int sig) {
    put_back();
    raise_previous(sig);
}

void on_stop(int sig) {
    const int saved_errno = errno;
    put_back();
    raise_previous(sig);
    make_raw_again();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    make_raw_again();
    errno = saved_errno;
}

// A signal ignored when the program started (nohup, a background job) stays ignored.
void handle(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, nullptr, &previous[sig]);
    if (previous[sig].sa_handler == SIG_IGN) return;
    ::sigaction(sig, &sa, nullptr);
}

}   // namespace

bool terminal_enter_raw() {
    if (!::isatty(STDIN_FILENO)) return false;
    struct termios t;
    if (::tcgetattr(STDIN_FILENO, &t) != 0) return false;
    saved_termios = t;
    t.c_lflag &= ~tcflag_t(ICANON | ECHO);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    raw_termios = t;
    static bool at_exit = false;
    if (!at_exit) std::atexit(terminal_restore);
    at_exit = true;
    raw_wanted.store(true);
    make_raw_again();
    return true;
}

void terminal_restore() {
    raw_wanted.store(false);
    put_back();
}

bool terminal_key_typed() {
    if (!raw_applied.load()) return false;   // in the background the keys are the shell's
    struct pollfd p {
        STDIN_FILENO, POLLIN, 0
    };
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return false;
    // Take what was typed, so that it does not reach the shell afterwards.
    char buf[64];
    (void)!::read(STDIN_FILENO, buf, sizeof buf);
    return true;
}

void signals_install(std::atomic<bool>* key) {
    signal_key.store(key);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) handle(sig, on_key_signal);
    handle(SIGTSTP,
           on_stop);   // Ctrl-Z (SIGTTIN, SIGTTOU only come in the background, raw mode off)
    handle(SIGCONT, on_continue);
    for (int sig : {SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                    SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        handle(sig, on_fatal_signal);
}

void signals_forget_key() { signal_key.store(nullptr); }

int signal_seen() { return first_signal.load(); }
