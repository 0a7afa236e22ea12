// SPDX-License-Identifier: MIT
// The pictures the player's window gets: each one with where it differs from
// the picture the window had before, so that the window draws only that,
// also when pictures it never took came between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/common/argb.h"
#include "host/common/sharp_scale.h"
#include "host/realtime/realtime_machine.h"
#include "platform/host.h"

namespace {

std::string blocks_of(const DisplayChange& c) {
    if (c.registers) return "registers";
    std::string s;
    for (size_t b = 0; b < 640 * 480 / VGA_BLOCK_BYTES; ++b)
        if (c.block(b)) s += (s.empty() ? "" : " ") + std::to_string(b);
    return s.empty() ? "none" : s;
}

// Retraces fired as the show's thread fires them, after the display was
// written as the show writes it (the five bank copies of a frame), and taken
// as the window takes them: the window keeps its own copy of the picture, and
// brings it up to date only in the blocks each picture names.
TEST(PictureChanges, TheWindowRedrawsOnlyWhatChangedSinceItsLastPicture) {
    struct Step {
        const char* what;
        std::vector<int> blocks;   // one byte of each written anew
        bool palette;              // a colour register written anew
        bool take;                 // the window takes the retraces after it
        const char* got;           // what the window got
    };
    const Step STEPS[] = {
        {"first picture", {}, false, true, "registers"},
        {"one block", {3}, false, true, "3"},
        {"first and last", {0, 74}, false, true, "0 74"},
        {"not taken", {10}, false, false, ""},
        {"not taken either", {40, 41}, false, false, ""},
        {"after two left", {11}, false, true, "10 11 40 41"},
        {"written back", {20, 20}, false, true, "no picture"},
        {"palette", {}, true, true, "registers"},
        {"palette, not taken", {}, true, false, ""},
        {"after the palette", {5}, false, true, "registers"},
        {"nothing", {}, false, true, "no picture"},
        {"bank edges", {15, 16, 63, 64}, false, true, "15 16 63 64"},
        {"again one", {3}, false, true, "3"},
    };
    RealtimeMachine m{RealtimeOptions{}};
    install_machine(&m);
    vga_reset();
    vesa_set_mode(0x101);
    std::vector<uint8_t> screen(5 * VGA_WINDOW_BYTES, 0);
    uint8_t colour = 0;
    auto window = std::make_unique<DisplaySnapshot>();   // what the window drew
    std::memset(window.get(), 0, sizeof *window);
    std::string got, wrong;
    for (const Step& s : STEPS) {
        for (const int b : s.blocks) ++screen[size_t(b) * VGA_BLOCK_BYTES + 100];
        if (s.blocks.size() == 2 && s.blocks[0] == s.blocks[1])   // back as it was
            screen[size_t(s.blocks[0]) * VGA_BLOCK_BYTES + 100] -= 2;
        for (uint16_t bank = 0; bank < 5; ++bank) {
            vesa_set_window(bank);
            vga_window_copy(screen.data() + size_t(bank) * VGA_WINDOW_BYTES, VGA_WINDOW_BYTES);
        }
        if (s.palette) {
            outp(0x3C8, 7);
            outp(0x3C9, ++colour & 0x3F);
        }
        vga_end_burst();
        DisplaySnapshot now;
        vga_snapshot(now);
        m.fire_retraces(1, true);
        if (!s.take) continue;
        const RealtimeMachine::Taken t = m.take_retraces();
        got += std::string(s.what) + ": " + (t.picture ? blocks_of(t.change) : "no picture") + "\n";
        if (t.picture) {
            for (const RowRun& r : changed_rows(t.change))
                std::memcpy(window->vram + r.first * 640, t.picture->vram + r.first * 640,
                            size_t(r.end - r.first) * 640);
            if (t.change.registers) std::memcpy(window->dac, t.picture->dac, DAC_BYTES);
            if (std::memcmp(t.picture->vram, now.vram, sizeof now.vram) != 0 ||
                std::memcmp(t.picture->dac, now.dac, DAC_BYTES) != 0)
                wrong += std::string(s.what) + ": the picture is not the display's\n";
        }
        if (std::memcmp(window->vram, now.vram, sizeof now.vram) != 0 ||
            std::memcmp(window->dac, now.dac, DAC_BYTES) != 0)
            wrong += std::string(s.what) + ": the window's copy is not the display\n";
    }
    install_machine(nullptr);
    std::string want;
    for (const Step& s : STEPS)
        if (s.take) want += std::string(s.what) + ": " + s.got + "\n";
    EXPECT_EQ(got, want);
    EXPECT_EQ(wrong, "");
}

// The rows a change touches: a block's rows, those partly in it included;
// blocks whose rows meet give one run; the registers give all rows.
TEST(PictureChanges, RowsOfTheChangedBlocks) {
    struct Case {
        std::vector<int> blocks;
        bool registers;
        const char* rows;
    };
    const Case CASES[] = {
        {{}, false, ""},
        {{0}, false, "0-7"},            // 4096 bytes: rows 0 to 6 and part of 6
        {{1}, false, "6-13"},           // bytes 4096-8191: rows 6 to 12
        {{0, 1}, false, "0-13"},        // they meet at row 6
        {{0, 2}, false, "0-7 12-20"},   // block 2 starts in row 12
        {{74}, false, "473-480"},       // the last block ends with the picture
        {{5}, true, "0-480"},
    };
    for (const Case& c : CASES) {
        DisplayChange ch;
        for (const int b : c.blocks) ch.blocks[b / 64] |= uint64_t(1) << (b % 64);
        ch.registers = c.registers;
        std::string rows;
        for (const RowRun& r : changed_rows(ch))
            rows +=
                (rows.empty() ? "" : " ") + std::to_string(r.first) + "-" + std::to_string(r.end);
        EXPECT_EQ(rows, c.rows) << c.blocks.size() << " blocks";
    }
}

struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<uint32_t[], Free>;

// Some rows alone, at each scale and each way of converting: those rows as
// the whole picture's conversion has them, and nothing else written.
TEST(PictureChanges, RowsConvertedAloneAreThoseOfTheWholePicture) {
    auto s = std::make_unique<DisplaySnapshot>();
    for (size_t i = 0; i < sizeof s->vram; ++i) s->vram[i] = uint8_t((i * 13 + i / 640 * 5) % 256);
    for (int i = 0; i < 768; ++i) s->dac[i] = uint8_t((i * 11) % 64);
    s->mode = 0x101;
    std::string wrong;
    for (const bool vector : {false, true}) {
        if (argb_vector_lookups(vector) != vector) continue;
        for (const int scale : {1, 2, 3})
            for (const bool shared : {false, true}) {
                const size_t pitch = size_t(640 * scale) * 4, rows = size_t(480 * scale);
                // Aligned as a window's image is, so that shared rows are streamed.
                const size_t words = pitch / 4 * rows;
                const Pixels whole(static_cast<uint32_t*>(std::aligned_alloc(64, words * 4)));
                const Pixels part(static_cast<uint32_t*>(std::aligned_alloc(64, words * 4)));
                std::fill(part.get(), part.get() + words, 0x12345678u);
                snapshot_to_argb_scaled(*s, scale, whole.get(), pitch);
                constexpr int FIRST = 6, END = 13;
                uint32_t* at = part.get() + pitch / 4 * size_t(FIRST * scale);
                snapshot_rows_to_argb(*s, scale, FIRST, END, at, pitch, shared);
                for (size_t y = 0; y < rows; ++y) {
                    const bool in = y >= size_t(FIRST * scale) && y < size_t(END * scale);
                    const uint32_t* w = whole.get() + pitch / 4 * y;
                    const uint32_t* p = part.get() + pitch / 4 * y;
                    bool same = true, untouched = true;
                    for (size_t x = 0; x < pitch / 4; ++x) {
                        same = same && p[x] == w[x];
                        untouched = untouched && p[x] == 0x12345678;
                    }
                    if (in ? !same : !untouched)
                        wrong += "x" + std::to_string(scale) + (vector ? " vector" : "") +
                                 (shared ? " shared" : "") + " row " + std::to_string(y) + "\n";
                }
            }
    }
    argb_vector_lookups(true);
    EXPECT_EQ(wrong, "");
}

// A sharp scaling brought up to date in the output rows that changed source
// rows go into: the same as the new picture scaled whole, at sizes that
// blend rows and at one that does not.
TEST(PictureChanges, SharpScalingOfTheChangedRowsIsTheWholeScaling) {
    struct Case {
        int w, h, first, end;
    };
    const Case CASES[] = {
        {800, 600, 0, 7},       {800, 600, 6, 13}, {800, 600, 473, 480},
        {1440, 1080, 100, 107}, {1000, 750, 1, 2}, {1280, 960, 6, 13},
    };
    std::vector<uint32_t> before(640 * 480), after;
    for (size_t i = 0; i < before.size(); ++i) before[i] = 0xFF000000u | uint32_t(i * 2654435761u);
    for (const Case& c : CASES) {
        after = before;
        for (int y = c.first; y < c.end; ++y)
            for (int x = 0; x < 640; ++x) after[size_t(y) * 640 + size_t(x)] ^= 0x00FFFFFFu;
        const size_t pitch = size_t(c.w) * 4;
        std::vector<uint32_t> old_out(size_t(c.w) * size_t(c.h)), want(old_out.size());
        SharpScaler scaler(640, 480, c.w, c.h);
        scaler.scale(before.data(), old_out.data(), pitch);
        scaler.scale(after.data(), want.data(), pitch);
        const auto [y0, y1] = scaler.out_rows(c.first, c.end);
        scaler.scale_rows(after.data(), old_out.data() + size_t(y0) * size_t(c.w), pitch, c.first,
                          c.end);
        EXPECT_TRUE(old_out == want) << c.w << "x" << c.h << " rows " << c.first << "-" << c.end
                                     << " into " << y0 << "-" << y1;
        EXPECT_GE(y1 - y0, (c.end - c.first) * c.h / 480) << c.w << "x" << c.h;
    }
}

}   // namespace
