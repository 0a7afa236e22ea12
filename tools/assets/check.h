// Tells whether a directory holds what the show reads, in the form it reads it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vzassets {

struct CheckRow {
  std::string name;      // the name the show asks for
  std::string kind;      // "picture", "module", "config"
  std::string found_as;  // the file's name in the directory, empty when missing
  bool ok = false;
  std::string detail;    // what was found, or what is wrong
};

std::vector<CheckRow> check_directory(const std::string& dir);
// Prints the table and a summary; returns the exit status (0 when every row is ok).
int print_check(const std::string& dir, std::ostream& out);

// The rate the show reads from a configuration file's bytes (first character lost, then
// blank-delimited tokens); nullopt when it keeps its default.
std::optional<int> config_rate(const std::vector<uint8_t>& bytes);

// Problems of one GIF file for a load at width x height; empty when it is fine.
std::vector<std::string> gif_problems(const std::vector<uint8_t>& file, int width, int height);

// Finds `name` in `dir` without regard to case; empty when absent.
std::string find_case_insensitive(const std::string& dir, const std::string& name);

}  // namespace vzassets
