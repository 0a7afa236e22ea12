// SPDX-License-Identifier: MIT
// The encoder's processes: started in a process group of their own, so that
// the terminal's Ctrl-C (or a `timeout` that signals our group) reaches only
// us, and we decide how the encoder ends: with what was rendered.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Child {
    pid_t pid = -1;
    int in_fd = -1;    // its standard input, or -1
    int out_fd = -1;   // its standard output, or -1 (then /dev/null)
};

enum ChildPipes { no_pipes = 0, pipe_in = 1, pipe_out = 2 };

Child spawn(const std::vector<std::string>& argv, int pipes = no_pipes);

// A file name as a child's argument that no program takes for an option: one
// beginning with '-' gets "./" before it.
std::string file_argument(const std::string& path);
// A file name as ffmpeg's input or output: its file protocol named, so that
// neither a leading '-' nor a colon in the name ("pipe:x.mp4") changes what
// ffmpeg opens.
std::string ffmpeg_file(const std::string& path);

// Blocking writes, reads and waits that give up when a second stop signal
// comes (stop_at_once()). write_all and read_some return false / -1 then,
// with errno EINTR.
bool write_all(int fd, const uint8_t* p, size_t n);
ssize_t read_some(int fd, char* buf, size_t n);
// Exit status, 128+signal, -1 when it could not run; on a second stop signal
// the child is killed first (status 128+SIGKILL).
int wait_child(Child& c);
// Ends the child at once and reaps it.
void kill_child(Child& c);
