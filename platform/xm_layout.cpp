// SPDX-License-Identifier: MIT
// Walking an XM module's headers (FastTracker 2 format), in the order the
// music system's loader reads them for the version the file states.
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

constexpr size_t ID_BYTES = 17;               // "Extended Module: "
constexpr uint64_t SAMPLE_HEADER = 40;        // as FastTracker 2 reads it, whatever the field says
constexpr uint64_t INSTRUMENT_HEADER = 263;   // what a stated size of 0 stands for
constexpr uint32_t ADPCM_MARK = 0xAD;         // ModPlug's 4-bit packed samples
// From version 1.04 on, the patterns come first and each instrument's sample
// data follows its sample headers; before it, the instruments (headers only)
// come first, then the patterns, then the data of every sample in turn.
constexpr uint32_t PATTERNS_FIRST = 0x0104;
// Version 1.02 stores a pattern's row count in one byte, not two.
constexpr uint32_t ROWS_IN_A_BYTE = 0x0102;

// The patterns from `at`; returns where they end.
uint64_t walk_patterns(const Bytes& b, uint64_t at, uint32_t patterns, uint32_t version) {
    const uint64_t packed_at = version == ROWS_IN_A_BYTE ? 6 : 7;
    for (uint32_t p = 0; p < patterns; ++p) {
        const uint64_t header = b.u32(at);
        // The loader reads no further patterns after a header too short to be one.
        if (header < 8) return at + 4;
        at += header + b.u16(at + packed_at);
    }
    return at;
}

// The bytes of one sample's data, from its header at `h`.
uint64_t sample_bytes(const Bytes& b, uint64_t h) {
    const uint64_t length = b.u32(h);
    const bool sixteen_bit = (b.u8(h + 14) & 0x10) != 0;
    return b.u8(h + 17) == ADPCM_MARK && !sixteen_bit ? (length + 1) / 2 + 16 : length;
}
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
    const uint32_t version = b.u16(58);
    const bool patterns_first = version >= PATTERNS_FIRST;
    const uint32_t patterns = b.u16(70);
    const uint32_t instruments = b.u16(72);
    uint64_t at = 60 + uint64_t(b.u32(60));
    if (patterns_first) at = walk_patterns(b, at, patterns, version);
    uint64_t data_after = 0;   // before 1.04: the sample data that follows the patterns
    for (uint32_t i = 0; i < instruments; ++i) {
        uint64_t header = b.u32(at);
        if (header == 0) header = INSTRUMENT_HEADER;
        const uint32_t samples = header >= 29 ? b.u16(at + 27) : 0;
        const uint64_t sample_headers = at + header;
        at = sample_headers + samples * SAMPLE_HEADER;
        for (uint32_t s = 0; s < samples; ++s) {
            const uint64_t length = sample_bytes(b, sample_headers + s * SAMPLE_HEADER);
            if (patterns_first)
                at += length;
            else
                data_after += length;
        }
    }
    if (!patterns_first) at = walk_patterns(b, at, patterns, version) + data_after;
    l.understood = true;
    l.stated_size = at;
    return l;
}

uint64_t xm_missing_bytes(const uint8_t* data, size_t size) {
    const XmLayout l = xm_layout(data, size);
    return l.understood && l.stated_size > size ? l.stated_size - size : 0;
}
