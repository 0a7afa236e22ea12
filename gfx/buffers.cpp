// SPDX-License-Identifier: MIT
// Frame buffers, palette, sprite storage and display output.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "platform/dos.h"
#include "platform/observe.h"
#include "platform/vga.h"

SpriteSlot* sprite_table[SPRITE_TABLE_SIZE];
uint8_t* back_buffer;
uint8_t* background;
uint8_t* gif_scratch;
uint8_t* palette;
int32_t gif_width;
int32_t gif_height;

namespace {
constexpr size_t BLOCK = VGA_BLOCK_BYTES;
constexpr size_t FRAME_BLOCKS = (BUFFER_BYTES + BLOCK - 1) / BLOCK;
constexpr size_t SCREEN_BLOCKS = SCREEN_BYTES / BLOCK;
constexpr size_t BANK_BLOCKS = 65536 / BLOCK;
static_assert(SCREEN_BLOCKS * BLOCK == SCREEN_BYTES && BANK_BLOCKS * BLOCK == 65536);
static_assert(64 % BANK_BLOCKS == 0 && FRAME_BLOCKS <= 128);

// A set of back_buffer's blocks.
struct Blocks {
    uint64_t w[2];
    bool has(size_t b) const { return w[b / 64] >> (b % 64) & 1; }
    void add(size_t b) { w[b / 64] |= uint64_t(1) << (b % 64); }
    void add(size_t at, size_t bytes) {
        for (size_t b = at / BLOCK; b <= (at + bytes - 1) / BLOCK; ++b) add(b);
    }
    // Bit i for block first + i, first a multiple of BANK_BLOCKS.
    uint16_t bank(size_t first) const { return uint16_t(w[first / 64] >> (first % 64)); }
};
constexpr Blocks ALL = {{~uint64_t(0), ~uint64_t(0)}};
constexpr Blocks NONE = {{0, 0}};

// Of each row of the picture, the columns from `lo` up to `hi` (none when
// `lo` is not below `hi`).
struct Span {
    uint16_t lo, hi;
};
constexpr Span EMPTY = {uint16_t(SCREEN_W), 0};
constexpr Span WHOLE = {0, uint16_t(SCREEN_W)};

// One sprite drawn: its rows as sprite_drawn takes them, and the pictures
// they came from (pictures_changed's count then). The same draw onto the same
// bytes leaves the same bytes.
struct Draw {
    const uint8_t* pixels;
    size_t stride, at, bytes, rows;
    uint64_t pictures;
    size_t first_block, last_block;
    bool operator==(const Draw&) const = default;
};

// The frames composed from the background and sprites alone: what the next
// presentation shows, and what the last one showed.
struct Composition {
    bool whole = false;        // nothing but the background copy and the draws below
    uint64_t background = 0;   // background_written's count at the copy
    std::vector<Draw> draws;   // since the copy, in order
};

struct FrameMarks {
    Blocks unshown = ALL;   // written since the last presentation
    // What of each row may differ from background.
    Span off_background[SCREEN_H];
    // back_buffer composed by copy_background since the last presentation:
    // only such a frame's marks are trusted to be whole.
    bool composed = false;
    Composition now, shown;
    uint64_t backgrounds = 0;   // times background was written
    // The buffers the marks speak of.
    const uint8_t* back = nullptr;
    const uint8_t* source = nullptr;
    FrameMarks() { std::fill(std::begin(off_background), std::end(off_background), WHOLE); }
};
FrameMarks marks;
bool marks_used = true;
uint64_t pictures_changed = 0;   // never reset: a count only ever compared

// Whether block b is drawn on by the same draws, in the same order, in the
// frame about to be shown as in the one shown last.
bool same_draws(size_t b) {
    const std::vector<Draw>& x = marks.now.draws;
    const std::vector<Draw>& y = marks.shown.draws;
    auto in = [b](const Draw& d) { return d.first_block <= b && b <= d.last_block; };
    size_t i = 0, j = 0;
    for (;;) {
        while (i < x.size() && !in(x[i])) ++i;
        while (j < y.size() && !in(y[j])) ++j;
        if (i == x.size() || j == y.size()) return i == x.size() && j == y.size();
        if (!(x[i] == y[j])) return false;
        ++i;
        ++j;
    }
}

// Whether the marks still speak of the buffers there are now; when not,
// every block is taken as written.
bool same_buffers() {
    if (marks.back == back_buffer && marks.source == background) return true;
    frame_marks_reset();
    marks.back = back_buffer;
    marks.source = background;
    return false;
}

// Bytes `at` up to `end` of back_buffer written.
void mark_range(size_t at, size_t end) {
    end = std::min(end, BUFFER_BYTES);
    if (at >= end) return;
    marks.unshown.add(at, end - at);
    const size_t first = at / SCREEN_W, last = (end - 1) / SCREEN_W;
    for (size_t r = first; r <= last && r < size_t(SCREEN_H); ++r) {
        Span& s = marks.off_background[r];
        s.lo = std::min(s.lo, uint16_t(r == first ? at % SCREEN_W : 0));
        s.hi = std::max(s.hi, uint16_t(r == last ? (end - 1) % SCREEN_W + 1 : SCREEN_W));
    }
}

// `rows` rows of `bytes` bytes from `at` written, each SCREEN_W after the last.
void mark_rows(size_t at, size_t bytes, size_t rows) {
    if (bytes == 0 || rows == 0 || at >= BUFFER_BYTES) return;
    const size_t first = at / SCREEN_W, lo = at % SCREEN_W;
    if (lo + bytes > size_t(SCREEN_W) || first + rows > size_t(SCREEN_H)) {
        // Rows that run on into the next, or past the picture.
        for (size_t r = 0; r < rows && at < BUFFER_BYTES; ++r, at += SCREEN_W)
            mark_range(at, at + bytes);
        return;
    }
    // A rectangle inside the picture: its blocks are those from its first
    // byte to its last (a block holds more than six whole rows).
    marks.unshown.add(at, (rows - 1) * SCREEN_W + bytes);
    for (size_t r = first; r < first + rows; ++r) {
        Span& s = marks.off_background[r];
        s.lo = std::min(s.lo, uint16_t(lo));
        s.hi = std::max(s.hi, uint16_t(lo + bytes));
    }
}
}   // namespace

void back_buffer_written(size_t at, size_t bytes, size_t rows) {
    mark_rows(at, bytes, rows);
    marks.now.whole = false;
}

void sprite_drawn(const uint8_t* pixels, size_t stride, size_t at, size_t bytes, size_t rows) {
    if (bytes == 0 || rows == 0) return;
    mark_rows(at, bytes, rows);
    if (!marks.now.whole) return;
    const size_t end = at + (rows - 1) * SCREEN_W + bytes;
    marks.now.draws.push_back(
        {pixels, stride, at, bytes, rows, pictures_changed, at / BLOCK, (end - 1) / BLOCK});
}

void sprite_pictures_changed() { ++pictures_changed; }

void background_written() {
    std::fill(std::begin(marks.off_background), std::end(marks.off_background), WHOLE);
    ++marks.backgrounds;
}

void frame_marks_reset() { marks = FrameMarks{}; }

bool frame_marks_used(bool allowed) {
    marks_used = allowed;
    return marks_used;
}

void present_frame() {
    const bool known = same_buffers() && marks_used && marks.composed;
    // A block the same draws cover as in the frame shown last, over the same
    // background, holds the same bytes: it is not looked at again.
    if (known && marks.now.whole && marks.shown.whole &&
        marks.now.background == marks.shown.background)
        for (size_t b = 0; b < SCREEN_BLOCKS; ++b)
            if (marks.unshown.has(b) && same_draws(b))
                marks.unshown.w[b / 64] &= ~(uint64_t(1) << (b % 64));
    for (uint16_t bank = 0; bank < 5; ++bank) {
        vesa_set_window(bank);
        const size_t words = bank < 4 ? 16384 : 11264;
        const uint8_t* src = back_buffer + size_t(bank) * 65536;
        if (known)
            vga_window_copy_since(src, words * 4, marks.unshown.bank(bank * BANK_BLOCKS));
        else
            vga_window_copy(src, words * 4);
    }
    marks.unshown = NONE;
    marks.composed = false;
    // What is shown now; the draws go on gathering until the next copy.
    marks.shown.whole = marks.now.whole && marks_used;
    marks.shown.background = marks.now.background;
    marks.shown.draws = marks.now.draws;
    observe_present();
}

void wait_frame() {
    for (;;) {
        const uint32_t ticket = dos_timer_ticks();
        if (frame_flag.load() == uint32_t(ON)) break;
        dos_idle_until_tick(ticket);
    }
    frame_flag.store(uint32_t(OFF));
}

void upload_palette() {
    outp(0x3C8, 0);
    for (int i = 0; i < 768; ++i) outp(0x3C9, palette[i]);
}

void load_background(const char* name) {
    gif_width = 640;
    gif_height = 480;
    load_gif(name, background, BUFFER_BYTES, palette, &gif_width, &gif_height);
}

void copy_background() {
    if (!same_buffers() || !marks_used) {
        std::memcpy(back_buffer, background, SCREEN_BYTES);
        marks.unshown = ALL;
        std::fill(std::begin(marks.off_background), std::end(marks.off_background), EMPTY);
    } else {
        // Only what was drawn on since, or all of it after a new background.
        for (size_t r = 0; r < size_t(SCREEN_H); ++r) {
            Span& s = marks.off_background[r];
            if (s.lo >= s.hi) continue;
            const size_t at = r * SCREEN_W + s.lo, n = size_t(s.hi - s.lo);
            std::memcpy(back_buffer + at, background + at, n);
            marks.unshown.add(at, n);
            s = EMPTY;
        }
    }
    marks.composed = true;
    marks.now.whole = true;
    marks.now.background = marks.backgrounds;
    marks.now.draws.clear();
}

const char SIGN_OFF_TEXT[] = "\nFin de la d\x82mo. Merci d'avoir regard\x82, et \x85 bient\x93t!\n";

void close_demo() {
    for (int i = 0; i < SPRITE_TABLE_SIZE; ++i) {
        SpriteSlot* slot = sprite_table[i];
        if (slot) {
            std::free(slot->pixels);
            std::free(slot);
            sprite_table[i] = nullptr;
        } else {
            // The show lists every empty table entry as it goes (a debugging
            // aid of its own, left in): " 100" to " 256" after a normal run.
            dos_printf(" %d", i);
        }
    }
    std::free(palette);
    std::free(background);
    std::free(gif_scratch);
    std::free(back_buffer);
    palette = background = gif_scratch = back_buffer = nullptr;
    vga_set_mode(3);
    dos_printf("%s", SIGN_OFF_TEXT);
}
