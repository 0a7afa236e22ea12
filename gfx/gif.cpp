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
#include <memory>
#include <new>
#include <vector>

#include "gfx/gfx.h"
#include "platform/dos.h"

namespace {

constexpr int TABLE_ENTRIES = 4097;

constexpr size_t SLACK = 16;
constexpr size_t BUFFERED_LIMIT = size_t(64) << 20;

// What one thread's decodes keep from one to the next, so that a decode
// allocates nothing once the buffers have grown to the largest picture.
struct Workspace {
    uint8_t stack[TABLE_ENTRIES];
    uint8_t suffix[TABLE_ENTRIES];
    uint16_t prefix[TABLE_ENTRIES];
    // Where each code's string lies (in the output, or among the single
    // pixels), and its length.
    const uint8_t* string_at[TABLE_ENTRIES];
    uint32_t string_length[TABLE_ENTRIES];
    uint8_t single_pixels[512 + SLACK];
    std::vector<uint8_t> stream;
    std::vector<uint8_t> pixels;
};

// Joins the data sub-blocks into one contiguous code stream; the stream ends
// at the block terminator or at the end of the file. Four zero bytes of
// padding let the bit reader load 32 bits at any position. The buffer is
// kept from decode to decode.
void join_sub_blocks(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>& out) {
    out.resize(size_t(end - p) + 4);
    uint8_t* o = out.data();
    while (p < end) {
        const size_t count = *p++;
        if (count == 0) break;
        const size_t avail = size_t(end - p) < count ? size_t(end - p) : count;
        std::memcpy(o, p, avail);
        o += avail;
        p += avail;
    }
    std::memset(o, 0, 4);
    out.resize(size_t(o - out.data()) + 4);
}

// Copies 16 bytes at a time up to `to` (the last chunk may run up to 15
// bytes past it, into the output's slack). The source lies before the
// destination, so every byte that counts is read before anything is stored
// over it.
inline void copy_run(uint8_t* d, const uint8_t* s, const uint8_t* to) {
    do {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + 8, &b, 8);
        d += 16;
        s += 16;
    } while (d < to);
}

}  // namespace

int decode_gif(const uint8_t* data, size_t size, uint8_t* destination, size_t destination_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word,
               size_t* decoded) {
    if (decoded) *decoded = 0;
    if (size < 6 || std::memcmp(data, "GIF", 3) != 0) return 0;
    if (size < GIF_HEADER_BYTES) return 0;   // ends inside the header: nothing is taken

    const uint8_t* colours = data + 13;
    for (int i = 0; i < 768; ++i) palette_sink[i] = uint8_t(colours[i] >> 2);

    *width_word = int32_t(data[786] | (data[787] << 8));
    *height_word = int32_t(data[788] | (data[789] << 8));

    const int minimum = data[791];
    if (minimum < 2 || minimum > 9) return 0;

    static thread_local std::unique_ptr<Workspace> workspace;
    if (!workspace) workspace = std::make_unique<Workspace>();
    Workspace& ws = *workspace;
    // The tables start zeroed: a corrupt stream may reach entries never made.
    std::memset(ws.prefix, 0, sizeof ws.prefix);
    std::memset(ws.suffix, 0, sizeof ws.suffix);
    uint8_t* const stack = ws.stack;
    uint8_t* const suffix = ws.suffix;
    uint16_t* const prefix = ws.prefix;
    std::vector<uint8_t>& stream = ws.stream;

    join_sub_blocks(data + GIF_HEADER_BYTES, data + size, stream);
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

    // The pixels are decoded into a buffer with a little slack at its end
    // (the string copies below move 16 bytes at a time), then handed to the
    // destination: exactly the pixels decoded, nothing past them. A
    // destination larger than any picture of the show is decoded straight
    // into, by the walk alone.
    std::vector<uint8_t>& pixels = ws.pixels;
    const bool buffered = destination_size <= BUFFERED_LIMIT;
    if (buffered && pixels.size() < destination_size + SLACK) pixels.resize(destination_size + SLACK);
    uint8_t* const begin = buffered ? pixels.data() : destination;
    uint8_t* out = begin;
    uint8_t* const out_end = begin + destination_size;

    // Every string a well-formed stream decodes has been written before: the
    // table entry made after code c is the previous string followed by the
    // first pixel of c's string, and those lie side by side in the output.
    // So while every code is at most next_free, a string is copied from
    // where it was written (string_at, string_length) instead of being
    // walked through the prefix chain. The prefix and suffix tables are kept
    // as well; a code above next_free (a corrupt stream, which may reach
    // stale entries) switches to the walk until the next clear code, and so
    // does a stream that does not begin with a clear code (its first entry
    // has a prefix, 0, that was never written).
    const uint8_t** const string_at = ws.string_at;
    uint32_t* const string_length = ws.string_length;
    uint8_t* const single_pixels = ws.single_pixels;
    for (uint32_t i = 0; i < clear_code; ++i) {
        single_pixels[i] = uint8_t(i);
        string_at[i] = single_pixels + i;
        string_length[i] = 1;
    }
    bool copying = false;
    const uint8_t* last_at = begin;   // the previous string in the output
    uint32_t last_length = 0;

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
            copying = buffered;
            last_at = out;
            last_length = 1;
            *out++ = uint8_t(c);
            continue;
        }

        if (copying && c <= next_free) {
            // The string: one written before, or (c names the entry being
            // made) the previous string followed by its own first pixel.
            const bool repeat = c == next_free;
            const uint8_t* const from = repeat ? last_at : string_at[c];
            const uint32_t length = repeat ? last_length + 1 : string_length[c];
            const uint8_t head = from[0];

            if (next_free < code_limit) {
                suffix[next_free] = head;
                first_char = head;
                prefix[next_free] = uint16_t(old_code);
                string_at[next_free] = last_at;
                string_length[next_free] = last_length + 1;
                ++next_free;
                old_code = c;
            }
            if (next_free >= code_limit && code_size < 12) {
                code_limit <<= 1;
                ++code_size;
            }

            // The pixels that come from the earlier output: all of them, or
            // all but the last for a repeat (whose last pixel is its first).
            const uint32_t copied = repeat ? length - 1 : length;
            const size_t room = size_t(out_end - out);
            if (length >= room) {
                // Destination full: the rest of the picture is cut.
                for (size_t i = 0; i < copied && i < room; ++i) out[i] = from[i];
                if (copied < room) out[copied] = head;
                out += room;
                result = 1;
                break;
            }
            copy_run(out, from, out + copied);   // copied is never 0
            if (repeat) out[copied] = head;
            last_at = out;
            last_length = length;
            out += length;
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
            prefix[next_free] = uint16_t(old_code);
            ++next_free;
            old_code = c;
        }
        if (next_free >= code_limit && code_size < 12) {
            code_limit <<= 1;
            ++code_size;
        }
        copying = false;

        const size_t room = size_t(out_end - out);
        if (size_t(sp) >= room) {
            for (size_t i = 0; i < room; ++i) *out++ = stack[--sp];
            result = 1;   // destination full: the rest of the picture is cut
            break;
        }
        while (sp > 0) *out++ = stack[--sp];
    }
done:
    if (buffered) std::memcpy(destination, begin, size_t(out - begin));
    if (decoded) *decoded = size_t(out - begin);
    return result;
}

int load_gif(const char* name, uint8_t* destination, size_t destination_size,
             uint8_t* palette_sink, int32_t* width_word, int32_t* height_word) {
    // No picture that fits the destination needs more of the file than
    // this; the rest of a larger file is never read.
    static thread_local std::vector<uint8_t> file;
    if (!dos_read_file(name, file, gif_file_bound(destination_size))) return 0;
    try {
        return decode_gif(file.data(), file.size(), destination, destination_size, palette_sink,
                          width_word, height_word);
    } catch (const std::bad_alloc&) {
        return 0;   // no memory for the decode buffers: the picture is not read
    }
}
