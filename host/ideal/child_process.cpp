// SPDX-License-Identifier: MIT
#include "host/ideal/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/ideal/stop_signals.h"

// Runs child processes and gives their pipes and exits a wait that a second stop signal can break
// off. spawn returns non-blocking pipe ends, so write_all and read_some get EAGAIN instead of
// sleeping in the kernel, and sleep in wait_ready, which polls the stop signal descriptor too.
// wait_child uses the same helper on a process descriptor, and kill_child ends in wait_child,
// which reaps the child. Closing the pipe ends is left to the caller; a child that reads to end of
// input needs that before the wait.
extern char** environ;

namespace {
// Waits until fd is ready for `events` or a stop signal comes; false when a
// second stop signal asks to give up.
bool wait_ready(int fd, short events) {
    for (;;) {
        if (stop_at_once()) return false;
        pollfd p[2] = {{fd, events, 0}, {stop_signal_fd(), POLLIN, 0}};
        const int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) return true;   // let the call itself report
        // Left readable, the descriptor would make each later poll return at once.
        if (p[1].fd >= 0 && (p[1].revents & POLLIN)) drain_stop_signal_fd();
        if (stop_at_once()) return false;
        // An error or hang-up counts as ready too: the caller's next read or write then reports
        // it.
        if (n > 0 && p[0].revents) return true;
    }
}
}   // namespace

std::string file_argument(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

std::string ffmpeg_file(const std::string& path) { return "file:" + file_argument(path); }

Child spawn(const std::vector<std::string>& argv, int pipes) {
    Child c;
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive the call; argv must hold at least
    // the program name.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // Close-on-exec keeps our ends out of other children: one that inherited a write end would
    // hold back this child's end of input.
    if ((pipes & pipe_in) && ::pipe2(in, O_CLOEXEC) != 0) return c;
    if ((pipes & pipe_out) && ::pipe2(out, O_CLOEXEC) != 0) {
        if (in[0] >= 0) ::close(in[0]), ::close(in[1]);
        return c;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (pipes & pipe_in)
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // ffmpeg's own output would mix with the progress bar: keep only errors.
    if (pipes & pipe_out)
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, and this process ignores SIGPIPE after its first
    // spawn.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 means a new group numbered like the child, which is what the kills of -pid rely on.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // With our copies of the child's ends open, a read would never see end of file, nor a write a
    // dead reader.
    if (in[0] >= 0) ::close(in[0]);
    if (out[1] >= 0) ::close(out[1]);
    if (rc != 0) {
        if (in[1] >= 0) ::close(in[1]);
        if (out[0] >= 0) ::close(out[0]);
        return c;
    }
    c.pid = pid;
    c.in_fd = in[1];
    c.out_fd = out[0];
    if (c.in_fd >= 0) ::fcntl(c.in_fd, F_SETFL, ::fcntl(c.in_fd, F_GETFL) | O_NONBLOCK);
    if (c.out_fd >= 0) ::fcntl(c.out_fd, F_SETFL, ::fcntl(c.out_fd, F_GETFL) | O_NONBLOCK);
    // A dead reader must not kill us with SIGPIPE: writes then fail instead.
    ::signal(SIGPIPE, SIG_IGN);
    return c;
}

bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return false;
            if (!wait_ready(fd, POLLOUT)) {
                errno = EINTR;
                return false;
            }
            continue;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

ssize_t read_some(int fd, char* buf, size_t n) {
    for (;;) {
        const ssize_t r = ::read(fd, buf, n);
        if (r >= 0) return r;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return -1;
        if (!wait_ready(fd, POLLIN)) {
            errno = EINTR;
            return -1;
        }
    }
}

void kill_child(Child& c) {
    if (c.pid <= 0) return;
    ::kill(-c.pid, SIGKILL);
    ::kill(c.pid, SIGKILL);
    wait_child(c);
}

// Clears pid on return, so a repeated wait or kill does nothing.
int wait_child(Child& c) {
    if (c.pid <= 0) return -1;
    // A process file descriptor lets the wait share a poll with the signals.
    const int pidfd = int(::syscall(SYS_pidfd_open, c.pid, 0));
    if (pidfd >= 0) {
        const bool finished = wait_ready(pidfd, POLLIN);
        ::close(pidfd);
        if (!finished) {
            ::kill(-c.pid, SIGKILL);
            ::kill(c.pid, SIGKILL);
        }
    }
    int st = 0;
    while (::waitpid(c.pid, &st, 0) < 0) {
        if (errno != EINTR) {
            c.pid = -1;
            return -1;
        }
    }
    c.pid = -1;
    // 127 is the customary status for a program that could not be executed.
    if (WIFEXITED(st)) return WEXITSTATUS(st) == 127 ? -1 : WEXITSTATUS(st);
    // SIGKILL is 9, so a killed child gives 137.
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}
