// GIF decoder for the pictures of the show: one image, a 256-entry colour
// table right after the screen descriptor, no extension blocks, no local
// colour table, no interlace.
//
// Hardening: the decoder never writes past the destination (a larger picture
// is cut), stops where the data ends (end of file or the block terminator
// before the end code) and cannot overrun its stack or tables on a corrupt
// code stream (the tables start zeroed, prefix chains are bounded by the
// stack).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/gfx.h"
#include "platform/dos.h"

namespace {

constexpr int TABLE_ENTRIES = 4097;
constexpr size_t HEADER_BYTES = 792;   // through the LZW minimum code size

// Decoder tables, allocated per decode.
struct Tables {
    uint8_t* decode_stack = nullptr;
    uint8_t* suffix_table = nullptr;
    uint32_t* prefix_table = nullptr;
    ~Tables() {
        std::free(decode_stack);
        std::free(suffix_table);
        std::free(prefix_table);
    }
};

// Joins the data sub-blocks into one contiguous code stream; the stream ends
// at the block terminator or at the end of the file. Four zero bytes of
// padding let the bit reader load 32 bits at any position.
std::vector<uint8_t> join_sub_blocks(const uint8_t* p, const uint8_t* end) {
    std::vector<uint8_t> out;
    out.reserve(size_t(end - p) + 4);
    while (p < end) {
        const size_t count = *p++;
        if (count == 0) break;
        const size_t avail = size_t(end - p) < count ? size_t(end - p) : count;
        out.insert(out.end(), p, p + avail);
        p += avail;
    }
    out.insert(out.end(), 4, 0);
    return out;
}

}  // namespace

int decode_gif(const uint8_t* data, size_t size, uint8_t* destination, size_t destination_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word) {
    if (size < 6 || std::memcmp(data, "GIF", 3) != 0) return 0;
    if (size < HEADER_BYTES) return 0;   // ends inside the header: nothing is taken

    const uint8_t* colours = data + 13;
    for (int i = 0; i < 768; ++i) palette_sink[i] = uint8_t(colours[i] >> 2);

    *width_word = int32_t(data[786] | (data[787] << 8));
    *height_word = int32_t(data[788] | (data[789] << 8));

    const int minimum = data[791];
    if (minimum < 2 || minimum > 9) return 0;

    Tables t;
    t.decode_stack = static_cast<uint8_t*>(std::calloc(TABLE_ENTRIES, 1));
    t.suffix_table = static_cast<uint8_t*>(std::calloc(TABLE_ENTRIES, 1));
    t.prefix_table = static_cast<uint32_t*>(std::calloc(TABLE_ENTRIES, sizeof(uint32_t)));
    if (!t.decode_stack || !t.suffix_table || !t.prefix_table) return 0;
    uint8_t* const stack = t.decode_stack;
    uint8_t* const suffix = t.suffix_table;
    uint32_t* const prefix = t.prefix_table;

    const std::vector<uint8_t> stream = join_sub_blocks(data + HEADER_BYTES, data + size);
    const uint8_t* const bits = stream.data();
    const uint64_t total_bits = uint64_t(stream.size() - 4) * 8;
    uint64_t bit_pos = 0;

    int code_size = minimum + 1;
    uint32_t code_limit = 1u << code_size;
    const uint32_t clear_code = 1u << minimum;
    const uint32_t end_code = clear_code + 1;
    const uint32_t first_free = clear_code + 2;
    uint32_t next_free = first_free;
    uint32_t old_code = 0;
    uint32_t first_char = 0;

    uint8_t* out = destination;
    uint8_t* const out_end = destination + destination_size;

    // Next code, least significant bit first; false where the data ends.
    auto read_code = [&](uint32_t& code) -> bool {
        if (bit_pos + uint64_t(code_size) > total_bits) return false;
        const uint8_t* q = bits + (bit_pos >> 3);
        const uint32_t word = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 |
                              uint32_t(q[3]) << 24;
        code = (word >> (bit_pos & 7)) & ((1u << code_size) - 1);
        bit_pos += uint64_t(code_size);
        return true;
    };

    int result = 0;   // 1 once the end code (or a full destination) is reached
    for (;;) {
        uint32_t c;
        if (!read_code(c)) break;
        if (c == end_code) {
            result = 1;
            break;
        }
        if (c == clear_code) {
            code_size = minimum + 1;
            next_free = first_free;
            code_limit = 1u << code_size;
            do {
                if (!read_code(c)) goto done;
            } while (c == clear_code);
            if (c == end_code) {
                result = 1;
                break;
            }
            if (c >= next_free) c = 0;
            old_code = c;
            first_char = c;
            if (out == out_end) {
                result = 1;
                break;
            }
            *out++ = uint8_t(c);
            continue;
        }

        uint32_t code = c;
        int sp = 0;
        if (code >= next_free) {
            stack[sp++] = uint8_t(first_char);
            code = old_code;
        }
        while (code >= first_free) {
            if (sp >= TABLE_ENTRIES - 1) goto done;   // corrupt: chain longer than the stack
            stack[sp++] = suffix[code];
            code = prefix[code];
        }
        stack[sp++] = uint8_t(code);

        if (next_free < code_limit) {
            suffix[next_free] = uint8_t(code);
            first_char = code;
            prefix[next_free] = old_code;
            ++next_free;
            old_code = c;
        }
        if (next_free >= code_limit && code_size < 12) {
            code_limit <<= 1;
            ++code_size;
        }

        const size_t room = size_t(out_end - out);
        if (size_t(sp) >= room) {
            for (size_t i = 0; i < room; ++i) *out++ = stack[--sp];
            result = 1;   // destination full: the rest of the picture is cut
            break;
        }
        while (sp > 0) *out++ = stack[--sp];
    }
done:
    return result;
}

int load_gif(const char* name, uint8_t* destination, size_t destination_size,
             uint8_t* palette_sink, int32_t* width_word, int32_t* height_word) {
    std::vector<uint8_t> file;
    if (!dos_read_file(name, file)) return 0;
    return decode_gif(file.data(), file.size(), destination, destination_size, palette_sink,
                      width_word, height_word);
}
