// SPDX-License-Identifier: MIT
// GIF decoder for the pictures of the show: one image, a 256-entry colour
// table right after the screen descriptor, no extension blocks, no local
// colour table, no interlace.
//
// Two decoders in turn: the copying decoder (copy_decode) takes a
// well-formed stream, copying each string from where it was written before;
// where it cannot go on, the walking decoder (walk_decode) takes the stream
// again from its first code, walking every string through the table.
//
// Hardening: the decoder never writes past the destination (a larger picture
// is cut), stops where the data ends (end of file or the block terminator
// before the end code) and cannot overrun its stack or tables on a corrupt
// code stream (the tables start zeroed, prefix chains are bounded by the
// stack). It reads the file as it goes, so a picture's file may be of any
// size; it reads at most GIF_FILE_CAP bytes of it.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/gfx.h"
#include "platform/data_files.h"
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
// loop runs on (see SavedBytes): the longest string and its overshoot.
constexpr size_t FAST_ROOM = LONGEST_STRING + OVERSHOOT;
// The destination's bytes are saved in blocks of this size before the fast
// loop reaches them, so that the bytes past the last decoded pixel can be
// put back: two blocks are kept, enough for one string and its overshoot.
constexpr size_t SAVE_BLOCK = 8192;
static_assert(FAST_ROOM <= SAVE_BLOCK);

inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Bytes of zero padding after the code stream: the bit readers load 64 bits
// at positions up to 8 bytes past the stream's end.
constexpr size_t STREAM_PADDING = 16;
// The code stream is joined from the sub-blocks a piece of this size at a
// time; a whole 255-byte block is copied at once, so the buffer has room for
// one block more.
constexpr size_t STREAM_PIECE = 64 * 1024;
constexpr size_t STREAM_BUFFER = STREAM_PIECE + 256 + STREAM_PADDING;
// The copying decoder tops the buffer up when fewer bytes than this are left,
// so that its fast loop runs on across the pieces.
constexpr size_t TOP_UP_BELOW = 64;

// What one thread's decodes keep from one to the next, so that a decode
// allocates nothing.
struct Workspace {
    uint8_t stack[TABLE_ENTRIES];
    // Written by the walk only (see walk_decode); all zero when `walked` is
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
    uint8_t stream[STREAM_BUFFER];

    // The walk's tables start zeroed: a corrupt stream may reach entries
    // never made.
    void clear_walk_tables() {
        if (!walked) return;
        std::memset(prefix, 0, sizeof prefix);
        std::memset(suffix, 0, sizeof suffix);
        walked = false;
    }
};

thread_local std::unique_ptr<Workspace> workspace;

// The code stream: the image data's sub-blocks joined, taken from the input a
// piece at a time into the workspace's buffer, up to the block terminator or
// the end of the input. Bit positions count from the buffer's start.
class CodeStream {
public:
    CodeStream(GifInput& input, uint8_t* buffer) : input_(input), buffer_(buffer) {}

    const uint8_t* bits() const { return buffer_; }
    uint64_t total_bits() const { return uint64_t(bytes_) * 8; }
    uint64_t pos = 0;   // the next code's first bit

    // Next code of `code_size` bits, least significant bit first; false where
    // the data ends.
    bool read_code(int code_size, uint32_t& code) {
        while (pos + uint64_t(code_size) > total_bits())
            if (!refill()) return false;
        code = uint32_t(load_le64(buffer_ + (pos >> 3)) >> (pos & 7)) & ((1u << code_size) - 1);
        pos += uint64_t(code_size);
        return true;
    }

    // Takes more of the input when little is left in the buffer.
    void top_up() {
        if (!ended_ && bytes_ - (pos >> 3) < TOP_UP_BELOW) refill();
    }

    // Drops the bytes behind the next code and joins more sub-blocks after
    // the rest: false when nothing more came.
    bool refill();

    // Back to the stream's first code: false when the input cannot go back.
    bool restart() {
        pos = 0;
        if (!dropped_) return true;   // the buffer still holds the stream from its start
        if (!input_.rewind_to_data()) return false;
        bytes_ = 0;
        block_left_ = 0;
        ended_ = dropped_ = false;
        refill();
        return true;
    }

private:
    GifInput& input_;
    uint8_t* const buffer_;
    size_t bytes_ = 0;        // bytes of the stream in the buffer
    size_t block_left_ = 0;   // bytes of the current sub-block still in the input
    bool ended_ = false;      // the block terminator or the input's end was met
    bool dropped_ = false;    // the buffer no longer starts at the stream's start
};

bool CodeStream::refill() {
    if (const size_t behind = size_t(pos >> 3); behind > 0) {
        std::memmove(buffer_, buffer_ + behind, bytes_ - behind);
        bytes_ -= behind;
        pos -= uint64_t(behind) * 8;
        dropped_ = true;
    }
    const size_t before = bytes_;
    // Every byte of the input is either a count byte or one of the stream:
    // a piece no larger than the room left always fits.
    while (!ended_ && bytes_ < STREAM_PIECE) {
        const GifInput::Piece piece = input_.next(STREAM_PIECE - bytes_);
        if (piece.size == 0) {
            ended_ = true;   // the file ends: so does the stream
            break;
        }
        const uint8_t* p = piece.bytes;
        const uint8_t* const end = p + piece.size;
        uint8_t* o = buffer_ + bytes_;
        while (p < end) {
            if (block_left_ > 0) {
                const size_t n = std::min(block_left_, size_t(end - p));
                std::memcpy(o, p, n);
                o += n;
                p += n;
                block_left_ -= n;
                continue;
            }
            const size_t count = *p;
            if (count == 0) {
                ended_ = true;   // the block terminator
                break;
            }
            if (size_t(end - p) > 255) {
                // A whole block in the piece: 255 bytes at once (the buffer
                // has room for them), the count's worth kept.
                std::memcpy(o, p + 1, 255);
                o += count;
                p += 1 + count;
            } else {
                block_left_ = count;
                ++p;
            }
        }
        bytes_ = size_t(o - buffer_);
    }
    std::memset(buffer_ + bytes_, 0, STREAM_PADDING);
    return bytes_ > before;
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

// The code table's size and special codes.
struct CodeTable {
    explicit CodeTable(int minimum_code_size)
        : minimum(minimum_code_size),
          clear_code(1u << minimum_code_size),
          end_code(clear_code + 1),
          first_free(clear_code + 2) {
        clear();
    }
    // What a clear code (and the start) sets.
    void clear() {
        code_size = minimum + 1;
        code_limit = 1u << code_size;
        next_free = first_free;
    }
    // After an entry was made (or none, the table being full): the codes
    // grow by a bit when the entries reach their limit, up to 12 bits.
    void widen() {
        if (next_free >= code_limit && code_size < 12) {
            code_limit <<= 1;
            ++code_size;
        }
    }

    const int minimum;
    const uint32_t clear_code, end_code, first_free;
    int code_size;
    uint32_t code_limit;
    uint32_t next_free;
};

// The destination and the output position in it.
struct Output {
    uint8_t* const begin;
    uint8_t* const end;
    uint8_t* at;
};

enum class Outcome {
    data_ends,    // the stream ends before the end code (or is broken)
    finished,     // the end code, or a full destination
    needs_walk,   // the copying decoder cannot go on (see copy_decode)
};

// A clear code was read: the table starts again, and the first code after it
// (past more clear codes) is one pixel, written at the output. `pixel` says
// it was, with its code in c (0 for a code not in the table).
enum class AfterClear { data_ends, finished, pixel };
AfterClear after_clear(CodeStream& s, CodeTable& t, Output& o, uint32_t& c) {
    t.clear();
    do {
        if (!s.read_code(t.code_size, c)) return AfterClear::data_ends;
    } while (c == t.clear_code);
    if (c == t.end_code) return AfterClear::finished;
    if (c >= t.next_free) c = 0;
    if (o.at == o.end) return AfterClear::finished;
    *o.at++ = uint8_t(c);
    return AfterClear::pixel;
}

// The copying decoder's fast loop stores past its strings' ends (whole 32-byte
// chunks; the next string covers those bytes again). So that the bytes past
// the last decoded pixel are left as they were, the destination's bytes are
// saved before the loop reaches them, block k of the destination in
// ws.saved[k % 2], and put back at the end.
//
// The invariant that makes two blocks enough: every byte spoilt past the
// output lies in [held_from, saved_end), the bytes of the (at most) two
// blocks saved last. The fast loop's strings end before saved_end -
// OVERSHOOT, so it spoils nothing from saved_end on. A save starts at the
// output's own block at the earliest and reaches FAST_ROOM <= SAVE_BLOCK
// past the output, so the last block saved is the output's block or the
// next one, and held_from, which stays one block behind it, is at or before
// the output. The output only moves forward (the careful copy stores
// exactly its strings), so the bytes past its final place are still held
// when they are put back.
class SavedBytes {
public:
    SavedBytes(Workspace& ws, uint8_t* begin, size_t size)
        : ws_(ws),
          begin_(begin),
          size_(size),
          held_from_(begin),
          saved_end_(begin),
          spoilt_end_(begin) {}

    // How far the fast loop's strings may end: saves the blocks they may
    // reach, to FAST_ROOM past the output (or the destination's end).
    uint8_t* room_for_strings(uint8_t* out) {
        uint8_t* const end = begin_ + size_;
        uint8_t* const want = size_t(end - out) > FAST_ROOM ? out + FAST_ROOM : end;
        if (saved_end_ < want) {
            // Blocks wholly behind the output are never put back: skipped.
            uint8_t* const floor = begin_ + size_t(out - begin_) / SAVE_BLOCK * SAVE_BLOCK;
            if (saved_end_ < floor) held_from_ = saved_end_ = floor;
            while (saved_end_ < want) {
                const size_t at = size_t(saved_end_ - begin_);
                const size_t n = std::min(SAVE_BLOCK, size_ - at);
                uint8_t* const to = ws_.saved[(at / SAVE_BLOCK) & 1];
                if (n == SAVE_BLOCK)
                    std::memcpy(to, saved_end_, SAVE_BLOCK);
                else
                    std::memcpy(to, saved_end_, n);
                if (saved_end_ - held_from_ >= std::ptrdiff_t(SAVE_BLOCK))
                    held_from_ = saved_end_ - SAVE_BLOCK;
                saved_end_ += n;
            }
            // Start fetching the block after them, so that its save finds it
            // in the cache.
            const size_t ahead = std::min(SAVE_BLOCK, size_t(end - saved_end_));
            for (size_t i = 0; i < ahead; i += 64) __builtin_prefetch(saved_end_ + i);
        }
        return saved_end_ - OVERSHOOT;
    }

    // The fast loop stopped with its output at `out`.
    void spoilt_to(uint8_t* out) {
        if (out + OVERSHOOT > spoilt_end_) spoilt_end_ = out + OVERSHOOT;
    }

    // Puts back the bytes spoilt past the output's final position.
    void restore(uint8_t* out) {
        if (out >= spoilt_end_) return;
        assert(out >= held_from_ && spoilt_end_ <= saved_end_);
        for (uint8_t* q = out; q < spoilt_end_; ++q) {
            const size_t at = size_t(q - begin_);
            *q = ws_.saved[(at / SAVE_BLOCK) & 1][at % SAVE_BLOCK];
        }
        spoilt_end_ = out;
    }

private:
    Workspace& ws_;
    uint8_t* const begin_;
    const size_t size_;
    uint8_t* held_from_;    // the saved bytes still held start here ...
    uint8_t* saved_end_;    // ... and end here
    uint8_t* spoilt_end_;   // the fast loop wrote up to here
};

// The copying decoder. Every string a well-formed stream decodes has been
// written before: the table entry made after code c is the previous string
// followed by the first pixel of c's string, and those lie side by side in
// the output. So while every code is at most next_free, a string is copied
// from where it was written (ws.strings) instead of being walked through the
// prefix chain: by the fast loop where there is room for its stores past a
// string's end, by the careful copy elsewhere (the clear and end codes, codes
// of a full table, the destination's last bytes).
//
// It takes a stream from its first code, which must be a clear code (the
// first entry of a stream that begins otherwise has a prefix, 0, that was
// never written), and stops with `needs_walk` where it cannot go on: a code
// above next_free (a corrupt stream, which may reach stale entries), or a
// first code that is not a clear code. The destination's bytes past the
// output are as they were when it returns.
Outcome copy_decode(Workspace& ws, CodeStream& s, CodeTable& t, Output& o) {
    uint64_t* const strings = ws.strings;
    const uint8_t* const base = ws.single_pixels;
    for (uint32_t i = 0; i < t.clear_code; ++i) {
        ws.single_pixels[i] = uint8_t(i);
        strings[i] = string_word(base, base + i, 1);
    }
    strings[t.clear_code] = LENGTH_SENTINEL;
    strings[t.end_code] = LENGTH_SENTINEL;

    SavedBytes saved(ws, o.begin, size_t(o.end - o.begin));
    bool copying = false;   // a clear code came first
    uint64_t last = 0;      // the previous string in the output (a table word)
    Outcome outcome;
    for (;;) {
        s.top_up();
        // The fast loop: with the table not full, with room for a string's
        // overshoot, and with whole codes left in the data.
        if (copying && t.next_free < t.code_limit && size_t(o.end - o.at) > 2 * OVERSHOOT &&
            s.pos + 12 <= s.total_bits()) {
            // A string may end no further than this: its copy's overshoot
            // stays below the saved bytes' end (never past the destination).
            FastLoop f{s.bits(), saved.room_for_strings(o.at), s.pos, o.at, t.next_free, last};
            const uint64_t total_bits = s.total_bits();
            for (;;) {
                // Codes of one size, as far as the table or the data goes.
                const uint64_t whole_codes = (total_bits - f.pos) / unsigned(t.code_size);
                const uint32_t stop =
                    uint32_t(std::min<uint64_t>(t.code_limit, f.nf + whole_codes));
                if (!fast_codes(t.code_size, ws, f, stop)) break;
                if (f.nf != t.code_limit || t.code_size == 12) break;   // data ends, or table full
                t.code_limit <<= 1;
                ++t.code_size;
            }
            s.pos = f.pos;
            t.next_free = f.nf;
            last = f.last;
            o.at = f.o;
            saved.spoilt_to(o.at);
        }

        uint32_t c;
        if (!s.read_code(t.code_size, c)) {
            outcome = Outcome::data_ends;
            break;
        }
        if (c == t.end_code) {
            outcome = Outcome::finished;
            break;
        }
        if (c == t.clear_code) {
            const AfterClear a = after_clear(s, t, o, c);
            if (a != AfterClear::pixel) {
                outcome = a == AfterClear::finished ? Outcome::finished : Outcome::data_ends;
                break;
            }
            copying = true;
            last = string_word(base, o.at - 1, 1);
            continue;
        }
        if (!copying || c > t.next_free) {
            outcome = Outcome::needs_walk;
            break;
        }

        // The careful copy. The string: one written before, or (c names the
        // entry being made) the previous string followed by its own first
        // pixel.
        const bool repeat = c == t.next_free;
        const uint64_t word = repeat ? last + 1 : strings[c];
        const uint8_t* const from = string_start(base, word);
        const uint32_t length = string_length(word);
        const uint8_t head = from[0];
        if (t.next_free < t.code_limit) {
            strings[t.next_free] = last + 1;
            ++t.next_free;
        }
        t.widen();

        // The pixels that come from the earlier output: all of them, or all
        // but the last for a repeat (whose last pixel is its first). They lie
        // wholly before the output position.
        const uint32_t copied = repeat ? length - 1 : length;
        const size_t room = size_t(o.end - o.at);
        if (length >= room) {
            // Destination full: the rest of the picture is cut.
            std::memcpy(o.at, from, std::min<size_t>(copied, room));
            if (copied < room) o.at[copied] = head;
            o.at += room;
            outcome = Outcome::finished;
            break;
        }
        copy_exact(o.at, from, copied);   // copied is never 0
        if (repeat) o.at[copied] = head;
        last = string_word(base, o.at, length);
        o.at += length;
    }
    saved.restore(o.at);
    return outcome;
}

// The walking decoder: every string walked through its prefix chain, as the
// format describes it; it takes any stream, corrupt ones included, from its
// first code.
Outcome walk_decode(Workspace& ws, CodeStream& s, CodeTable& t, Output& o) {
    ws.clear_walk_tables();
    ws.walked = true;
    uint8_t* const stack = ws.stack;
    uint8_t* const suffix = ws.suffix;
    uint16_t* const prefix = ws.prefix;
    uint32_t old_code = 0;     // the previous code
    uint32_t first_char = 0;   // the first pixel of the last string put into the table
    for (;;) {
        uint32_t c;
        if (!s.read_code(t.code_size, c)) return Outcome::data_ends;
        if (c == t.end_code) return Outcome::finished;
        if (c == t.clear_code) {
            const AfterClear a = after_clear(s, t, o, c);
            if (a != AfterClear::pixel)
                return a == AfterClear::finished ? Outcome::finished : Outcome::data_ends;
            old_code = c;
            first_char = c;
            continue;
        }

        uint32_t code = c;
        int sp = 0;
        if (code >= t.next_free) {
            stack[sp++] = uint8_t(first_char);
            code = old_code;
        }
        while (code >= t.first_free) {
            if (sp >= TABLE_ENTRIES - 1)
                return Outcome::data_ends;   // corrupt: chain longer than the stack
            stack[sp++] = suffix[code];
            code = prefix[code];
        }
        stack[sp++] = uint8_t(code);

        if (t.next_free < t.code_limit) {
            suffix[t.next_free] = uint8_t(code);
            first_char = code;
            prefix[t.next_free] = uint16_t(old_code);
            ++t.next_free;
            old_code = c;
        }
        t.widen();

        const size_t room = size_t(o.end - o.at);
        if (size_t(sp) >= room) {
            for (size_t i = 0; i < room; ++i) *o.at++ = stack[--sp];
            return Outcome::finished;   // destination full: the rest of the picture is cut
        }
        while (sp > 0) *o.at++ = stack[--sp];
    }
}

}   // namespace

GifInput::Piece GifMemoryInput::next(size_t most) {
    const size_t n = std::min(most, size_ - at_);
    const Piece p{data_ + at_, n};
    at_ += n;
    return p;
}

bool GifMemoryInput::rewind_to_data() {
    if (size_ < GIF_HEADER_BYTES) return false;
    at_ = GIF_HEADER_BYTES;
    return true;
}

GifFileInput::GifFileInput(DataFile& file, uint64_t cap)
    : file_(file), buffer_(new uint8_t[GIF_FILE_PIECE]), cap_(cap) {}

GifFileInput::~GifFileInput() { delete[] buffer_; }

GifInput::Piece GifFileInput::next(size_t most) {
    if (offset_ >= cap_) return {buffer_, 0};   // a file that never ends stops here
    const size_t n = size_t(std::min<uint64_t>({most, GIF_FILE_PIECE, cap_ - offset_}));
    const size_t got = file_.read(buffer_, n);
    offset_ += got;
    return {buffer_, got};
}

bool GifFileInput::rewind_to_data() {
    if (!file_.seek(GIF_HEADER_BYTES)) return false;
    offset_ = GIF_HEADER_BYTES;
    return true;
}

int decode_gif(GifInput& input, uint8_t* destination, size_t destination_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word, size_t* decoded) {
    if (decoded) *decoded = 0;
    // The header where the input holds it whole (read before the input is
    // asked for more), else gathered from its pieces.
    uint8_t gathered[GIF_HEADER_BYTES];
    const GifInput::Piece first = input.next(GIF_HEADER_BYTES);
    const uint8_t* header = first.bytes;
    size_t got = first.size;
    if (got > 0 && got < GIF_HEADER_BYTES) {
        std::memcpy(gathered, first.bytes, got);
        header = gathered;
        while (got < GIF_HEADER_BYTES) {
            const GifInput::Piece p = input.next(GIF_HEADER_BYTES - got);
            if (p.size == 0) break;
            std::memcpy(gathered + got, p.bytes, p.size);
            got += p.size;
        }
    }
    if (got < 6 || std::memcmp(header, "GIF", 3) != 0) return 0;
    if (got < GIF_HEADER_BYTES) return 0;   // ends inside the header: nothing is taken

    const uint8_t* colours = header + 13;
    for (int i = 0; i < 768; ++i) palette_sink[i] = uint8_t(colours[i] >> 2);

    *width_word = int32_t(header[786] | (header[787] << 8));
    *height_word = int32_t(header[788] | (header[789] << 8));

    const int minimum = header[791];
    if (minimum < 2 || minimum > 9) return 0;

    if (!workspace) workspace = std::make_unique<Workspace>();
    Workspace& ws = *workspace;
    CodeStream stream(input, ws.stream);
    stream.refill();
    CodeTable table(minimum);
    Output out{destination, destination + destination_size, destination};

    // A destination too far from the workspace for a table word to reach
    // (not seen on today's machines) is decoded by the walk alone.
    constexpr int64_t REACH = int64_t(1) << 46;
    const intptr_t base = intptr_t(ws.single_pixels);
    const bool can_copy = int64_t(intptr_t(out.begin)) - int64_t(base) > -REACH &&
                          int64_t(intptr_t(out.end)) - int64_t(base) < REACH;
    Outcome outcome = can_copy ? copy_decode(ws, stream, table, out) : Outcome::needs_walk;
    if (outcome == Outcome::needs_walk) {
        // The walk needs the prefix and suffix of every entry made before,
        // which copying does not keep: it starts again from the first code,
        // walking every string (the same pixels, and the tables it needs).
        if (stream.restart()) {
            table.clear();
            out.at = out.begin;
            outcome = walk_decode(ws, stream, table, out);
        } else {
            outcome = Outcome::data_ends;
        }
    }
    if (decoded) *decoded = size_t(out.at - out.begin);
    return outcome == Outcome::finished ? 1 : 0;
}

int decode_gif(const uint8_t* data, size_t size, uint8_t* destination, size_t destination_size,
               uint8_t* palette_sink, int32_t* width_word, int32_t* height_word, size_t* decoded) {
    GifMemoryInput input(data, size);
    return decode_gif(input, destination, destination_size, palette_sink, width_word, height_word,
                      decoded);
}

void reset_gif_decoder() { workspace.reset(); }

int load_gif(const char* name, uint8_t* destination, size_t destination_size, uint8_t* palette_sink,
             int32_t* width_word, int32_t* height_word) {
    // A picture into one of the frame's buffers changes what it holds.
    if (destination == background)
        background_written();
    else if (back_buffer && destination >= back_buffer && destination < back_buffer + BUFFER_BYTES)
        back_buffer_written(size_t(destination - back_buffer), destination_size);
    else
        sprite_pictures_changed();   // a sprite's picture, or what one may be
    DataFile file;
    if (!dos_open_file(name, file)) return 0;
    try {
        GifFileInput input(file);
        return decode_gif(input, destination, destination_size, palette_sink, width_word,
                          height_word);
    } catch (const std::bad_alloc&) {
        return 0;   // no memory for the decode buffers: the picture is not read
    }
}
