// SPDX-License-Identifier: MIT
// A quiet machine for tests and fuzz targets that run single routines of the
// show in-process: no time passes unless a routine waits for the timer (each
// wait is one retrace, run at once), nothing is shown, the audio device is
// silent, and the console, the error stream and the mode switches are kept.
// Tests derive from it for what they watch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "platform/host.h"

class QuietMachine : public Machine {
public:
    std::string console, errors;
    std::vector<int> modes;
    uint32_t ticks = 0;
    bool key = false;
    bool keep_output = true;   // false: count console bytes only (long fuzz runs)
    size_t console_bytes = 0;

    bool key_waiting() override { return key; }
    uint32_t timer_ticks() override { return ticks; }
    void idle_until_tick(uint32_t) override {
        on_wait();
        ++ticks;
        retrace_callback();
    }
    bool audio_open(int) override { return true; }
    void console_write(const char* b, size_t n) override {
        console_bytes += n;
        if (keep_output) console.append(b, n);
    }
    void error_write(const char* b, size_t n) override {
        if (keep_output) errors.append(b, n);
    }
    void on_mode_set(int m) override { modes.push_back(m); }

protected:
    // Called at each wait, before its retrace.
    virtual void on_wait() {}
};
