// SPDX-License-Identifier: MIT
// A program's path, looked up on PATH as a shell does.
#pragma once
#include <string>

// The first executable NAME in the directories of PATH (an empty entry is
// the current directory; no PATH: /usr/bin:/bin), or "" when there is none.
std::string find_program(const std::string& name);
