// SPDX-License-Identifier: MIT
// Pieces shared by the fuzz targets. Each target sets up a QuietMachine
// (without keeping its output) once and runs the show's own routines over it.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/quiet_machine.h"

// Makes a private working directory and enters it: the show opens its files
// by plain name in the current directory.
// The directory is removed when the fuzzer exits normally.
inline void enter_scratch_dir(const char* tag) {
    static std::string dir;
    dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vzfuzz-" + tag +
          "-XXXXXX";
    if (!::mkdtemp(dir.data()) || ::chdir(dir.c_str()) != 0) {
        std::perror("vzfuzz: scratch directory");
        std::abort();
    }
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
}

// Writes the bytes as a file in the current directory.
inline void put_file(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
