// SPDX-License-Identifier: MIT
// Display output: the bank-switched presentation, the colour registers, the
// end-of-frame wait and the shut-down listing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/show_fixture.h"

namespace {

// Buffers and switch values as init_demo leaves them, without a config file.
void start_show(QuietMachine& m) {
    install_machine(&m);
    init_demo();
    m.console.clear();
}

TEST(Display, PresentCopiesTheVisibleFrameThroughFiveBanks) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        start_show(m);
        vga_reset();
        for (size_t i = 0; i < BUFFER_BYTES; ++i) back_buffer[i] = uint8_t(i * 7 + i / 640);
        present_frame();
        if (std::memcmp(vga_vram(), back_buffer, SCREEN_BYTES) != 0) return std::string("frame");
        // Rows 480 and 481 never reach display memory.
        for (size_t i = SCREEN_BYTES; i < 5 * 65536; ++i)
            if (vga_vram()[i] != 0) return "byte " + std::to_string(i);
        DisplaySnapshot s;
        vga_snapshot(s);
        if (std::memcmp(s.vram, back_buffer, SCREEN_BYTES) != 0) return std::string("snapshot");
        return std::string("ok");
    });
    EXPECT_EQ(got, "ok");
}

TEST(Display, WindowPositionSelectsDisplayMemory) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        install_machine(&m);
        vga_reset();
        vesa_set_window(3);
        vga_window()[5] = 0xAB;
        vesa_set_window(0);
        vga_window()[1] = 0xCD;
        vga_end_burst();
        return std::to_string(vga_vram()[3 * 65536 + 5]) + " " + std::to_string(vga_vram()[1]);
    });
    EXPECT_EQ(got, "171 205");
}

TEST(Display, ModeSetClearsDisplayMemory) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        install_machine(&m);
        vga_reset();
        vga_window()[100] = 9;
        vesa_set_mode(0x101);
        return std::to_string(vga_vram()[100]) + " " + std::to_string(vga_current_mode());
    });
    EXPECT_EQ(got, "0 257");
}

// The written-block marks a host reads in place of comparing all of display
// memory: every block whose bytes changed is marked, and a bank copy leaves
// unmarked the blocks it leaves as they were.
TEST(Display, WrittenBlocksMarkWhatChanged) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        install_machine(&m);
        vga_reset();
        std::string out;
        auto marks = [&](const char* what) {
            vga_end_burst();
            uint64_t w[VGA_BLOCK_WORDS];
            vga_take_written_blocks(w);
            out += what;
            out += ":";
            for (size_t b = 0; b < VGA_BLOCK_WORDS * 64; ++b)
                if (w[b / 64] >> (b % 64) & 1) out += " " + std::to_string(b);
            out += "\n";
        };
        std::vector<uint8_t> bank(VGA_WINDOW_BYTES, 0);
        marks("reset");
        out.clear();
        vesa_set_window(2);
        vga_window_copy(bank.data(), bank.size());
        marks("same bytes");
        bank[0] = 1;               // block 32, bank 2's first
        bank[4095] = 1;            // still block 32
        bank[5 * 4096 + 17] = 3;   // block 37
        vga_window_copy(bank.data(), bank.size());
        marks("two blocks");
        bank[15 * 4096] = 4;   // past the copy's end: not written
        vga_window_copy(bank.data(), 15 * 4096);
        marks("short copy");
        vesa_set_window(1);
        vga_window()[7] = 0;   // a pointer may write anywhere in the window
        marks("pointer");
        vesa_set_mode(0x101);   // clears what was used: banks 0 to 2
        marks("mode set");
        if (vga_vram()[2 * 65536] != 0) out += "not cleared\n";
        return out;
    });
    EXPECT_EQ(got,
              "same bytes:\n"
              "two blocks: 32 37\n"
              "short copy:\n"
              "pointer: 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31\n"
              "mode set: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 "
              "27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47\n");
}

// A move told which source blocks may differ takes the others as they stand
// only where display memory still holds what the same source last left there:
// after a pointer write, a mode set, a move from elsewhere or a short move,
// the block is compared and copied again.
TEST(Display, MovesToldWhatChangedCompareOnlyWhatMayDiffer) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        install_machine(&m);
        vga_reset();
        std::vector<uint8_t> bank(VGA_WINDOW_BYTES, 5), other(VGA_WINDOW_BYTES, 5);
        std::string out;
        // Changes byte 10 of the source's block `b`, moves with `may_differ`
        // after `between`, and says whether display memory took the change.
        auto step = [&](const char* what, size_t b, uint16_t may_differ,
                        const std::function<void()>& between, const uint8_t* src = nullptr) {
            vesa_set_window(1);
            vga_window_copy(bank.data(), bank.size());
            between();
            bank[b * 4096 + 10] ^= 0x40;
            other[b * 4096 + 10] = bank[b * 4096 + 10];
            vesa_set_window(1);
            vga_window_copy_since(src ? src : bank.data(), bank.size(), may_differ);
            vga_end_burst();
            const bool took = vga_vram()[65536 + b * 4096 + 10] == bank[b * 4096 + 10];
            out += std::string(what) + (took ? " copied\n" : " kept\n");
        };
        const auto nothing = [] {};
        step("marked", 3, 1 << 3, nothing);
        step("unmarked", 3, 1 << 4, nothing);
        step("pointer write", 3, 0, [] {
            vesa_set_window(1);
            vga_window()[0] = 5;
        });
        step("mode set", 3, 0, [] { vesa_set_mode(0x101); });
        step("other source", 3, 0, nothing, other.data());
        step("short move before", 15, 0, [&] {
            vesa_set_window(1);
            vga_window_copy(bank.data(), 15 * 4096 + 100);
        });
        step("reset", 3, 0, [] {
            vga_end_burst();
            vga_reset();
        });
        return out;
    });
    EXPECT_EQ(got,
              "marked copied\n"
              "unmarked kept\n"
              "pointer write copied\n"
              "mode set copied\n"
              "other source copied\n"
              "short move before copied\n"
              "reset copied\n");
}

// Frames composed from the background and sprites, with the same draws again
// and again, new ones, pictures changed in place, new backgrounds and frames
// presented twice: after every presentation display memory holds the frame.
TEST(Display, ComposedFramesReachDisplayMemoryWhole) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        start_show(m);
        vga_reset();
        uint32_t seed = 4242;
        auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        const int sizes[][2] = {{40, 30}, {200, 90}, {640, 20}, {13, 300}};
        for (int i = 0; i < 4; ++i) {
            SpriteSlot* img = sprite_table[60 + i];
            img->width = sizes[i][0];
            img->height = sizes[i][1];
            img->pixels = static_cast<uint8_t*>(std::malloc(size_t(sizes[i][0] * sizes[i][1])));
            for (int p = 0; p < sizes[i][0] * sizes[i][1]; ++p)
                img->pixels[p] = next() % 3 ? uint8_t(next()) : 0;
            SpriteSlot* a = sprite_table[10 + i];
            a->first_frame = a->last_frame = 60 + i;
            a->frame_delay = 1000;
            a->clip_right = 640;
            a->clip_bottom = 480;
        }
        const int spots[][2] = {{0, 0}, {300, 200}, {600, 470}, {-20, 100}, {100, -10}};
        std::vector<std::pair<uint32_t, uint32_t>> list;   // actor and spot of each draw
        for (int frame = 0; frame < 400; ++frame) {
            const unsigned what = next() % 20;
            if (what == 0) {
                for (size_t i = 0; i < BUFFER_BYTES; ++i) background[i] = uint8_t(next());
                background_written();
            } else if (what <= 3) {
                SpriteSlot* img = sprite_table[60 + next() % 4];
                img->pixels[next() % size_t(img->width * img->height)] ^= 0x5A;
                sprite_pictures_changed();
            }
            copy_background();
            if (what >= 15) {   // else the same draws as the last frame
                list.clear();
                for (int k = int(next() % 4); k > 0; --k) list.push_back({next() % 4, next() % 5});
            }
            for (const auto& [actor, spot] : list)
                draw_sprite(10 + int(actor), spots[spot][0], spots[spot][1]);
            present_frame();
            if (what == 4) {   // more drawn, and shown again without a new copy
                draw_sprite(10, 50, 60);
                present_frame();
            }
            vga_end_burst();
            if (std::memcmp(vga_vram(), back_buffer, SCREEN_BYTES) != 0)
                return "frame " + std::to_string(frame);
        }
        return std::string("ok");
    });
    EXPECT_EQ(got, "ok");
}

TEST(Display, ColourRegistersAdvanceAfterEachBlue) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        start_show(m);
        vga_reset();
        std::memset(palette, 0, 768);
        palette[3] = palette[4] = palette[5] = 63;   // entry 1 full white
        palette[765] = 1;
        palette[766] = 2;
        palette[767] = 3;
        upload_palette();
        if (std::memcmp(vga_dac(), palette, 768) != 0) return std::string("upload");
        // Index 254 written directly: two entries follow, then it wraps to 0.
        outp(0x3C8, 254);
        for (int v : {10, 11, 12, 20, 21, 22, 30, 31, 32}) outp(0x3C9, uint8_t(v));
        const uint8_t* d = vga_dac();
        std::string r;
        for (int i : {762, 763, 764, 765, 766, 767, 0, 1, 2, 3}) r += std::to_string(d[i]) + " ";
        return r;
    });
    EXPECT_EQ(got, "10 11 12 20 21 22 30 31 32 63 ");
}

TEST(Display, WaitFrameConsumesOneRetraceSignal) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        start_show(m);
        std::string r;
        // A retrace already signalled: the wait returns at once.
        retrace_callback();
        const uint32_t before = m.ticks;
        wait_frame();
        r += std::to_string(m.ticks - before) + " " + std::to_string(frame_flag.load());
        // No retrace since: the wait sleeps through exactly one.
        wait_frame();
        r += " " + std::to_string(m.ticks - before) + " " + std::to_string(frame_flag.load());
        return r;
    });
    EXPECT_EQ(got, "0 255 1 255");
}

TEST(Display, CloseDemoListsEmptyEntriesAndReleasesOnce) {
    const std::string got = with_fresh_show([] {
        QuietMachine m;
        start_show(m);
        load_sprite("nothing.gif", 7, 10, 10);   // a slot with a pixel block
        close_demo();
        std::string r = m.console;
        m.console.clear();
        close_demo();   // again, as on the failure path after the main module
        r += "|" + m.console;
        for (int mode : m.modes) r += "|" + std::to_string(mode);
        return r;
    });
    std::string first = empty_entries(100) + SIGN_OFF_TEXT;
    std::string second = empty_entries(0) + SIGN_OFF_TEXT;
    EXPECT_EQ(got, first + "|" + second + "|3|3");
    EXPECT_EQ(SIGN_OFF_TEXT[0], '\n');
}

}   // namespace
