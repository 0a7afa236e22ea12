// SPDX-License-Identifier: MIT
// Tells whether a directory holds what the show reads, in the form it reads it. The same check
// runs in vzdemo-assets --check and, before the show, in the players (warn_about_data).
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A file's content digest (64-bit FNV-1a): tells the kit's own files from a user's.
uint64_t content_digest(const std::vector<uint8_t>& bytes);
// The digests of the kit's own files, by name: this program's, and those an earlier edition of
// the kit wrote into the directory (see kit.h); empty: origins are not told.
using KitDigests = std::map<std::string, std::vector<uint64_t>>;

struct CheckRow {
    std::string name;       // the name the show asks for
    std::string kind;       // "picture", "module", "config"
    std::string found_as;   // the file's name in the directory, empty when missing
    bool ok = false;
    std::string detail;   // what was found, or what is wrong
    std::string origin;   // "kit" or "yours" when kit digests were given and the file is there
    std::vector<std::string> twins;   // other names in the directory that differ only in case
};

std::vector<CheckRow> check_directory(const std::string& dir, const KitDigests& kit = {});
// Prints the table, the warnings and a summary; returns the exit status (0 when every row is
// ok).
int print_check(const std::string& dir, std::ostream& out, const KitDigests& kit = {});

// Before the show: one line on `err` per missing or damaged file of `dir`, naming it and the
// directory, with the hint to run vzdemo-assets --check; when none of the show's files is
// there, `kit_hint`: where the free kit comes from. `program` starts each line. Prints nothing
// for a complete directory. Returns the number of lines printed.
int warn_about_data(const std::string& dir, const char* program, std::FILE* err,
                    const std::string& kit_hint);

// The rate the show reads from a configuration file's bytes (first character lost, then
// blank-delimited tokens); nullopt when it keeps its default.
std::optional<int> config_rate(const std::vector<uint8_t>& bytes);

// Problems of one GIF file for a load at width x height; empty when it is fine. `file` holds
// the file's bytes, or its first bytes when `path` names the file, whose image data is then
// read as the show reads it (to the end code, whatever the file's size).
std::vector<std::string> gif_problems(const std::vector<uint8_t>& file, int width, int height,
                                      const std::string* path = nullptr);

// The name under which the show finds `name` in `dir` (the exact name first, then the first
// name in byte order that matches without regard to case); empty when absent.
std::string find_case_insensitive(const std::string& dir, const std::string& name);

// Reads a picture of `dir` as the show would for a load of `pixels` pixels: a plain file, at
// most the bytes such a picture can need. False when it is missing or cannot be read.
bool read_picture(const std::string& dir, const std::string& found_as, size_t pixels,
                  std::vector<uint8_t>& bytes, std::string* why = nullptr);
