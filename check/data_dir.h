// SPDX-License-Identifier: MIT
// Where a player runs the show: the directory it is given, else the current one, else the kit
// installed with the programs.
#pragma once

#include <cstdio>
#include <string>

// Where the kit is installed with this program (PREFIX/share/vzdemo beside PREFIX/bin), found
// from the executable's own location, whether or not it is there; empty when this program runs
// from its build tree.
std::string installed_kit_dir();

// Whether this program runs from the build tree it was built in.
bool runs_from_build_tree();

// For a directory that holds none of the show's files: where the free kit is, for this program
// (installed, or in its build tree).
std::string where_the_kit_is();

// Enters `given` when it is not empty; else stays in the current directory unless that holds
// none of the show's pictures and modules and the installed kit is there: then enters the kit
// and says so on `err` in one line. False, after saying why on `err`, when a directory cannot be
// entered. `program` starts each line.
bool enter_data_dir(const std::string& given, const char* program, std::FILE* err);
