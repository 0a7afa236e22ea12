// SPDX-License-Identifier: MIT
// The trace's CRC-32 (host/common/crc32): zlib's values, in libdeflate's form
// and in the portable one the page runs, and the combination of two CRCs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/common/crc32.h"

namespace {

// Both forms of crc32_update in turn (one, when the build has no libdeflate).
class TraceCrc : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (crc32_library(GetParam()) != GetParam()) GTEST_SKIP() << "built without libdeflate";
    }
    void TearDown() override { crc32_library(true); }
};

std::vector<uint8_t> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

TEST_P(TraceCrc, GivesTheStandardValues) {
    const struct {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crc32_update(0, c.text, std::strlen(c.text)), c.crc) << '"' << c.text << '"';
}

// Every length and alignment around the eight-byte steps, and a picture's
// block, against zlib; continued CRCs as zlib continues them.
TEST_P(TraceCrc, EqualsZlibAtEveryLengthAndAlignment) {
    const std::vector<uint8_t> data = noise(4096 + 64, 1);
    for (size_t at = 0; at < 8; ++at)
        for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(15),
                         size_t(16), size_t(17), size_t(63), size_t(4096)}) {
            const uint32_t zlib = uint32_t(::crc32(0L, data.data() + at, uInt(n)));
            EXPECT_EQ(crc32_update(0, data.data() + at, n), zlib) << "at " << at << ", " << n;
            const uint32_t seed = 0x12345678u;
            EXPECT_EQ(crc32_update(seed, data.data() + at, n),
                      uint32_t(::crc32(seed, data.data() + at, uInt(n))))
                << "from a CRC, at " << at << ", " << n;
        }
}

// The CRC of A then B from those of A and B, at every split, as the trace
// sums a picture's 4096-byte blocks.
TEST_P(TraceCrc, CombinesToTheCrcOfTheWhole) {
    const std::vector<uint8_t> data = noise(3 * 4096 + 5, 2);
    const uint32_t whole = crc32_update(0, data.data(), data.size());
    for (size_t split : {size_t(0), size_t(1), size_t(8), size_t(4096), size_t(8191),
                         data.size() - 1, data.size()}) {
        const size_t rest = data.size() - split;
        const uint32_t a = crc32_update(0, data.data(), split);
        const uint32_t b = crc32_update(0, data.data() + split, rest);
        EXPECT_EQ(crc32_combine(a, b, crc32_shift(rest)), whole) << "split at " << split;
    }
    const uint32_t shift = crc32_shift(4096);
    uint32_t blocks = crc32_update(0, data.data(), 4096);
    for (size_t at = 4096; at + 4096 <= data.size(); at += 4096)
        blocks = crc32_combine(blocks, crc32_update(0, data.data() + at, 4096), shift);
    EXPECT_EQ(blocks, crc32_update(0, data.data(), 3 * 4096));
}

INSTANTIATE_TEST_SUITE_P(Forms, TraceCrc, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "libdeflate" : "portable"; });

}   // namespace
