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

// Resolve a file name in the current directory as DOS does: the exact name
// if it exists, otherwise the first entry that matches without regard to case.
// Returns the name to open (the given one when nothing matches).
std::string dos_resolve_name(const char* name);

// fopen with DOS semantics. Text mode ("r"/"rt"): carriage returns are
// dropped and Ctrl-Z ends the file. Binary mode ("rb"): bytes as they are.
FILE* dos_fopen(const char* name, const char* mode);

// Whole file in binary mode (case-insensitive lookup). False if it cannot be
// opened or read.
bool dos_read_file(const char* name, std::vector<uint8_t>& out);

// Interrupt 21h function 4Ch: end the program with an exit status.
[[noreturn]] void dos_exit(int status);

// Formatted print to standard output (console bytes pass through the machine).
int dos_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The poll loop's idle: returns the timer's tick count, and sleeps until the
// next timer interrupt after a given count (HLT in a retrace poll).
uint32_t dos_timer_ticks();
void dos_idle_until_tick(uint32_t ticket);

// Text-mode filter used by dos_fopen: CR dropped, Ctrl-Z ends.
std::string dos_text_mode(const std::vector<uint8_t>& raw);
