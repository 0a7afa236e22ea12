// SPDX-License-Identifier: MIT
// Where F12 puts its screenshots: the directory the player was started in,
// or the user's pictures directory when that one cannot be written.
#pragma once
#include <string>

struct DisplaySnapshot;

// The XDG pictures directory: XDG_PICTURES_DIR, the one named in
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config), else ~/Pictures; "" without
// a home directory.
std::string pictures_dir();

// Saves the picture and returns the line to tell the user (without the
// program's name): the file's whole path, or where it could not be written
// and why.
std::string save_player_screenshot(const DisplaySnapshot& s, const std::string& start_dir);
