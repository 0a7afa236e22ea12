// SPDX-License-Identifier: MIT
// The program's icon: icon/vzdemo.svg (drawn after the intro logo), built into the program and
// rendered into the PNG sizes a desktop and a web page ask for.
#pragma once

#include <string>

// The PNG sizes written beside the SVG, in pixels.
inline constexpr int ICON_SIZES[] = {48, 64, 128, 256};

// Writes `dir`/vzdemo.svg and `dir`/vzdemo-N.png for every N of ICON_SIZES (RGBA, the same
// bytes on every run); `dir` is created if needed. False with a message when a file cannot be
// written.
bool write_icons(const std::string& dir, std::string* error);
