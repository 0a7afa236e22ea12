// The whole kit in memory, and writing it to a directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vzassets {

struct KitFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<KitFile> build_kit();
// Writes every file of the kit into `dir` (created if needed). False with a message on failure.
bool write_kit(const std::string& dir, std::string* error);

}  // namespace vzassets
