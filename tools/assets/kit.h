// SPDX-License-Identifier: MIT
// The whole kit in memory, and writing it to a directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check.h"

struct KitFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<KitFile> build_kit();

// The list of what the kit wrote into a directory, by content digest, so that a later edition
// of the kit knows its own files there from a user's.
inline constexpr const char* KIT_MANIFEST_NAME = ".vzdemo-kit";

// The digests of the kit's own files for `dir`: every file of the kit as this program writes
// it, and what the manifest of `dir` (if any) says the kit wrote there before.
KitDigests kit_digests(const std::vector<KitFile>& kit, const std::string& dir);

// Writes the kit into `dir` (created if needed). A file is written only where the name (in
// any case) is absent or holds the kit's own content (this edition's or, by the manifest, an
// earlier one's); a user's file, a symbolic link, a FIFO or a device of that name is kept
// (with `force` replaced, never followed; a directory is always kept), and `kept` says which
// and why. Files are written under a fresh name and then renamed into place; the manifest
// lists what was written. False with a message when the directory cannot be made or written.
bool write_kit(const std::string& dir, bool force, std::vector<std::string>* kept,
               std::string* error);
