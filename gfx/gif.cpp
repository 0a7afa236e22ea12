// GIF decoder for the pictures of the show: one image, a 256-entry colour
// table right after the screen descriptor, no extension blocks, no local
// colour table, no interlace.
//
// Hardening: the decoder never writes past the destination (a larger picture
// is cut), stops where the data ends (end of file or the block terminator
// before the end code) and cannot overrun its stack or tables on a corrupt
// code stream (the tables start zeroed, prefix chains are bounded by the
// stack).

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/gfx.h"
#include "platform/dos.h"

namespace {

constexpr int TABLE_ENTRIES = 4097;

// The longest string a code can stand for (the table has 4,096 entries, each
// one pixel longer than another), and how far past a string's end the fast
// loop's stores may run (it copies 32 bytes at a time and stores a repeat's
// last pixel after the copy).
constexpr size_t LONGEST_STRING = 4097;
constexpr size_t OVERSHOOT = 32;
// How far past the output the destination's bytes are saved before the fast
// loop runs on (see decode_gif): the longest string and its overshoot.
constexpr size_t FAST_ROOM = LONGEST_STRING + OVERSHOOT;
// The destination's bytes are saved in blocks of this size before the fast
// loop reaches them, so that the bytes past the last decoded pixel can be
// put back: two blocks are kept, enough for one string and its overshoot.
constexpr size_t SAVE_BLOCK = 8192;
static_assert(FAST_ROOM <= SAVE_BLOCK);

// What one thread's decodes keep from one to the next, so that a decode
// allocates nothing once the code stream buffer has grown to the largest
// picture.
struct Workspace {
    uint8_t stack[TABLE_ENTRIES];
    // Written by the walk only (see decode_gif); all zero when `walked` is
    // false.
    uint8_t suffix[TABLE_ENTRIES];
    uint16_t prefix[TABLE_ENTRIES];
    bool walked = true;
    // Where each code's string lies (in the output, or among the single
    // pixels) and its length, in one word: the position as a signed
    // distance from single_pixels times 65,536, plus the length.
    uint64_t strings[TABLE_ENTRIES];
    uint8_t single_pixels[512 + OVERSHOOT];
    uint8_t saved[2][SAVE_BLOCK];
    std::vector<uint8_t> stream;
};

// Bytes of zero padding after the code stream: the bit readers load 64 bits
// at positions up to 8 bytes past the stream's end.
constexpr size_t STREAM_PADDING = 16;

// Joins the data sub-blocks into one contiguous code stream; the stream ends
// at the block terminator or at the end of the file. The buffer is kept from
// decode to decode.
void join_sub_blocks(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>& out) {
    out.resize(size_t(end - p) + STREAM_PADDING);
    uint8_t* o = out.data();
    while (p < end) {
        const size_t count = *p++;
        if (count == 0) break;
        const size_t avail = size_t(end - p) < count ? size_t(end - p) : count;
        // A whole 255-byte block at a time where the data runs on (the
        // buffer has room for it), the rest exactly.
        if (size_t(end - p) >= 255)
            std::memcpy(o, p, 255);
        else
            std::memcpy(o, p, avail);
        o += avail;
        p += avail;
    }
    std::memset(o, 0, STREAM_PADDING);
    out.resize(size_t(o - out.data()) + STREAM_PADDING);
}

inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Copies 32 bytes: all loaded before any is stored.
inline void copy32(uint8_t* d, const uint8_t* s) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
#else
    uint8_t chunk[32];
    std::memcpy(chunk, s, 32);
    std::memcpy(d, chunk, 32);
#endif
}

// Copies the first and the last sizeof(T) bytes of n (n from sizeof(T) to
// twice that): all of them, both loaded before either is stored.
template <typename T>
inline void copy_ends(uint8_t* d, const uint8_t* s, size_t n) {
    T a, b;
    std::memcpy(&a, s, sizeof a);
    std::memcpy(&b, s + n - sizeof b, sizeof b);
    std::memcpy(d, &a, sizeof a);
    std::memcpy(d + n - sizeof b, &b, sizeof b);
}

// Copies exactly n bytes (n at least 1) from a source that ends before the
// destination starts: overlapping pieces of 16, 8, 4 or 1-2 bytes, without
// a call for the short strings of small pictures.
inline void copy_exact(uint8_t* d, const uint8_t* s, size_t n) {
    if (n > 16) {
        for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(d + i, s + i, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        copy_ends<uint64_t>(d, s, n);
    } else if (n >= 4) {
        copy_ends<uint32_t>(d, s, n);
    } else {
        d[0] = s[0];
        d[n - 1] = s[n - 1];
        d[n / 2] = s[n / 2];
    }
}

// A string's table word (see Workspace::strings) and back.
constexpr int LENGTH_BITS = 16;
inline uint64_t string_word(const uint8_t* base, const uint8_t* at, uint32_t length) {
    return uint64_t(intptr_t(at) - intptr_t(base)) << LENGTH_BITS | length;
}
inline const uint8_t* string_start(const uint8_t* base, uint64_t word) {
    return base + (int64_t(word) >> LENGTH_BITS);
}
inline uint32_t string_length(uint64_t word) { return uint32_t(word & 0xFFFF); }

// The clear and end codes' table words have this length. No string is this
// long, and the fast loop never has this much room (its room ends at the
// saved bytes, at most FAST_ROOM + SAVE_BLOCK past the output), so it
// leaves both codes to the careful loop without testing for them.
constexpr uint32_t LENGTH_SENTINEL = 0xFFFF;
static_assert(FAST_ROOM + SAVE_BLOCK < LENGTH_SENTINEL);

// What the fast loop carries from code to code.
struct FastLoop {
    const uint8_t* bits;    // the code stream
    const uint8_t* limit;   // no string may end past this
    uint64_t pos;           // bit position of the next code
    uint8_t* o;             // output position
    uint32_t nf;            // the next free entry
    uint64_t last;          // the previous string (a table word)
};

// Decodes one code c of CS bits: false, with nothing changed but an unused
// table word, where the careful loop must take it (clear and end codes,
// codes not in the table, a string with no room).
template <int CS>
[[gnu::always_inline]] inline bool fast_code(Workspace& ws, FastLoop& f, uint32_t c) {
    if (c > f.nf) return false;
    // The entry this code makes: the previous string and the first pixel
    // of this one. A code naming it (a repeat) copies the previous string
    // and stores its first pixel after it.
    ws.strings[f.nf] = f.last + 1;
    const uint64_t word = ws.strings[c];
    const uint32_t length = string_length(word);
    if (length > size_t(f.limit - f.o)) return false;
    f.pos += CS;
    const uint8_t* const base = ws.single_pixels;
    const uint8_t* const from = string_start(base, word);
    const uint32_t copied = length - (c == f.nf ? 1 : 0);
    const uint8_t head = from[0];
    uint8_t* const o = f.o;
    copy32(o, from);
    for (uint32_t i = 32; i < copied; i += 32) copy32(o + i, from + i);
    o[copied] = head;

    f.last = string_word(base, o, length);
    f.o = o + length;
    ++f.nf;
    return true;
}

// Decodes codes of CS bits while the entries they make stay below `stop`:
// true when it got there, false at a code the careful loop must take.
// Codes are taken in groups from one 64-bit load of the stream.
template <int CS>
[[gnu::noinline]] bool fast_codes_of(Workspace& ws, FastLoop& state, uint32_t stop) {
    constexpr uint32_t MASK = (1u << CS) - 1;
    constexpr uint32_t GROUP = std::min(4, (64 - 7) / CS);   // 7 bits of offset, then codes
    FastLoop f = state;
    bool reached = true;
    while (f.nf + GROUP <= stop) {
        const uint64_t v = load_le64(f.bits + (f.pos >> 3)) >> (f.pos & 7);
        bool ok = true;
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((ok = ok && fast_code<CS>(ws, f, uint32_t(v >> (I * CS)) & MASK)), ...);
        }
        (std::make_index_sequence<GROUP>{});
        if (!ok) {
            reached = false;
            break;
        }
    }
    while (reached && f.nf < stop) {
        const uint32_t c = uint32_t(load_le64(f.bits + (f.pos >> 3)) >> (f.pos & 7)) & MASK;
        reached = fast_code<CS>(ws, f, c);
    }
    state = f;
    return reached;
}

bool fast_codes(int code_size, Workspace& ws, FastLoop& f, uint32_t stop) {
    switch (code_size) {
    case 3: return fast_codes_of<3>(ws, f, stop);
    case 4: return fast_codes_of<4>(ws, f, stop);
    case 5: return fast_codes_of<5>(ws, f, stop);
    case 6: return fast_codes_of<6>(ws, f, stop);
    case 7: return fast_codes_of<7>(ws, f, stop);
    case 8: return fast_codes_of<8>(ws, f, stop);
    case 9: return fast_codes_of<9>(ws, f, stop);
    case 10: return fast_codes_of<10>(ws, f, stop);
    case 11: return fast_codes_of<11>(ws, f, stop);
    default: return fast_codes_of<12>(ws, f, stop);
    }
}

}   // namespace

int decode_gif(const uint8_t* data, size_t size, uint8_t* destination, size_t destination_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word, size_t* decoded) {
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
    // The walk's tables start zeroed: a corrupt stream may reach entries
    // never made.
    auto clear_walk_tables = [&ws] {
        if (!ws.walked) return;
        std::memset(ws.prefix, 0, sizeof ws.prefix);
        std::memset(ws.suffix, 0, sizeof ws.suffix);
        ws.walked = false;
    };
    clear_walk_tables();
    uint8_t* const stack = ws.stack;
    uint8_t* const suffix = ws.suffix;
    uint16_t* const prefix = ws.prefix;
    std::vector<uint8_t>& stream = ws.stream;

    join_sub_blocks(data + GIF_HEADER_BYTES, data + size, stream);
    const uint8_t* const bits = stream.data();
    const size_t stream_bytes = stream.size() - STREAM_PADDING;
    const uint64_t total_bits = uint64_t(stream_bytes) * 8;
    uint64_t bit_pos = 0;

    int code_size = minimum + 1;
    uint32_t code_limit = 1u << code_size;
    const uint32_t clear_code = 1u << minimum;
    const uint32_t end_code = clear_code + 1;
    const uint32_t first_free = clear_code + 2;
    uint32_t next_free = first_free;
    // The walk's previous code and first pixel (copying needs neither: a
    // walk after it starts again).
    uint32_t old_code = 0;
    uint32_t first_char = 0;

    // The pixels go straight to the destination.
    uint8_t* const begin = destination;
    uint8_t* out = begin;
    uint8_t* const out_end = begin + destination_size;

    // Every string a well-formed stream decodes has been written before: the
    // table entry made after code c is the previous string followed by the
    // first pixel of c's string, and those lie side by side in the output.
    // So while every code is at most next_free, a string is copied from
    // where it was written (ws.strings) instead of being walked through the
    // prefix chain. A code above next_free (a corrupt stream, which may
    // reach stale entries) needs the walk until the next clear code, and so
    // does a stream that does not begin with a clear code (its first entry
    // has a prefix, 0, that was never written). The walk needs the prefix
    // and suffix of every entry made before, which copying does not keep:
    // so a walk after copying starts the decode again from the first code,
    // walking every string (the same pixels, and the tables the walk needs).
    uint64_t* const strings = ws.strings;
    const uint8_t* const base = ws.single_pixels;
    for (uint32_t i = 0; i < clear_code; ++i) {
        ws.single_pixels[i] = uint8_t(i);
        strings[i] = string_word(base, base + i, 1);
    }
    strings[clear_code] = LENGTH_SENTINEL;
    strings[end_code] = LENGTH_SENTINEL;
    // A destination too far from the workspace for a table word to reach
    // (not seen on today's machines) is decoded by the walk alone.
    constexpr int64_t REACH = int64_t(1) << 46;
    const bool can_copy = int64_t(intptr_t(begin)) - int64_t(intptr_t(base)) > -REACH &&
                          int64_t(intptr_t(out_end)) - int64_t(intptr_t(base)) < REACH;
    bool copying = false;
    bool copied = false;     // some string was copied: a walk starts again
    bool walk_all = false;   // started again: no string is copied
    uint64_t last = 0;       // the previous string in the output (a table word)

    // The fast loop (below) copies whole 32-byte chunks, so it stores past
    // the end of each string; the next string covers those bytes again. To
    // leave the destination's bytes past the last decoded pixel as they
    // were, the loop stays below `saved_end`, up to which the destination's
    // bytes were saved before it reached them, and `spoilt_end` notes how far
    // it wrote. Block k of the destination is saved in ws.saved[k % 2].
    uint8_t* saved_end = begin;
    uint8_t* spoilt_end = begin;

    // Next code, least significant bit first; false where the data ends.
    auto read_code = [&](uint32_t& code) -> bool {
        if (bit_pos + uint64_t(code_size) > total_bits) return false;
        code =
            uint32_t(load_le64(bits + (bit_pos >> 3)) >> (bit_pos & 7)) & ((1u << code_size) - 1);
        bit_pos += uint64_t(code_size);
        return true;
    };

    int result = 0;   // 1 once the end code (or a full destination) is reached
    for (;;) {
        // The fast loop: while copying, with the table not full, with room
        // for a string's overshoot, and with whole codes left in the data.
        if (copying && next_free < code_limit && size_t(out_end - out) > 2 * OVERSHOOT &&
            bit_pos + 12 <= total_bits) {
            uint8_t* const want = size_t(out_end - out) > FAST_ROOM ? out + FAST_ROOM : out_end;
            if (saved_end < want) {
                // Save the blocks the next strings may reach (blocks wholly
                // behind the output are never put back: they are skipped).
                uint8_t* const floor = begin + size_t(out - begin) / SAVE_BLOCK * SAVE_BLOCK;
                if (saved_end < floor) saved_end = floor;
                while (saved_end < want) {
                    const size_t at = size_t(saved_end - begin);
                    const size_t n = std::min(SAVE_BLOCK, destination_size - at);
                    uint8_t* const to = ws.saved[(at / SAVE_BLOCK) & 1];
                    if (n == SAVE_BLOCK)
                        std::memcpy(to, saved_end, SAVE_BLOCK);
                    else
                        std::memcpy(to, saved_end, n);
                    saved_end += n;
                }
                // Start fetching the block after them, so that its save
                // finds it in the cache.
                const size_t ahead = std::min(SAVE_BLOCK, size_t(out_end - saved_end));
                for (size_t i = 0; i < ahead; i += 64) __builtin_prefetch(saved_end + i);
            }
            // A string may end no further than this: its copy's overshoot
            // stays below the saved bytes' end (never past the destination).
            FastLoop f{bits, saved_end - OVERSHOOT, bit_pos, out, next_free, last};
            for (;;) {
                // Codes of one size, as far as the table or the data goes.
                const uint64_t whole_codes = (total_bits - f.pos) / unsigned(code_size);
                const uint32_t stop = uint32_t(std::min<uint64_t>(code_limit, f.nf + whole_codes));
                if (!fast_codes(code_size, ws, f, stop)) break;
                if (f.nf != code_limit || code_size == 12) break;   // data ends, or table full
                code_limit <<= 1;
                ++code_size;
            }
            bit_pos = f.pos;
            next_free = f.nf;
            last = f.last;
            out = f.o;
            if (out + OVERSHOOT > spoilt_end) spoilt_end = out + OVERSHOOT;
        }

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
            copying = can_copy && !walk_all;
            copied = copied || copying;
            last = string_word(base, out, 1);
            *out++ = uint8_t(c);
            continue;
        }

        if (copying && c <= next_free) {
            // The string: one written before, or (c names the entry being
            // made) the previous string followed by its own first pixel.
            const bool repeat = c == next_free;
            const uint64_t word = repeat ? last + 1 : strings[c];
            const uint8_t* const from = string_start(base, word);
            const uint32_t length = string_length(word);
            const uint8_t head = from[0];

            if (next_free < code_limit) {
                strings[next_free] = last + 1;
                ++next_free;
            }
            if (next_free >= code_limit && code_size < 12) {
                code_limit <<= 1;
                ++code_size;
            }

            // The pixels that come from the earlier output: all of them, or
            // all but the last for a repeat (whose last pixel is its first).
            // They lie wholly before the output position.
            const uint32_t copied = repeat ? length - 1 : length;
            const size_t room = size_t(out_end - out);
            if (length >= room) {
                // Destination full: the rest of the picture is cut.
                std::memcpy(out, from, std::min<size_t>(copied, room));
                if (copied < room) out[copied] = head;
                out += room;
                result = 1;
                break;
            }
            copy_exact(out, from, copied);   // copied is never 0
            if (repeat) out[copied] = head;
            last = string_word(base, out, length);
            out += length;
            continue;
        }

        if (copied) {
            // Start again, walking every string.
            clear_walk_tables();
            bit_pos = 0;
            code_size = minimum + 1;
            code_limit = 1u << code_size;
            next_free = first_free;
            old_code = 0;
            first_char = 0;
            out = begin;
            copying = copied = false;
            walk_all = true;
            continue;
        }
        ws.walked = true;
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
    // Put back the destination's bytes that the fast loop wrote past the
    // last decoded pixel.
    for (uint8_t* q = out; q < spoilt_end; ++q) {
        const size_t at = size_t(q - begin);
        *q = ws.saved[(at / SAVE_BLOCK) & 1][at % SAVE_BLOCK];
    }
    if (decoded) *decoded = size_t(out - begin);
    return result;
}

int load_gif(const char* name, uint8_t* destination, size_t destination_size, uint8_t* palette_sink,
             int32_t* width_word, int32_t* height_word) {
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
