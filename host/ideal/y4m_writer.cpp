// SPDX-License-Identifier: MIT
// Y4M: the frames uncompressed, 4:4:4 full-range BT.601.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/png_write.h"
#include "host/ideal/video.h"
#include "platform/host.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// GCC 12's AVX-512 headers build some results on a deliberately undefined
// value, which -Wuninitialized reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
// Turns 640x480 pictures of colour indices into a Y4M stream, enlarged by a whole factor if asked.
// open_y4m_video() hands out a writer only once its header is written; each frame() then converts
// the rows that changed through per-colour Y, Cb and Cr tables and writes all three planes, which
// persist between calls. The first write failure is reported on stderr and latched, so later
// frames and finish() return false.
#define VZ_Y4M_VBMI 1
#endif

namespace {

// A row of 640 colour indices through the three planes' tables.
void planes_row_portable(const uint8_t* src, const uint8_t (*lut)[256], uint8_t* oy, uint8_t* ou,
                         uint8_t* ov) {
    for (int x = 0; x < 640; ++x) {
        const uint8_t c = src[x];
        oy[x] = lut[0][c];
        ou[x] = lut[1][c];
        ov[x] = lut[2][c];
    }
}

#ifdef VZ_Y4M_VBMI
// 64 indices at a time, each table looked up by two 128-entry byte permutes
// (the index's bit 7 picks which).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void planes_row_vbmi(
    const uint8_t* src, const uint8_t (*lut)[256], uint8_t* oy, uint8_t* ou, uint8_t* ov) {
    // Each 256-entry table is held as four 64-byte quarters. Index 200 = 128 + 64 + 8 has bit 7
    // set, which picks the second pair, and bit 6 set, which picks that pair's second half, so it
    // reads entry 8 of t[p][3].
    __m512i t[3][4];
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 4; ++q) t[p][q] = _mm512_loadu_si512(lut[p] + 64 * q);
    uint8_t* const out[3] = {oy, ou, ov};
    // 640 is ten times 64, so no tail is left over; a width that is not a multiple of 64 would
    // read and write past the row.
    for (int x = 0; x < 640; x += 64) {
        const __m512i idx = _mm512_loadu_si512(src + x);
        const __mmask64 high = _mm512_movepi8_mask(idx);
        for (int p = 0; p < 3; ++p)
            _mm512_storeu_si512(
                out[p] + x,
                _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t[p][0], idx, t[p][1]),
                                       _mm512_permutex2var_epi8(t[p][2], idx, t[p][3])));
    }
}

bool has_vbmi() {
    // This runs while statics are initialised, so the CPU data that __builtin_cpu_supports reads
    // is set up explicitly first.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}
// Chosen once at start-up. Both versions must give the same bytes, or the output would depend on
// the CPU.
void (*const planes_row)(const uint8_t*, const uint8_t (*)[256], uint8_t*, uint8_t*,
                         uint8_t*) = has_vbmi() ? planes_row_vbmi : planes_row_portable;
#else
void (*const planes_row)(const uint8_t*, const uint8_t (*)[256], uint8_t*, uint8_t*,
                         uint8_t*) = planes_row_portable;
#endif

// frame() uses f_ without a check, so it belongs between a successful open() and finish().
class Y4mWriter final : public VideoWriter {
public:
    Y4mWriter(const VideoSettings& s, std::string path) : s_(s), path_(std::move(path)) {}
    bool open() {
        f_ = std::fopen(path_.c_str(), "wb");
        if (!f_) {
            std::fprintf(stderr, "vzdemo-render: cannot write %s: %s\n", path_.c_str(),
                         std::strerror(errno));
            return false;
        }
        // Into a pipe, a frame at a time rather than 64 KB: the reader is
        // woken once a frame, not fifteen times.
        struct stat st;
        // At scale 1 a frame is 640 * 480 * 3 = 921600 bytes plus its marker, which fits in the 1
        // MiB asked for. The result is ignored because a smaller pipe only costs speed.
        if (::fstat(::fileno(f_), &st) == 0 && S_ISFIFO(st.st_mode))
            ::fcntl(::fileno(f_), F_SETPIPE_SZ, 1 << 20);
        const std::string h = y4m_header(s_.rate, s_.scale);
        if (std::fwrite(h.data(), 1, h.size(), f_) != h.size()) return failed();
        planes_.resize(size_t(640 * s_.scale) * size_t(480 * s_.scale) * 3);
        return true;
    }
    ~Y4mWriter() override {
        if (f_) std::fclose(f_);
    }
    bool frame(const DisplaySnapshot& shown, bool changed, const uint64_t* blocks) override {
        if (broken_) return false;
        // Only a display write can change the picture; then only the rows
        // that differ from the last one are converted again.
        if ((changed || first_) && rows_.take(shown, blocks)) convert();
        // first_ lets the first call take the picture even when changed is false, since planes_
        // holds only zeros until a conversion. An unchanged picture is still written out in full,
        // because the stream has a fixed rate and no way to say "same again".
        first_ = false;
        if (std::fputs("FRAME\n", f_) < 0 ||
            std::fwrite(planes_.data(), 1, planes_.size(), f_) != planes_.size())
            return failed();
        return true;
    }
    bool takes_audio() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool finish() override {
        if (!f_) return false;
        // failed() returns false, so a failed flush is reported here, while errno is still its own
        // and before fclose can overwrite it. The file is closed either way.
        const bool flushed = std::fflush(f_) == 0 || failed();
        const int closed = std::fclose(f_);
        f_ = nullptr;
        if (broken_) return false;
        if (!flushed || closed != 0) return failed();
        return true;
    }
    const std::string& path() const override { return path_; }

private:
    // Reports the first failure (the error of the call that failed).
    bool failed() {
        // The result is false even when nothing is printed, so that callers can write "return
        // failed()".
        if (!broken_)
            std::fprintf(stderr, "vzdemo-render: writing %s failed: %s\n", path_.c_str(),
                         std::strerror(errno));
        broken_ = true;
        return false;
    }

    // The changed rows of rows_'s picture into the three planes, in one pass.
    void convert() {
        const DisplaySnapshot& s = rows_.picture();
        // The tables depend only on the picture's colours and mode, so they are kept until those
        // change. In a mode other than 0x101 every index becomes black: Y 0, Cb 128, Cr 128.
        if (rows_.colours_changed()) {
            for (int i = 0; i < 256; ++i) {
                uint8_t c[3];
                if (s.mode == 0x101)
                    rgb_to_ycbcr(widen6(s.dac[i * 3]), widen6(s.dac[i * 3 + 1]),
                                 widen6(s.dac[i * 3 + 2]), c);
                else
                    rgb_to_ycbcr(0, 0, 0, c);
                for (int p = 0; p < 3; ++p) lut_[p][i] = c[p];
            }
        }
        const int k = s_.scale;
        const size_t w = size_t(640 * k), plane = w * size_t(480 * k);
        uint8_t* const planes[3] = {planes_.data(), planes_.data() + plane,
                                    planes_.data() + 2 * plane};
        for (int y = 0; y < 480; ++y) {
            // A skipped row keeps the pixels converted for an earlier frame.
            if (!rows_.changed(y)) continue;
            const uint8_t* src = s.vram + size_t(y) * 640;
            // Each source row starts k output rows below the one before: with k = 2, w is 1280 and
            // row 3 starts at 3 * 2 * 1280 = 7680, which is output row 6.
            const size_t at = size_t(y) * size_t(k) * w;
            uint8_t* const oy = planes[0] + at;
            uint8_t* const ou = planes[1] + at;
            uint8_t* const ov = planes[2] + at;
            if (k == 1) {
                planes_row(src, lut_, oy, ou, ov);
                continue;
            }
            for (int x = 0; x < 640; ++x) {
                const uint8_t c = src[x];
                const size_t o = size_t(x) * size_t(k);
                std::memset(oy + o, lut_[0][c], size_t(k));
                std::memset(ou + o, lut_[1][c], size_t(k));
                std::memset(ov + o, lut_[2][c], size_t(k));
            }
            // Only the first of the k output rows is built from the tables; the others are copies
            // of it.
            for (uint8_t* row : {oy, ou, ov})
                for (int r = 1; r < k; ++r) std::memcpy(row + size_t(r) * w, row, w);
        }
    }

    VideoSettings s_;
    std::string path_;
    std::FILE* f_ = nullptr;
    std::vector<uint8_t> planes_;
    PictureRows rows_;
    uint8_t lut_[3][256] = {};   // Y, Cb, Cr of each colour
    bool first_ = true;
    bool broken_ = false;
};
}   // namespace

std::string y4m_header(int rate, int scale) {
    // The newline ends the header. A rate of 60 and a scale of 2 give "W1280 H960 F60:1"; these
    // sizes must match those of planes_, as readers work out each frame's length from them.
    return "YUV4MPEG2 W" + std::to_string(640 * scale) + " H" + std::to_string(480 * scale) + " F" +
           std::to_string(rate) + ":1 Ip A1:1 C444 XCOLORRANGE=FULL\n";
}

void rgb_to_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint8_t out[3]) {
    // Fixed point, 16 fraction bits, rounded.
    const int32_t y = (19595 * r + 38470 * g + 7471 * b + 32768) >> 16;
    // The Cb and Cr weights each sum to zero, so greys land exactly on 128. Negative sums rely on
    // an arithmetic right shift.
    const int32_t cb = ((-11059 * r - 21709 * g + 32768 * b + 32768) >> 16) + 128;
    const int32_t cr = ((32768 * r - 27439 * g - 5329 * b + 32768) >> 16) + 128;
    // Pure blue needs the clamp: its Cb is ((32768 * 255 + 32768) >> 16) + 128 = 256, which would
    // wrap to 0 in a byte.
    auto clamp = [](int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    out[0] = clamp(y);
    out[1] = clamp(cb);
    out[2] = clamp(cr);
}

std::unique_ptr<VideoWriter> open_y4m_video(const VideoSettings& s, const std::string& path) {
    auto w = std::make_unique<Y4mWriter>(s, path);
    if (!w->open()) return nullptr;
    return w;
}
