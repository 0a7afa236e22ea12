// SPDX-License-Identifier: MIT
// Helpers for tests that run the show.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ProcResult {
    int status = -1;   // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// The directory with the whole asset kit (written by the kit_setup fixture).
std::string kit_dir();
// A fresh, empty directory for one test.
std::string temp_dir(const std::string& tag);
void copy_dir(const std::string& from, const std::string& to);
// Runs a program in cwd with extra environment entries ("NAME=value"),
// capturing both output streams; stdin is /dev/null.
ProcResult run_program(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& env = {});
// Runs a program in cwd with its output thrown away and stdin /dev/null, and
// measures it.
struct Measured {
    int status = -1;    // exit status, or 128 + signal
    long peak_kb = 0;   // the largest resident set of the program
};
Measured run_measured(const std::vector<std::string>& argv, const std::string& cwd);
// The most memory a program may take on data files larger than memory: 64 MB;
// a sanitizer build's shadow memory and quarantine take their own share.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long PEAK_MEMORY_LIMIT_KB = 512 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr long PEAK_MEMORY_LIMIT_KB = 512 * 1024;
#else
constexpr long PEAK_MEMORY_LIMIT_KB = 64 * 1024;
#endif
#else
constexpr long PEAK_MEMORY_LIMIT_KB = 64 * 1024;
#endif
// Works in `dir` for its lifetime, then goes back to where it was (for
// tests that run the show in this process on a data directory).
class InDirectory {
public:
    explicit InDirectory(const std::string& dir);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
    bool ok() const { return ok_; }

private:
    std::string back_;
    bool ok_ = false;
};
// Runs body in this process on a show just returned to its start
// (program_reset) and returns what it returns; a body that throws gives a
// string starting with "FAILED". Afterwards the show is reset again, and the
// working directory, the machine and the observer are as they were before.
std::string with_fresh_show(const std::function<std::string()>& body);
std::vector<std::string> read_lines(const std::string& path);
std::string read_file(const std::string& path);
// A show's standard error without the lines of the data-directory check the
// players print before the show (a directory that lacks files).
std::string without_data_warnings(const std::string& err);
void write_file(const std::string& path, const std::string& bytes);

// A tiny valid XM module (two channels, one empty pattern, no instruments)
// for tests that need the music system to load something.
std::string tiny_xm();

// An observer of the show that calls plain functions (each may stay unset).
// Installs itself for its lifetime.
struct CallbackObserver;
CallbackObserver& observe_show(void (*present)(), void (*advance)(int32_t),
                               void (*open)(const char*) = nullptr);
// Stops observing the show.
void stop_observing_show();
