// SPDX-License-Identifier: MIT
// FastTracker 2 Extended Modules (version 0x0104): an in-memory song and its writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr uint8_t NOTE_OFF = 97;

struct XmCell {
    uint8_t note = 0;         // 1 = C-0 ... 96 = B-7, 97 = key off, 0 = none
    uint8_t instrument = 0;   // 1-based, 0 = none
    uint8_t volume = 0;       // volume column byte (0x10 + 0..64 sets the volume), 0 = none
    uint8_t effect = 0, param = 0;
    bool empty() const { return !note && !instrument && !volume && !effect && !param; }
    bool operator==(const XmCell&) const = default;
};

struct XmPattern {
    int rows = 64;
    int channels = 8;
    std::vector<XmCell> cells;   // rows * channels, row after row
    bool operator==(const XmPattern&) const = default;
    XmPattern() = default;
    XmPattern(int r, int ch) : rows(r), channels(ch), cells(size_t(r) * ch) {}
    XmCell& at(int row, int ch) { return cells[size_t(row) * channels + ch]; }
    const XmCell& at(int row, int ch) const { return cells[size_t(row) * channels + ch]; }
};

struct XmEnvelope {
    std::vector<std::pair<int, int>> points;   // (tick, value 0..64), at most 12
    int sustain = -1;                          // point index or -1
    int loop_start = -1, loop_end = -1;
};

struct XmSample {
    std::string name;
    std::vector<int16_t> data;
    int loop_start = 0, loop_length = 0;   // in sample frames; loop_length 0 = no loop
    int volume = 64;
    int finetune = 0;   // -128..127, 1/128 semitone
    int panning = 128;
    int relative_note = 0;
};

struct XmInstrument {
    std::string name;
    XmSample sample;
    XmEnvelope volume_envelope;    // no points = envelope off
    XmEnvelope panning_envelope;   // values 0..64, 32 = the sample's own panning
    int fadeout = 0;
    int vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct XmModule {
    std::string name;
    int channels = 8;
    int speed = 6;   // ticks per row
    int bpm = 125;
    int restart = 0;
    std::vector<int> order;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

std::vector<uint8_t> write_xm(const XmModule& m);
