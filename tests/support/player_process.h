// SPDX-License-Identifier: MIT
// The player as a child process that a test watches and steers: it waits for
// what the player does (a line in its pacing log, a message, its exit), never
// for a number of seconds; the bounds are generous and fail loudly.
#pragma once
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

class PlayerProcess {
public:
    struct Setup {
        std::string dir;                 // the player's current directory
        std::vector<std::string> env;    // "NAME=value"; "NAME=" alone unsets NAME
        std::vector<std::string> args;   // after the program name
        bool pty = false;                // standard input (and a controlling terminal) on a pty
        std::string files;               // where standard output and error go (empty: dir)
    };
    explicit PlayerProcess(const Setup& s) {
        const std::string files = s.files.empty() ? s.dir : s.files;
        out_ = files + "/.player-out";
        err_ = files + "/.player-err";
        if (s.pty && ::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        if (s.pty) ::tcgetattr(slave_, &initial_);
        int pid_pipe[2];
        if (::pipe(pid_pipe) != 0) return;
        pid_ = ::fork();
        if (pid_ != 0) {
            ::close(pid_pipe[1]);
            player_ = pid_;
            if (s.pty && ::read(pid_pipe[0], &player_, sizeof player_) != sizeof player_)
                player_ = -1;
            ::close(pid_pipe[0]);
            return;
        }
        ::close(pid_pipe[0]);
        if (::chdir(s.dir.c_str()) != 0) ::_exit(126);
        if (s.pty) {
            // A session of its own with the pty as its terminal, as a shell
            // would start a job: the player runs in its own process group,
            // in the foreground, with this process as its parent in the
            // session (so that the group is not orphaned and Ctrl-Z stops it).
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            const pid_t player = ::fork();
            if (player != 0) {
                (void)!::write(pid_pipe[1], &player, sizeof player);
                int st = 0;
                while (::waitpid(player, &st, 0) < 0 && errno == EINTR) {}
                if (WIFEXITED(st)) ::_exit(WEXITSTATUS(st));
                ::signal(WTERMSIG(st), SIG_DFL);
                ::kill(::getpid(), WTERMSIG(st));
                ::_exit(125);
            }
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(slave_, ::getpgrp());
            ::signal(SIGTTOU, SIG_DFL);
            ::dup2(slave_, 0);
            ::close(master_);
            ::close(slave_);
        } else {
            ::dup2(::open("/dev/null", O_RDONLY), 0);
        }
        ::close(pid_pipe[1]);
        ::dup2(::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        for (const std::string& v : s.env) {
            if (v.back() == '=')
                ::unsetenv(v.substr(0, v.size() - 1).c_str());
            else
                ::putenv(const_cast<char*>(v.c_str()));
        }
        std::vector<char*> argv{const_cast<char*>(VZ_DEMO_BIN)};
        for (const std::string& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VZ_DEMO_BIN, argv.data());
        ::_exit(127);
    }
    ~PlayerProcess() {
        if (pid_ > 0 && !reaped_) {
            if (player_ > 0) ::kill(player_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    bool started() const { return pid_ > 0 && player_ > 0; }
    pid_t pid() const { return player_; }
    bool running() {
        if (reaped_) return false;
        int st;
        if (::waitpid(pid_, &st, WNOHANG) == pid_ && (WIFEXITED(st) || WIFSIGNALED(st))) {
            reaped_ = true;
            status_ = st;
        }
        return !reaped_;
    }
    // Waits until `done` holds; false when the player ended first or the
    // bound passed.
    bool wait_for(const std::function<bool()>& done, int bound_seconds = 120) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(bound_seconds);
        while (std::chrono::steady_clock::now() < give_up) {
            if (done()) return true;
            if (!running()) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Until the player runs its show: the show thread and the retrace timer
    // thread exist, so its signal handlers and terminal mode are in place.
    bool wait_until_running() {
        return wait_for([&] {
            std::error_code ec;
            size_t tasks = 0;
            for (auto it = std::filesystem::directory_iterator(
                     "/proc/" + std::to_string(player_) + "/task", ec);
                 !ec && it != std::filesystem::directory_iterator(); ++it)
                ++tasks;
            return tasks >= 3;
        });
    }
    // Until the player has stopped (SIGSTOP, SIGTSTP).
    bool wait_until_stopped() {
        return wait_for([&] { return state() == 'T'; });
    }
    // Until it runs again after a stop.
    bool wait_until_continued() {
        return wait_for([&] { return state() != 'T'; });
    }
    void signal(int sig) { ::kill(player_, sig); }
    void type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    // The raw wait status, or -1 when the player did not end within the bound.
    int wait_exit(int bound_seconds = 120) {
        if (!wait_for([] { return false; }, bound_seconds) && running()) return -1;
        return status_;
    }
    // The pty's modes as the player leaves them.
    bool terminal_raw() const { return (terminal().c_lflag & (ICANON | ECHO)) == 0; }
    bool terminal_as_before() const {
        const struct termios t = terminal();
        return t.c_lflag == initial_.c_lflag && t.c_cc[VMIN] == initial_.c_cc[VMIN] &&
               t.c_cc[VTIME] == initial_.c_cc[VTIME];
    }
    bool terminal_canonical_with_echo() const {
        return (terminal().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }
    std::string out() const { return read_file(out_); }
    std::string err() const { return read_file(err_); }

private:
    // The process state as /proc shows it ('T': stopped).
    char state() const {
        const std::string stat = read_file("/proc/" + std::to_string(player_) + "/stat");
        const size_t paren = stat.rfind(')');
        return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
    }
    struct termios terminal() const {
        struct termios t {};
        ::tcgetattr(slave_, &t);
        return t;
    }
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;      // the child this process waits for
    pid_t player_ = -1;   // the player (the same without a pty)
    bool reaped_ = false;
    int status_ = 0;
    struct termios initial_ {};
    std::string out_, err_;
};

// A whole-number exit status, or a description of how the player ended.
inline std::string exit_of(int st) {
    if (st == -1) return "did not end";
    if (WIFEXITED(st)) return "exit " + std::to_string(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) return "killed by signal " + std::to_string(WTERMSIG(st));
    return "status " + std::to_string(st);
}
