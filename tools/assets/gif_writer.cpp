// SPDX-License-Identifier: MIT
#include <array>

#include "gif.h"

namespace {

// Packs codes of varying width into bytes, lowest bits first, and cuts the bytes into sub-blocks
// of at most 255, each behind its length. Fewer than 8 bits wait between calls, so a 12-bit code
// makes at most 19 and fits the accumulator. finish() must come last, or the tail is lost.
class BitPacker {
public:
    explicit BitPacker(std::vector<uint8_t>& out) : out_(out) {}
    void put(int code, int bits) {
        acc_ |= uint32_t(code) << nbits_;
        nbits_ += bits;
        while (nbits_ >= 8) {
            byte(uint8_t(acc_ & 0xFF));
            acc_ >>= 8;
            nbits_ -= 8;
        }
    }
    void finish() {
        if (nbits_ > 0) byte(uint8_t(acc_ & 0xFF));
        acc_ = 0;
        nbits_ = 0;
        flush_block();
        out_.push_back(0);   // block terminator
    }

private:
    void byte(uint8_t b) {
        block_[len_++] = b;
        if (len_ == 255) flush_block();
    }
    void flush_block() {
        // An empty block must not be written: its zero length would read as the terminator.
        if (!len_) return;
        out_.push_back(uint8_t(len_));
        out_.insert(out_.end(), block_.begin(), block_.begin() + len_);
        len_ = 0;
    }
    std::vector<uint8_t>& out_;
    std::array<uint8_t, 255> block_{};
    int len_ = 0;
    uint32_t acc_ = 0;
    int nbits_ = 0;
};

void put16(std::vector<uint8_t>& o, int v) {
    o.push_back(uint8_t(v & 0xFF));
    o.push_back(uint8_t((v >> 8) & 0xFF));
}

}   // namespace

// Needs at least width * height entries in `pixels`, and 768 bytes of palette to match the table
// size in the flags.
std::vector<uint8_t> encode_gif(int width, int height, const std::vector<uint8_t>& pixels,
                                const Palette& palette) {
    std::vector<uint8_t> o;
    o.reserve(800 + pixels.size() / 2);
    const char* sig = "GIF87a";
    o.insert(o.end(), sig, sig + 6);
    put16(o, width);
    put16(o, height);
    o.push_back(0xF7);   // global table of 256 entries, 8 bits of colour resolution
    o.push_back(0);      // background colour
    o.push_back(0);      // aspect
    o.insert(o.end(), palette.begin(), palette.end());
    o.push_back(0x2C);
    put16(o, 0);
    put16(o, 0);
    put16(o, width);
    put16(o, height);
    o.push_back(0x00);   // no local table, not interlaced
    constexpr int MIN_CODE = 8, CLEAR = 1 << MIN_CODE, END = CLEAR + 1, MAX_CODES = 4096;
    o.push_back(MIN_CODE);

    // Dictionary: child[code * 256 + byte] = code of (string + byte), 0 when absent.
    std::vector<uint16_t> child(size_t(MAX_CODES) * 256, 0);
    // The slots set since the last clear, so that a reset touches at most 3838 of them and not the
    // whole table of 1048576.
    std::vector<uint32_t> used;
    used.reserve(MAX_CODES);
    BitPacker bits(o);
    int code_size = MIN_CODE + 1;
    int next = END + 1;
    bits.put(CLEAR, code_size);
    const size_t n = size_t(width) * height;
    if (n == 0) {
        bits.put(END, code_size);
        bits.finish();
        o.push_back(0x3B);
        return o;
    }
    int w = pixels[0];
    for (size_t i = 1; i < n; ++i) {
        const int k = pixels[i];
        const uint16_t c = child[size_t(w) * 256 + k];
        // 0 can mean absent because new strings get codes from 258 up.
        if (c) {
            w = c;
            continue;
        }
        bits.put(w, code_size);
        child[size_t(w) * 256 + k] = uint16_t(next);
        used.push_back(uint32_t(w) * 256 + k);
        ++next;
        // The decoder adds each entry one code later than this side, so the width grows only once
        // `next` passes the power of two: at 513, when the decoder reaches 512, both go to 10
        // bits.
        if (next > (1 << code_size) && code_size < 12) ++code_size;
        if (next == MAX_CODES) {
            bits.put(CLEAR, code_size);
            for (uint32_t u : used) child[u] = 0;
            used.clear();
            code_size = MIN_CODE + 1;
            next = END + 1;
        }
        w = k;
    }
    bits.put(w, code_size);
    // The decoder adds an entry for this last code too. Counting it keeps the end code at the
    // width the decoder will read.
    ++next;
    if (next > (1 << code_size) && code_size < 12) ++code_size;
    bits.put(END, code_size);
    bits.finish();
    o.push_back(0x3B);
    return o;
}
