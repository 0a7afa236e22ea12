// SPDX-License-Identifier: MIT
#include "host/ideal/wav_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
// Streams 16-bit stereo samples into a WAV file whose length is unknown until the end. open()
// writes a 44-byte header with provisional sizes, add() appends frames up to the byte limit and
// counts them, and finish() seeks back to put in the real sizes from that count. The first failure
// is latched with its message: later add() calls do nothing and finish() returns false.
void put_le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
}   // namespace

WavWriter::~WavWriter() {
    if (f_) std::fclose(f_);
}

double WavWriter::max_seconds(int sample_rate) {
    return double(max_data_bytes / 4) / double(sample_rate);
}

void WavWriter::fail(const std::string& why) {
    // Only the first reason is kept, so a write error in add() is not replaced by the too-long
    // message that may follow it.
    if (!failed_) error_ = "writing " + path_ + " failed: " + why;
    failed_ = true;
}

bool WavWriter::open(const std::string& path, int sample_rate) {
    rate_ = sample_rate;
    path_ = path;
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) {
        error_ = "cannot write " + path + ": " + std::strerror(errno);
        failed_ = true;
        return false;
    }
    std::string h;
    h += "RIFF";
    put_le(h, 36, 4);
    h += "WAVEfmt ";
    put_le(h, 16, 4);
    put_le(h, 1, 2);   // PCM
    put_le(h, 2, 2);   // stereo
    put_le(h, uint32_t(rate_), 4);
    put_le(h, uint32_t(rate_) * 4, 4);   // bytes per second
    put_le(h, 4, 2);                     // bytes per frame
    put_le(h, 16, 2);                    // bits per sample
    h += "data";
    put_le(h, 0, 4);
    if (std::fwrite(h.data(), 1, h.size(), f_) != h.size()) fail(std::strerror(errno));
    return !failed_;
}

void WavWriter::add(const int16_t* samples, size_t frames) {
    if (!f_ || failed_) return;
    bool too_long = false;
    // Whole 4-byte frames that still fit: with a limit of 100 bytes and 20 frames counted, (100 -
    // 80) / 4 = 5. Cutting frames to this keeps the subtraction from wrapping on the next call.
    const uint64_t room = (max_data_ - frames_ * 4) / 4;
    if (frames > room) {
        frames = size_t(room);
        too_long = true;
    }
    // WAV is little-endian, as are the machines this runs on; swap elsewhere.
    if constexpr (std::endian::native == std::endian::little) {
        if (std::fwrite(samples, 4, frames, f_) != frames) fail(std::strerror(errno));
    } else {
        std::vector<uint8_t> b(frames * 4);
        for (size_t i = 0; i < frames * 2; ++i) {
            b[i * 2] = uint8_t(uint16_t(samples[i]) & 0xFF);
            b[i * 2 + 1] = uint8_t(uint16_t(samples[i]) >> 8);
        }
        if (std::fwrite(b.data(), 1, b.size(), f_) != b.size()) fail(std::strerror(errno));
    }
    frames_ += frames;
    if (too_long) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "a WAV file holds at most %.0f seconds of music (4 GiB); "
                      "the music after that is not in it",
                      double(max_data_ / 4) / rate_);
        fail(why);
    }
}

bool WavWriter::finish() {
    if (!f_) return false;
    // The sizes of what was written: a valid file even when it was cut at the limit.
    const uint32_t d = uint32_t(frames_ * 4);
    std::string riff, dsz;
    // 36 is the header after its first 8 bytes. At the default limit d is 4294967256, so the sum,
    // 4294967292, still fits in 32 bits.
    put_le(riff, d + 36, 4);
    put_le(dsz, d, 4);
    bool ok = std::fflush(f_) == 0;
    // Offsets 4 and 40 are where open() put the two sizes; a change to the header's layout must
    // move them too.
    ok = ok && std::fseek(f_, 4, SEEK_SET) == 0 && std::fwrite(riff.data(), 1, 4, f_) == 4;
    ok = ok && std::fseek(f_, 40, SEEK_SET) == 0 && std::fwrite(dsz.data(), 1, 4, f_) == 4;
    if (!ok) fail(std::strerror(errno));
    if (std::fclose(f_) != 0) fail(std::strerror(errno));
    // Keeps the destructor from closing the file again, and makes a second finish() return false.
    f_ = nullptr;
    return !failed_;
}
