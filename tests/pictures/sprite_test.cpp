// SPDX-License-Identifier: MIT
// Sprite slots and actors: the animation step with its hold rule, the
// position, the clip and the transparent colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/demo.h"
#include "gfx/gfx.h"

namespace {

// Fresh engine state for each test: a back buffer and slots 0 to 99 as at
// start-up, ON and OFF set.
class Sprites : public ::testing::Test {
protected:
    void SetUp() override {
        back_buffer = static_cast<uint8_t*>(std::calloc(BUFFER_BYTES, 1));
        gif_scratch = static_cast<uint8_t*>(std::calloc(BUFFER_BYTES, 1));
        for (int i = 0; i < SPRITE_SLOTS; ++i) {
            auto* s = static_cast<SpriteSlot*>(std::calloc(1, sizeof(SpriteSlot)));
            s->clip_right = 640;
            s->clip_bottom = 480;
            sprite_table[i] = s;
        }
        ON = 1;
        OFF = 255;
    }
    void TearDown() override {
        for (int i = 0; i < SPRITE_SLOTS; ++i) {
            std::free(sprite_table[i]->pixels);
            std::free(sprite_table[i]);
            sprite_table[i] = nullptr;
        }
        std::free(back_buffer);
        std::free(gif_scratch);
        back_buffer = gif_scratch = nullptr;
    }
    // An image slot of w x h filled with `value` (0 where `hole` says so).
    void image(int slot, int w, int h, uint8_t value) {
        SpriteSlot* s = sprite_table[slot];
        s->width = w;
        s->height = h;
        s->pixels = static_cast<uint8_t*>(std::malloc(size_t(w * h)));
        std::memset(s->pixels, value, size_t(w * h));
    }
    SpriteSlot* actor(int slot, int first, int last, int delay) {
        SpriteSlot* a = sprite_table[slot];
        a->first_frame = first;
        a->last_frame = last;
        a->frame_delay = delay;
        return a;
    }
    // Bounding box of non-zero pixels in the visible frame.
    struct Box {
        int left = 9999, top = 9999, right = -1, bottom = -1;
    };
    Box drawn() const {
        Box b;
        for (int y = 0; y < 482; ++y)
            for (int x = 0; x < 640; ++x)
                if (back_buffer[y * 640 + x]) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x + 1);
                    b.bottom = std::max(b.bottom, y + 1);
                }
        return b;
    }
};

TEST_F(Sprites, HoldRule) {
    struct Case {
        int delay;
        std::vector<int> frames;   // image shown on each draw
    };
    const Case cases[] = {
        {5, {10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 10}},
        {0, {10, 11, 11, 12, 12, 10, 10}},
        {1, {10, 10, 11, 11, 11, 12, 12, 12, 10}},
    };
    for (int i = 10; i <= 12; ++i) image(i, 1, 1, uint8_t(i));
    for (const Case& c : cases) {
        SpriteSlot* a = actor(1, 10, 12, c.delay);
        a->frame = 0;
        a->delay_count = 0;
        std::vector<int> shown;
        for (size_t k = 0; k < c.frames.size(); ++k) {
            draw_sprite(1, 5, 5);
            shown.push_back(back_buffer[5 * 640 + 5]);
        }
        EXPECT_EQ(shown, c.frames) << "delay " << c.delay;
        EXPECT_EQ(a->animate, 1);
        EXPECT_EQ(a->visible, 1);
    }
}

TEST_F(Sprites, FrameOutsideTheRangeStartsAtTheFirst) {
    image(20, 1, 1, 20);
    image(21, 1, 1, 21);
    SpriteSlot* a = actor(2, 20, 21, 3);
    for (int start : {0, 19, 22, 50}) {
        a->frame = start;
        a->delay_count = 0;
        draw_sprite(2, 0, 0);
        EXPECT_EQ(back_buffer[0], 20) << start;
    }
    // first = last: the same image every draw, the counter still cycles.
    actor(2, 21, 21, 1);
    for (int k = 0; k < 7; ++k) {
        draw_sprite(2, 0, 0);
        EXPECT_EQ(back_buffer[0], 21);
        EXPECT_LE(a->delay_count, 2);
    }
}

TEST_F(Sprites, ClipCutsEachSide) {
    struct Case {
        const char* name;
        int x, y, l, t, r, b;
        Box expect;
    };
    const Case cases[] = {
        {"left edge", -20, 100, 0, 0, 640, 480, {0, 100, 10, 140}},
        {"right edge", 630, 100, 0, 0, 640, 480, {630, 100, 640, 140}},
        {"top edge", 100, -15, 0, 0, 640, 480, {100, 0, 130, 25}},
        {"bottom edge", 100, 470, 0, 0, 640, 480, {100, 470, 130, 480}},
        {"inner clip", 95, 95, 100, 100, 110, 120, {100, 100, 110, 120}},
        {"left 1 top 1", -5, -5, 1, 1, 640, 480, {1, 1, 25, 35}},
    };
    image(30, 30, 40, 7);
    for (const Case& c : cases) {
        std::memset(back_buffer, 0, BUFFER_BYTES);
        actor(3, 30, 30, 0);
        set_sprite_clip(3, c.l, c.t, c.r, c.b);
        draw_sprite(3, c.x, c.y);
        const Box b = drawn();
        EXPECT_EQ(b.left, c.expect.left) << c.name;
        EXPECT_EQ(b.top, c.expect.top) << c.name;
        EXPECT_EQ(b.right, c.expect.right) << c.name;
        EXPECT_EQ(b.bottom, c.expect.bottom) << c.name;
    }
}

TEST_F(Sprites, WhollyOutsideTheClipStillAnimatesAndMoves) {
    image(40, 20, 20, 5);
    image(41, 20, 20, 6);
    SpriteSlot* a = actor(4, 40, 41, 0);
    for (auto [x, y] : {std::pair{-20, 0}, {640, 10}, {0, -20}, {0, 480}, {-500, -500}}) {
        std::memset(back_buffer, 0, BUFFER_BYTES);
        const std::pair before{a->frame, a->delay_count};
        draw_sprite(4, x, y);
        EXPECT_EQ(drawn().right, -1) << x << "," << y;
        EXPECT_EQ(a->x, x);
        EXPECT_EQ(a->y, y);
        EXPECT_NE(before, std::pair(a->frame, a->delay_count));
    }
    // The image offsets move the drawn position.
    sprite_table[40]->offset_x = 3;
    sprite_table[40]->offset_y = -2;
    sprite_table[41]->offset_x = 3;
    sprite_table[41]->offset_y = -2;
    std::memset(back_buffer, 0, BUFFER_BYTES);
    draw_sprite(4, 10, 10);
    EXPECT_EQ(a->x, 13);
    EXPECT_EQ(a->y, 8);
    EXPECT_EQ(drawn().left, 13);
}

TEST_F(Sprites, ColourZeroIsTransparent) {
    image(50, 4, 1, 0);
    sprite_table[50]->pixels[1] = 9;
    sprite_table[50]->pixels[3] = 255;
    std::memset(back_buffer, 77, BUFFER_BYTES);
    actor(5, 50, 50, 0);
    draw_sprite(5, 600, 200);
    const uint8_t* row = back_buffer + 200 * 640 + 600;
    EXPECT_EQ(std::vector<uint8_t>(row, row + 5), (std::vector<uint8_t>{77, 9, 77, 255, 77}));
    // A picture made only of colour 0 changes nothing.
    std::memset(sprite_table[50]->pixels, 0, 4);
    std::memset(back_buffer, 77, BUFFER_BYTES);
    draw_sprite(5, 0, 0);
    for (size_t i = 0; i < BUFFER_BYTES; ++i) ASSERT_EQ(back_buffer[i], 77);
}

// Rows copied with the processor's byte-masked stores leave the frame as the
// plain copy does, for every width (the row's end in a shorter mask), clip
// and amount of colour 0, and write nothing beside the sprite.
TEST_F(Sprites, MaskedStoresDrawWhatThePlainCopyDraws) {
    const bool masked = sprite_masked_stores(true);
    if (!masked) GTEST_SKIP() << "this processor has no byte-masked stores (AVX-512 BW)";
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::vector<uint8_t> plain(BUFFER_BYTES), vector(BUFFER_BYTES), start(BUFFER_BYTES);
    for (const int w : {1, 15, 16, 17, 63, 64, 65, 100, 127, 128, 129, 640, 700}) {
        for (int round = 0; round < 12; ++round) {
            const int h = 1 + int(next() % 40);
            image(60, w, h, 0);
            const unsigned zeros = next() % 4;   // none to mostly transparent
            for (int i = 0; i < w * h; ++i)
                sprite_table[60]->pixels[i] = next() % 4 < zeros ? 0 : uint8_t(1 + next() % 255);
            SpriteSlot* a = actor(5, 60, 60, 1000);
            a->clip_left = int(next() % 80);
            a->clip_top = int(next() % 80);
            a->clip_right = 640 - int(next() % 80);
            a->clip_bottom = 480 - int(next() % 80);
            const int x = int(next() % 900) - 150, y = int(next() % 560) - 40;
            for (size_t i = 0; i < BUFFER_BYTES; ++i) start[i] = uint8_t(next());
            for (const bool use : {false, true}) {
                sprite_masked_stores(use);
                std::memcpy(back_buffer, start.data(), BUFFER_BYTES);
                a->frame = 60;
                a->delay_count = 0;
                draw_sprite(5, x, y);
                std::memcpy(use ? vector.data() : plain.data(), back_buffer, BUFFER_BYTES);
            }
            ASSERT_EQ(std::memcmp(plain.data(), vector.data(), BUFFER_BYTES), 0)
                << w << "x" << h << " at " << x << "," << y;
            std::free(sprite_table[60]->pixels);
            sprite_table[60]->pixels = nullptr;
        }
    }
    sprite_masked_stores(true);
}

// The background copy restores only what was drawn on since the last one:
// whatever a sprite wrote is restored, wherever its clip lets it write (rows
// that start before column 0 or run past column 639 into the next, rows 480
// and 481 below the picture), over several sprites a frame.
TEST_F(Sprites, TheBackgroundCopyRestoresEverythingDrawn) {
    background = static_cast<uint8_t*>(std::malloc(BUFFER_BYTES));
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (size_t i = 0; i < BUFFER_BYTES; ++i) background[i] = uint8_t(next());
    frame_marks_reset();
    copy_background();
    for (int frame = 0; frame < 300; ++frame) {
        const int sprites = 1 + int(next() % 3);
        for (int k = 0; k < sprites; ++k) {
            const int w = 1 + int(next() % 300), h = 1 + int(next() % 200);
            image(60 + k, w, h, uint8_t(1 + next() % 255));
            SpriteSlot* a = actor(5 + k, 60 + k, 60 + k, 1000);
            // Past the picture's edges only where the rows stay in the buffer.
            const bool below = next() % 4 == 0;
            a->clip_left = next() % 4 == 0 ? -int(next() % 100) : int(next() % 200);
            a->clip_top = a->clip_left < 0 ? 1 + int(next() % 100) : int(next() % 200);
            a->clip_right = below ? 640 : 640 + (next() % 4 == 0 ? int(next() % 100) : 0);
            a->clip_bottom = below ? 482 : 480 - int(next() % 100);
            a->frame = 60 + k;
            draw_sprite(5 + k, int(next() % 900) - 200, int(next() % 700) - 150);
        }
        copy_background();
        ASSERT_EQ(std::memcmp(back_buffer, background, SCREEN_BYTES), 0) << "frame " << frame;
        for (int k = 0; k < sprites; ++k) {
            std::free(sprite_table[60 + k]->pixels);
            sprite_table[60 + k]->pixels = nullptr;
        }
    }
    std::free(background);
    background = nullptr;
}

TEST_F(Sprites, LoadAndFree) {
    // A size of 0 or below only sets the size words.
    load_sprite("missing.gif", 6, 0, 10);
    EXPECT_EQ(gif_width, 0);
    EXPECT_EQ(gif_height, 10);
    EXPECT_EQ(sprite_table[6]->pixels, nullptr);
    // A picture that cannot be read keeps the block as allocated.
    sprite_table[6]->frame = 5;
    load_sprite("missing.gif", 6, 8, 4);
    ASSERT_NE(sprite_table[6]->pixels, nullptr);
    EXPECT_EQ(sprite_table[6]->width, 8);
    EXPECT_EQ(sprite_table[6]->height, 4);
    EXPECT_EQ(sprite_table[6]->frame, 0);
    free_sprite_image(6);
    EXPECT_EQ(sprite_table[6]->pixels, nullptr);
    free_sprite_image(6);   // nothing to release
    // An image without a block: the actor moves, nothing is drawn.
    sprite_table[6]->width = 8;
    sprite_table[6]->height = 4;
    actor(1, 6, 6, 0);
    draw_sprite(1, 10, 10);
    EXPECT_EQ(sprite_table[1]->x, 10);
    EXPECT_EQ(drawn().right, -1);
}

}   // namespace
