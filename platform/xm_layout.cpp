// Walking an XM module's headers (FastTracker 2 format, version 1.04).
#include "platform/xm_layout.h"

#include <cstring>

namespace {
// Little-endian reads that see zeros past the end of what is there: a cut
// file still has a layout, it only lacks bytes.
struct Bytes {
    const uint8_t* data;
    size_t size;
    uint32_t u8(uint64_t at) const { return at < size ? data[at] : 0; }
    uint32_t u16(uint64_t at) const { return u8(at) | u8(at + 1) << 8; }
    uint32_t u32(uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
};

constexpr size_t ID_BYTES = 17;          // "Extended Module: "
constexpr uint64_t SAMPLE_HEADER = 40;   // as FastTracker 2 reads it, whatever the field says
constexpr uint32_t ADPCM_MARK = 0xAD;    // ModPlug's 4-bit packed samples
}   // namespace

XmLayout xm_layout(const uint8_t* data, size_t size) {
    XmLayout l;
    const Bytes b{data, size};
    if (size < ID_BYTES || std::memcmp(data, "Extended Module: ", ID_BYTES) != 0) return l;
    if (size < 74) {   // ends inside the header: at least its 336 bytes are missing
        l.understood = true;
        l.stated_size = 336;
        return l;
    }
    if (b.u16(58) != 0x0104) return l;   // older versions order their parts otherwise
    const uint32_t patterns = b.u16(70);
    const uint32_t instruments = b.u16(72);
    uint64_t at = 60 + uint64_t(b.u32(60));
    for (uint32_t p = 0; p < patterns; ++p) {
        const uint64_t header = b.u32(at);
        const uint64_t packed = b.u16(at + 7);
        at += header + packed;
    }
    for (uint32_t i = 0; i < instruments; ++i) {
        const uint64_t header = b.u32(at);
        const uint32_t samples = header >= 29 ? b.u16(at + 27) : 0;
        const uint64_t sample_headers = at + header;
        at = sample_headers + samples * SAMPLE_HEADER;
        for (uint32_t s = 0; s < samples; ++s) {
            const uint64_t h = sample_headers + s * SAMPLE_HEADER;
            uint64_t length = b.u32(h);
            const bool sixteen_bit = (b.u8(h + 14) & 0x10) != 0;
            if (b.u8(h + 17) == ADPCM_MARK && !sixteen_bit) length = (length + 1) / 2 + 16;
            at += length;
        }
    }
    l.understood = true;
    l.stated_size = at;
    return l;
}

uint64_t xm_missing_bytes(const uint8_t* data, size_t size) {
    const XmLayout l = xm_layout(data, size);
    return l.understood && l.stated_size > size ? l.stated_size - size : 0;
}
