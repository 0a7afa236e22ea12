// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM during a capture: the first counts as the show's key
// (the show winds down and the files are completed), a second one ends the
// run at once. A signal also wakes whoever waits on stop_signal_fd(), so that
// a write to a stalled encoder or a wait for it can give up.
#pragma once

void install_stop_signals();
// The first signal received, 0 when none came.
int stop_signal();
// Whether a second signal asks to end at once.
bool stop_at_once();
// Becomes readable when a signal comes (-1 before install_stop_signals).
// Readers drain it with drain_stop_signal_fd().
int stop_signal_fd();
void drain_stop_signal_fd();
