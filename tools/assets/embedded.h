// SPDX-License-Identifier: MIT
// The vector sources of the kit's pictures (tools/assets/scenes/*.svg, tools/assets/figures/*.svg),
// built into the program by the build (vz_embed_files in tools/assets/CMakeLists.txt), so the kit
// writer needs no files beside it.
//
// Use: `embedded_file("scenes/Portech.svg")`: the file's text, or an empty view when the build
// holds no such file. `embedded_files("figures/")` lists the paths under a folder, sorted.
#pragma once

#include <string_view>
#include <vector>

std::string_view embedded_file(std::string_view path);
std::vector<std::string_view> embedded_files(std::string_view folder);
