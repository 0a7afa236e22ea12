// SPDX-License-Identifier: MIT
// The GIF decoder on arbitrary bytes, into destinations of every size the
// show loads pictures at and of odd sizes.
//
// Input: byte 0 picks the destination size (the show's sizes, or bytes 1-3
// as a size of their own); the picture starts at byte 4.
//
// Checked: the same result, size words, palette and pixels as the plain
// reference decoder (fuzz/reference.h); no byte is written outside the
// destination or the palette sink
// (the destination ends where its heap block ends and the bytes before it
// are poisoned, the sink is a block of its own: the address sanitizer sees
// any stray write);
// a cut picture is the start of the same picture decoded into a larger
// block; the file handed out in pieces of a few bytes gives the same; the palette sink holds 6-bit values; the size words are the
// descriptor's when the header was read.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_machine.h"
#include "fuzz/reference.h"
#include "gfx/gfx.h"

namespace {

// Full-screen pictures, then every sprite size of the show.
constexpr size_t show_sizes[] = {
    BUFFER_BYTES, 105 * 150, 116 * 164, 117 * 33,  125 * 206, 150 * 225, 168 * 205,
    174 * 228,    174 * 256, 185 * 247, 190 * 256, 196 * 233, 197 * 233, 198 * 219,
    201 * 119,    229 * 170, 22 * 22,   22 * 34,   265 * 315, 320 * 176, 40 * 150,
    47 * 19,      58 * 119,  712 * 315, 83 * 93,   847 * 374, 84 * 93,   95 * 136,
};
// Sizes no picture of the show has.
constexpr size_t odd_sizes[] = {
    0, 1, 2, 3, 7, 255, 256, 4095, 4096, 4097, SCREEN_BYTES, BUFFER_BYTES + 1, 65535};
constexpr size_t n_show = sizeof show_sizes / sizeof show_sizes[0];
constexpr size_t n_odd = sizeof odd_sizes / sizeof odd_sizes[0];

constexpr uint8_t FILL = 0xA5;
constexpr size_t MAX_DEST = 847 * 374;   // the largest size above
constexpr size_t ODD_LIMIT = 1u << 18;   // sizes taken from bytes 1-3
constexpr size_t SPARE = 4096;

// Two blocks kept from run to run (large blocks cost the sanitizer's
// allocator a mapping each time).
uint8_t* const exact = static_cast<uint8_t*>(std::malloc(MAX_DEST));
static_assert(MAX_DEST >= BUFFER_BYTES + 1 && MAX_DEST >= ODD_LIMIT);
uint8_t* const roomy = static_cast<uint8_t*>(std::malloc(MAX_DEST + SPARE));
uint8_t* const expected = static_cast<uint8_t*>(std::malloc(MAX_DEST));

// A file handed out in pieces of 1 to `most_piece` bytes.
class PieceInput : public GifInput {
public:
    PieceInput(const uint8_t* data, size_t size, uint32_t most_piece)
        : data_(data), size_(size), most_(most_piece) {}
    Piece next(size_t most) override {
        turn_ = turn_ * 1103515245u + 12345u;
        const size_t n = std::min({most, size_t(1 + (turn_ >> 16) % most_), size_ - at_});
        const Piece p{data_ + at_, n};
        at_ += n;
        return p;
    }
    bool rewind_to_data() override {
        at_ = std::min(size_, GIF_HEADER_BYTES);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    uint32_t most_;
    uint32_t turn_ = 1;
    size_t at_ = 0;
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t pick = data[0];
    size_t dest_size;
    if (pick < n_show)
        dest_size = show_sizes[pick];
    else if (pick < n_show + n_odd)
        dest_size = odd_sizes[pick - n_show];
    else
        dest_size = (size_t(data[1]) | size_t(data[2]) << 8 | size_t(data[3]) << 16) % ODD_LIMIT;
    const uint8_t* gif = data + 4;
    const size_t gif_size = size - 4;

    // The destination: the last dest_size bytes of its block.
    uint8_t* const dest = exact + MAX_DEST - dest_size;
    ASAN_POISON_MEMORY_REGION(exact, MAX_DEST - dest_size);
    uint8_t* sink = static_cast<uint8_t*>(std::malloc(768));
    std::memset(dest, FILL, dest_size);
    std::memset(sink, FILL, 768);
    int32_t w = -1, h = -1;
    const int r = decode_gif(gif, gif_size, dest, dest_size, sink, &w, &h);
    FUZZ_CHECK(r == 0 || r == 1);

    const bool header_read = gif_size >= 792 && std::memcmp(gif, "GIF", 3) == 0;
    if (header_read) {
        for (int i = 0; i < 768; ++i) FUZZ_CHECK(sink[i] == gif[13 + i] >> 2);
        FUZZ_CHECK(w == int32_t(gif[786] | gif[787] << 8));
        FUZZ_CHECK(h == int32_t(gif[788] | gif[789] << 8));
    } else {
        // Not a picture: nothing at all is written.
        FUZZ_CHECK(r == 0 && w == -1 && h == -1);
        for (int i = 0; i < 768; ++i) FUZZ_CHECK(sink[i] == FILL);
        for (size_t i = 0; i < dest_size; ++i) FUZZ_CHECK(dest[i] == FILL);
    }

    std::memset(expected, FILL, dest_size);
    uint8_t ref_sink[768];
    std::memset(ref_sink, FILL, 768);
    int32_t ref_w = -1, ref_h = -1;
    const int ref_r = ref::decode_gif(gif, gif_size, expected, dest_size, ref_sink, &ref_w, &ref_h);
    FUZZ_CHECK(r == ref_r);
    FUZZ_CHECK(w == ref_w && h == ref_h);
    FUZZ_CHECK(std::memcmp(sink, ref_sink, 768) == 0);
    FUZZ_CHECK(std::memcmp(dest, expected, dest_size) == 0);

    // The same picture into a block with room to spare: the cut picture is
    // its start.
    const size_t big_size = dest_size + SPARE;
    std::memset(roomy, FILL, big_size);
    int32_t w2, h2;
    uint8_t sink2[768];
    const int r2 = decode_gif(gif, gif_size, roomy, big_size, sink2, &w2, &h2);
    FUZZ_CHECK(std::memcmp(roomy, dest, dest_size) == 0);
    if (r2 == 1) FUZZ_CHECK(r == 1);   // a picture that decodes whole also decodes cut

    // The same file in pieces.
    std::memset(roomy, FILL, dest_size);
    PieceInput pieces(gif, gif_size, 1 + uint32_t(data[1] % 300));
    FUZZ_CHECK(decode_gif(pieces, roomy, dest_size, sink2, &w2, &h2) == r);
    FUZZ_CHECK(std::memcmp(roomy, dest, dest_size) == 0);

    ASAN_UNPOISON_MEMORY_REGION(exact, MAX_DEST - dest_size);
    std::free(sink);
    return 0;
}
