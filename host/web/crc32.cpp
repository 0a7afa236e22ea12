// CRC-32 (polynomial 0xEDB88320, as zlib's crc32) for the page's build.
#include <zlib.h>

#include <array>
#include <cstdint>

namespace {
constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> table = make_table();
}  // namespace

extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) {
    if (!buf) return 0;
    uint32_t c = ~uint32_t(crc);
    for (uInt i = 0; i < len; ++i) c = table[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}
