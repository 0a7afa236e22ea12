// SPDX-License-Identifier: MIT
// The music as a 48 kHz stereo 16-bit WAV file, written as the samples come;
// the sizes in the header are filled in by finish().
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
public:
    // A RIFF file's sizes are 32-bit: its data holds at most this many bytes
    // (whole frames), a little over six hours at 48 kHz.
    static constexpr uint64_t max_data_bytes = (0xFFFFFFFFull - 36) / 4 * 4;

    explicit WavWriter(uint64_t max_data = max_data_bytes) : max_data_(max_data) {}
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, int sample_rate = 48000);
    // Samples beyond the size limit are not written: the writer fails (the
    // file up to the limit stays a valid WAV).
    void add(const int16_t* samples, size_t frames);
    bool finish();
    uint64_t frames_written() const { return frames_; }
    bool failed() const { return failed_; }
    // What went wrong, naming the file ("" when nothing did).
    const std::string& error() const { return error_; }

    // Seconds of music a WAV file can hold at `sample_rate`.
    static double max_seconds(int sample_rate = 48000);

private:
    void fail(const std::string& why);

    std::FILE* f_ = nullptr;
    std::string path_;
    uint64_t frames_ = 0;
    uint64_t max_data_;
    int rate_ = 48000;
    bool failed_ = false;
    std::string error_;
};
