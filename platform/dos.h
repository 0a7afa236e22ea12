// SPDX-License-Identifier: MIT
// Stand-ins for the DOS services and C library behaviour the show relies on.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// DOS interrupt 21h function 0Bh: is a character waiting? Does not remove it.
bool dos_kbhit();

// Names are found in the current directory as on DOS: the exact name if it
// is there, otherwise the first name in byte order that matches without
// regard to case (platform/data_files.h).

// fopen with DOS semantics. Text mode ("r"/"rt"): carriage returns are
// dropped and Ctrl-Z ends the file. Binary mode ("rb"): bytes as they are.
// Only the first DOS_FOPEN_LIMIT bytes of a file are read (the show's one
// text file, the configuration, needs a few bytes: 1 MB holds any setting a
// person writes); the rest counts as absent.
constexpr size_t DOS_FOPEN_LIMIT = size_t(1) << 20;
FILE* dos_fopen(const char* name, const char* mode);

// A plain file in binary mode (case-insensitive lookup), at most `limit`
// bytes of it; `cut` (when given) tells whether it holds more, and then a
// larger file is not read at all. False if it
// cannot be opened or read, or there is no memory for it.
bool dos_read_file(const char* name, std::vector<uint8_t>& out, size_t limit, bool* cut = nullptr);

// A plain file in binary mode (case-insensitive lookup), opened to be read a
// piece at a time (interrupt 21h functions 3Fh and 42h: read, move the file
// pointer). False if it cannot be opened.
class DataFile;
bool dos_open_file(const char* name, DataFile& file);

// Interrupt 21h function 4Ch: end the program with an exit status.
[[noreturn]] void dos_exit(int status);

// Formatted print to standard output (console bytes pass through the machine).
int dos_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The poll loop's idle: returns the timer's tick count, and sleeps until the
// next timer interrupt after a given count (HLT in a retrace poll).
uint32_t dos_timer_ticks();
void dos_idle_until_tick(uint32_t ticket);
