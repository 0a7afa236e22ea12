// SPDX-License-Identifier: MIT
#include "host/common/crc32.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#ifdef VZDEMO_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

constexpr uint32_t POLY = 0xEDB88320u;

// TABLES[0][b] is the CRC step of byte b; TABLES[k][b] that of byte b
// followed by k zero bytes, so that eight bytes take one step each.
constexpr std::array<std::array<uint32_t, 256>, 8> make_tables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? POLY ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr auto TABLES = make_tables();

uint32_t update_portable(uint32_t crc, const uint8_t* p, size_t n) {
    uint32_t c = ~crc;
    for (; n >= 8; p += 8, n -= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;   // the byte order of a little-endian machine (x86, WebAssembly)
        c = TABLES[7][lo & 0xFF] ^ TABLES[6][(lo >> 8) & 0xFF] ^ TABLES[5][(lo >> 16) & 0xFF] ^
            TABLES[4][lo >> 24] ^ TABLES[3][hi & 0xFF] ^ TABLES[2][(hi >> 8) & 0xFF] ^
            TABLES[1][(hi >> 16) & 0xFF] ^ TABLES[0][hi >> 24];
    }
    for (; n > 0; ++p, --n) c = TABLES[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}
static_assert(std::endian::native == std::endian::little,
              "update_portable reads little-endian words");

// a(x) * b(x) modulo the polynomial, bits reflected as the CRC keeps them.
uint32_t multiply(uint32_t a, uint32_t b) {
    uint32_t m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ POLY : b >> 1;
    }
    return p;
}

#ifdef VZDEMO_HAVE_LIBDEFLATE
std::atomic<bool> use_library{true};
#endif

}   // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t n) {
#ifdef VZDEMO_HAVE_LIBDEFLATE
    if (use_library.load(std::memory_order_relaxed)) return libdeflate_crc32(crc, data, n);
#endif
    return update_portable(crc, static_cast<const uint8_t*>(data), n);
}

// x^(8 * length) modulo the polynomial: x^(2^k) squared up for each bit of
// the length in bits.
uint32_t crc32_shift(size_t length) {
    uint32_t power = 1u << 30;   // x^1, then x^2, x^4, ...
    uint32_t p = 1u << 31;       // x^0
    for (uint64_t bits = uint64_t(length) * 8; bits != 0; bits >>= 1) {
        if (bits & 1) p = multiply(power, p);
        power = multiply(power, power);
    }
    return p;
}

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint32_t shift) {
    return multiply(shift, crc_a) ^ crc_b;
}

bool crc32_library(bool allowed) {
#ifdef VZDEMO_HAVE_LIBDEFLATE
    use_library.store(allowed, std::memory_order_relaxed);
    return allowed;
#else
    (void)allowed;
    return false;
#endif
}
