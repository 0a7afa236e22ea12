// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Lays every picture the show reads from `dir` out on one labelled PNG.
bool write_contact_sheet(const std::string& dir, const std::string& png_path, std::string* error);
