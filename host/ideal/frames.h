// SPDX-License-Identifier: MIT
// PNG frames of chosen retraces: DIR/frame-NNNNNN.png.
#pragma once
#include <cstdint>
#include <string>

struct DisplaySnapshot;

// DIR/frame-NNNNNN.png (the retrace number, six digits or more).
std::string frame_file_name(const std::string& dir, int64_t retrace);

class FrameWriter {
public:
    // Makes DIR when it is missing; false with a message on stderr.
    bool open(const std::string& dir, int64_t from, int64_t to);   // to 0: no end
    bool wants(int64_t retrace) const { return retrace >= from_ && (to_ == 0 || retrace <= to_); }
    // All frames are written once the run is past `to`.
    bool done(int64_t retrace) const { return to_ != 0 && retrace >= to_; }
    // False (with a message) when the file cannot be written.
    bool write(int64_t retrace, const DisplaySnapshot& shown);
    // "N frames written to DIR (frame-A.png to frame-B.png)" or what went wrong.
    std::string summary() const;
    int64_t count() const { return count_; }

private:
    std::string dir_;
    int64_t from_ = 1, to_ = 0, first_ = 0, last_ = 0, count_ = 0;
};
