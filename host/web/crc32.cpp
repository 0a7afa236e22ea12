// CRC-32 (polynomial 0xEDB88320, as zlib and libdeflate compute it) for the
// page's build, and zlib's combination of two CRCs.
#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstdint>

namespace {
constexpr uint32_t POLY = 0xEDB88320u;

constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? POLY ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> table = make_table();

uint32_t update(uint32_t crc, const uint8_t* p, size_t n) {
    uint32_t c = ~crc;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

// a(x) * b(x) modulo the CRC polynomial, bits reflected as the CRC keeps them.
uint32_t multmodp(uint32_t a, uint32_t b) {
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

// x^(2^k) modulo the polynomial, k = 0..31.
struct PowerTable {
    uint32_t x2n[32];
    PowerTable() {
        uint32_t p = 1u << 30;   // x^1
        x2n[0] = p;
        for (int n = 1; n < 32; ++n) x2n[n] = p = multmodp(p, p);
    }
};

// x^(n * 2^k) modulo the polynomial.
uint32_t x2nmodp(unsigned long n, unsigned k) {
    static const PowerTable powers;
    uint32_t p = 1u << 31;   // x^0
    while (n) {
        if (n & 1) p = multmodp(powers.x2n[k & 31], p);
        n >>= 1;
        ++k;
    }
    return p;
}
}   // namespace

extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) {
    if (!buf) return 0;
    return update(uint32_t(crc), buf, len);
}

extern "C" uint32_t libdeflate_crc32(uint32_t crc, const void* buffer, size_t len) {
    return update(crc, static_cast<const uint8_t*>(buffer), len);
}

extern "C" uLong crc32_combine_gen(z_off_t len2) { return x2nmodp((unsigned long)len2, 3); }

extern "C" uLong crc32_combine_op(uLong crc1, uLong crc2, uLong op) {
    return multmodp(uint32_t(op), uint32_t(crc1)) ^ uint32_t(crc2);
}
