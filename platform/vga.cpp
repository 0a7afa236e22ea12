// SPDX-License-Identifier: MIT
// The emulated VESA card: 1 MB of display memory seen through a 64 KB window,
// the VGA colour registers (DAC) and the display mode.
//
// The show thread writes display memory and colour registers in bursts (a
// presentation, a palette upload). A burst holds the display lock from its
// first write until the show thread next calls any other service, so a host
// thread that takes a snapshot under the same lock always sees whole frames.
#include "platform/vga.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

#include "platform/service.h"

namespace {
uint8_t vram[VRAM_BYTES];
// Display memory up to here may have been written since it was last cleared;
// past it, it is still zero. A clear stops there, and leaves the pages the
// show never used untouched (and so out of the program's memory).
size_t vram_used = 0;
uint8_t dac[DAC_BYTES];
uint16_t window_position;
uint8_t dac_write_index;
uint8_t dac_component;
std::atomic<int> mode{3};
// Display memory or colour registers written since the host last looked
// (vga_take_dirty or vga_snapshot_if_changed: a host uses one of the two).
std::atomic<bool> written{true};

// The 4 KB blocks written since vga_take_written_blocks.
uint64_t written_blocks[VGA_BLOCK_WORDS];

void mark_blocks(size_t at, size_t bytes) {
    if (bytes == 0) return;
    for (size_t b = at / VGA_BLOCK_BYTES; b <= (at + bytes - 1) / VGA_BLOCK_BYTES; ++b)
        written_blocks[b / 64] |= uint64_t(1) << (b % 64);
}

// For each block, the source of the last bank move that left the block equal
// to it, or null once anything else may have written the block since.
constexpr size_t VRAM_BLOCKS = VRAM_BYTES / VGA_BLOCK_BYTES;
const uint8_t* moved_from[VRAM_BLOCKS];

void forget_sources(size_t at, size_t bytes) {
    if (bytes == 0) return;
    std::fill(moved_from + at / VGA_BLOCK_BYTES,
              moved_from + (at + bytes - 1) / VGA_BLOCK_BYTES + 1, nullptr);
}

std::mutex display_lock;
thread_local bool burst_open = false;

void clear_vram() {
    mark_blocks(0, vram_used);
    forget_sources(0, vram_used);
    std::memset(vram, 0, vram_used);
    vram_used = 0;
}

void begin_burst() {
    if (!burst_open) {
        display_lock.lock();
        burst_open = true;
    }
    written.store(true, std::memory_order_relaxed);
}
}   // namespace

void vga_end_burst() {
    if (burst_open) {
        burst_open = false;
        display_lock.unlock();
    }
}

void vesa_set_mode(uint16_t m) {
    begin_burst();
    if (m == 0x101) clear_vram();
    mode.store(m);
    window_position = 0;
    if (Machine* host = service_machine()) host->on_mode_set(m);
}

void vga_set_mode(uint8_t m) {
    begin_burst();
    mode.store(m);
    if (Machine* host = service_machine()) host->on_mode_set(m);
}

void vesa_set_window(uint16_t position) {
    begin_burst();
    // A position past the end of display memory is refused by the BIOS; the
    // window stays where it was.
    if (size_t(position) * VGA_WINDOW_BYTES < VRAM_BYTES) window_position = position;
}

uint8_t* vga_window() {
    begin_burst();
    const size_t at = size_t(window_position) * VGA_WINDOW_BYTES;
    vram_used = std::max(vram_used, at + VGA_WINDOW_BYTES);
    mark_blocks(at, VGA_WINDOW_BYTES);   // written through a pointer: any of it
    forget_sources(at, VGA_WINDOW_BYTES);
    return vram + at;
}

namespace {
// The bank move: block by block, so that a block the move leaves as it was is
// neither written nor marked. `may_differ` as for vga_window_copy_since.
void window_move(const uint8_t* src, size_t bytes, uint32_t may_differ) {
    begin_burst();
    bytes = std::min(bytes, VGA_WINDOW_BYTES);
    const size_t at = size_t(window_position) * VGA_WINDOW_BYTES;
    vram_used = std::max(vram_used, at + VGA_WINDOW_BYTES);
    for (size_t done = 0, i = 0; done < bytes; done += VGA_BLOCK_BYTES, ++i) {
        const size_t n = std::min(VGA_BLOCK_BYTES, bytes - done);
        const size_t b = (at + done) / VGA_BLOCK_BYTES;
        const uint8_t* from = src + done;
        if (!(may_differ >> i & 1) && moved_from[b] == from) continue;
        // Only a whole block is known to hold its source's bytes alone.
        moved_from[b] = n == VGA_BLOCK_BYTES ? from : nullptr;
        uint8_t* to = vram + at + done;
        if (std::memcmp(to, from, n) == 0) continue;
        std::memcpy(to, from, n);
        mark_blocks(at + done, n);
    }
}
}   // namespace

void vga_window_copy(const uint8_t* src, size_t bytes) { window_move(src, bytes, ~uint32_t(0)); }

void vga_window_copy_since(const uint8_t* src, size_t bytes, uint16_t may_differ) {
    window_move(src, bytes, may_differ);
}

void outp(uint16_t port, uint8_t value) {
    if (port == 0x3C8) {
        begin_burst();
        dac_write_index = value;
        dac_component = 0;
    } else if (port == 0x3C9) {
        begin_burst();
        dac[size_t(dac_write_index) * 3 + dac_component] = value & 0x3F;
        if (++dac_component == 3) {
            dac_component = 0;
            ++dac_write_index;
        }
    }
}

int vga_current_mode() { return mode.load(); }

namespace {
// What the display shows now; the caller holds the display lock.
void copy_display(DisplaySnapshot& out) {
    std::memcpy(out.vram, vram, sizeof out.vram);
    std::memcpy(out.dac, dac, sizeof out.dac);
    out.mode = uint16_t(mode.load());
}
}   // namespace

void vga_snapshot(DisplaySnapshot& out) {
    if (burst_open) {
        // Taken on the show thread itself (the single-threaded host).
        vga_end_burst();
    }
    std::lock_guard<std::mutex> g(display_lock);
    copy_display(out);
}

bool vga_snapshot_changes(DisplaySnapshot& out, const DisplaySnapshot& last,
                          const DisplayChange& out_behind, DisplayChange& changed) {
    if (burst_open) vga_end_burst();
    std::lock_guard<std::mutex> g(display_lock);
    // Writes happen only under the lock, so a flag still clear means nothing
    // was written since the last call, whose picture `last` is.
    if (!written.exchange(false, std::memory_order_relaxed)) return false;
    // Display memory can differ from `last` only in the blocks written since
    // the previous call (the bank copies mark only those they change): only
    // they are compared.
    uint64_t marked[VGA_BLOCK_WORDS];
    vga_take_written_blocks(marked);
    DisplayChange c;
    c.registers = last.mode != uint16_t(mode.load()) || std::memcmp(last.dac, dac, sizeof dac) != 0;
    bool any = c.registers;
    constexpr size_t BLOCKS = (sizeof out.vram + VGA_BLOCK_BYTES - 1) / VGA_BLOCK_BYTES;
    auto bytes = [&](size_t b) {
        return std::min(VGA_BLOCK_BYTES, sizeof out.vram - b * VGA_BLOCK_BYTES);
    };
    for (size_t b = 0; b < BLOCKS; ++b) {
        const size_t at = b * VGA_BLOCK_BYTES;
        if ((marked[b / 64] >> (b % 64) & 1) &&
            std::memcmp(last.vram + at, vram + at, bytes(b)) != 0) {
            c.blocks[b / 64] |= uint64_t(1) << (b % 64);
            any = true;
        }
    }
    if (!any) return false;
    for (size_t b = 0; b < BLOCKS; ++b)
        if (c.block(b) || out_behind.block(b))
            std::memcpy(out.vram + b * VGA_BLOCK_BYTES, vram + b * VGA_BLOCK_BYTES, bytes(b));
    std::memcpy(out.dac, dac, sizeof out.dac);
    out.mode = uint16_t(mode.load());
    changed = c;
    return true;
}

bool vga_snapshot_if_changed(DisplaySnapshot& out, const DisplaySnapshot& last) {
    DisplayChange changed;
    return vga_snapshot_changes(out, last, DisplayChange::everything(), changed);
}

void vga_reset() {
    std::lock_guard<std::mutex> g(display_lock);
    clear_vram();
    std::fill(std::begin(moved_from), std::end(moved_from), nullptr);
    std::memset(written_blocks, 0xFF, sizeof written_blocks);
    std::memset(dac, 0, sizeof dac);
    window_position = 0;
    dac_write_index = 0;
    dac_component = 0;
    mode.store(3);
    written.store(true);
}

void vga_take_written_blocks(uint64_t out[VGA_BLOCK_WORDS]) {
    std::memcpy(out, written_blocks, sizeof written_blocks);
    std::memset(written_blocks, 0, sizeof written_blocks);
}

bool vga_take_dirty() { return written.exchange(false, std::memory_order_relaxed); }

const uint8_t* vga_vram() { return vram; }
const uint8_t* vga_dac() { return dac; }
