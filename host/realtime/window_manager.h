// SPDX-License-Identifier: MIT
// Whether a window manager looks after the player's window. Without one
// (a bare X server, a kiosk) nobody carries out a request for fullscreen, so
// the player makes its window cover the screen itself.
#pragma once
#include <SDL.h>

// True unless the window is on an X server that has no window manager
// (other video drivers always have one that does fullscreen).
bool has_window_manager(SDL_Window* window);
