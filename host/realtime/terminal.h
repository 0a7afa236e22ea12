// SPDX-License-Identifier: MIT
// The terminal and the signals. Without a window the show's key comes from
// the terminal, in raw mode (no line editing, no echo) while the show runs.
// Whatever ends or stops the program gives the terminal back as it was: a
// signal that ends it, Ctrl-Z (raw mode again when it goes on), a normal exit.
#pragma once
#include <atomic>

// Puts standard input in raw mode; false when it is no terminal.
bool terminal_enter_raw();
// Gives the terminal back its modes (at most once; also at exit).
void terminal_restore();
// Whether a key was typed on the raw terminal (what was typed is taken).
bool terminal_key_typed();

// SIGINT, SIGTERM, SIGHUP and SIGQUIT count as the show's key (`key` is set):
// the show winds down and the program exits with 128 + the signal's number;
// a second one ends it at once. Other signals that end or stop the program
// restore the terminal first. Install before entering raw mode.
void signals_install(std::atomic<bool>* key);
// The show's key is no longer there to set (the signals still end the program).
void signals_forget_key();
// The first of the signals above that came, or 0.
int signal_seen();
