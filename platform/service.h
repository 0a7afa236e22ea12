// SPDX-License-Identifier: MIT
// Inside the platform layer: how a service reaches the machine.
#pragma once
#include "platform/host.h"

// The machine (nullptr before a host installed one), for a service about to use it. It first ends the show thread's
// display write burst, so that no service can block (or wake another thread)
// while the display lock is held. Every use of the machine goes through it.
Machine* service_machine();

// The observer, or nullptr.
ShowObserver* service_observer();

// The show's own globals back to their state at program start, defined by
// the show (driver/reset.cpp); program_reset calls it after the platform's.
void show_reset();

// The music system back to its state at program start: no module loaded,
// nothing playing, the timer routine gone, the device closed (program_reset).
void music_reset();
