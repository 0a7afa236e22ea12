// SPDX-License-Identifier: MIT
// The dispatcher driven call by call with chosen demo times, the real shots
// behind it, on a machine where every wait finds its retrace at once. Each
// call is logged as a string of events: P a frame presented, W a wait for the
// retrace, U the colour registers changed since the previous event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "platform/host.h"
#include "shots/shots.h"
#include "tests/support/quiet_machine.h"
#include "tests/support/test_support.h"

namespace {

std::string events;
uint8_t last_dac[DAC_BYTES];

void note_palette() {
    if (std::memcmp(last_dac, vga_dac(), DAC_BYTES) != 0) {
        std::memcpy(last_dac, vga_dac(), DAC_BYTES);
        events += 'U';
    }
}

// The retrace comes at once; each wait is noted.
class StepMachine final : public QuietMachine {
    void on_wait() override {
        note_palette();
        events += 'W';
    }
};

StepMachine step_machine;
std::vector<int32_t> advances;

void on_present() {
    note_palette();
    events += 'P';
}
void on_advance(int32_t position) { advances.push_back(position); }

// Colour registers set to a pattern no picture of the kit uses, so that any
// upload shows as a change.
void scramble_dac() {
    outp(0x3C8, 0);
    for (size_t i = 0; i < DAC_BYTES; ++i) outp(0x3C9, uint8_t((i * 7 + 3) & 63));
    std::memcpy(last_dac, vga_dac(), DAC_BYTES);
}

// One call of run_shot; returns its events.
std::string call(int32_t demo_time) {
    scramble_dac();
    events.clear();
    frame_flag.store(uint32_t(OFF));
    run_shot(demo_time);
    note_palette();
    return events;
}

class Dispatcher : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(chdir(kit_dir().c_str()), 0);
        install_machine(&step_machine);
        init_demo();   // buffers, slots, the display mode; ON and OFF
        observe_show(on_present, on_advance);
    }
    static void TearDownTestSuite() {
        stop_observing_show();
        close_demo();
    }
    void SetUp() override {
        // Every test starts with empty image slots, as the show does: shots
        // that load a slot without releasing it rely on that.
        for (int32_t slot = 6; slot < SPRITE_SLOTS; ++slot) free_sprite_image(slot);
        advances.clear();
        demo_over = 0;
    }
};

constexpr int32_t ANY = INT32_MIN;   // value not checked
const char* const UNCHECKED = nullptr;

struct Call {
    int32_t demo_time;
    int32_t index_after;
    int32_t sv_a_after;
    const char* events;   // UNCHECKED for shots of other sets
};

struct Case {
    const char* name;
    int32_t start_index;
    int32_t start_ready;
    int32_t start_sv_a;
    std::vector<Call> calls;
};

const std::vector<Case> CASES = {
    {"a demo time equal to the bound stays, one tick more advances",
     5,
     12345,
     10,
     {{350, 5, ANY, "PW"}, {350, 5, ANY, "PW"}, {351, 6, ANY, "PW"}}},
    {"position 0 does nothing until the time is above 0",
     0,
     0,
     0,
     {{0, 0, 0, ""}, {0, 0, 0, ""}, {1, 1, -198, "PWUPW"}, {1, 1, -196, "PW"}}},
    {"far behind the clock: one position per call, each with its set-up",
     1,
     12345,
     10,
     {{1000, 2, ANY, "PW"},
      {1000, 3, ANY, "PW"},
      {1000, 4, ANY, "PW"},
      {1000, 5, ANY, "PW"},
      {1000, 6, ANY, "PW"},
      {1000, 7, ANY, "PW"},
      {1000, 8, ANY, "PW"},
      {1000, 9, ANY, "PW"},
      {1000, 10, ANY, "PW"},
      {1000, 11, -148, "PW"},
      {1000, 11, -146, "PW"}}},
    {"position 44 lasts one call",
     43,
     12345,
     0,
     {{5954, 44, ANY, UNCHECKED}, {5954, 45, ANY, UNCHECKED}, {5954, 45, ANY, UNCHECKED}}},
    {"the saucer counter: 1 throughout position 23, then counting",
     22,
     12345,
     77,
     {{2101, 23, 1, "PWUPW"},
      {2105, 23, 1, "PW"},
      {2110, 23, 1, "PW"},
      {2111, 24, 2, "PWUPW"},
      {2112, 24, 3, "PW"},
      {2400, 24, 4, "PW"},
      {2401, 25, 4, "PWU"}}},
    {"positions 58 and 59 leave sv_a at 0",
     57,
     12345,
     5,
     {{7701, 58, 0, UNCHECKED},
      {7705, 58, 0, UNCHECKED},
      {7901, 59, 0, UNCHECKED},
      {7902, 59, 0, UNCHECKED}}},
    {"the end: 71 ends the main part, the -1 entry is never passed",
     70,
     12345,
     0,
     {{9751, 71, ANY, ""},
      {9999999, 71, ANY, ""},
      {10000000, 72, ANY, ""},
      {INT32_MAX, 72, ANY, ""}}},
};

TEST_F(Dispatcher, AdvanceAndSharedCounterFollowTheTimeline) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        shot_index = c.start_index;
        shot_ready = c.start_ready;
        sv_a = c.start_sv_a;
        advances.clear();
        std::vector<int32_t> expected_advances;
        int32_t index = c.start_index;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            const Call& k = c.calls[i];
            SCOPED_TRACE("call " + std::to_string(i) + " at demo time " +
                         std::to_string(k.demo_time));
            const std::string ev = call(k.demo_time);
            EXPECT_EQ(shot_index, k.index_after);
            if (k.index_after != index) expected_advances.push_back(k.index_after);
            index = k.index_after;
            if (k.sv_a_after != ANY) {
                EXPECT_EQ(sv_a, k.sv_a_after);
            }
            if (k.events) {
                EXPECT_EQ(ev, k.events);
            }
            // Every position of these sets that has run its shot is marked as set up.
            if (shot_index >= 1 && shot_index <= 33) {
                EXPECT_EQ(shot_ready, 12345);
            }
        }
        EXPECT_EQ(advances, expected_advances);
    }
    EXPECT_EQ(demo_over, -1);
}

// How each shot of positions 1 to 33 ends its frames: the events of the call
// that begins the position and of the call after it.
struct Endings {
    int32_t position;
    const char* first_call;
    const char* later_call;
};

const std::vector<Endings> ENDINGS = {
    {1, "PWUPW", "PW"},  {2, "PW", "PW"},     {3, "PW", "PW"},     {4, "PW", "PW"},
    {5, "PW", "PW"},     {6, "PW", "PW"},     {7, "PW", "PW"},     {8, "PW", "PW"},
    {9, "PW", "PW"},     {10, "PW", "PW"},    {11, "PW", "PW"},    {12, "PW", "PW"},
    {13, "PW", "PW"},    {14, "PW", "PW"},    {15, "PW", "PW"},    {16, "PW", "PW"},
    {17, "PW", "PW"},    {18, "PW", "PW"},    {19, "WPUWP", "WP"}, {20, "PWUPW", "PW"},
    {21, "PW", "PW"},    {22, "PWUPW", "PW"}, {23, "PWUPW", "PW"}, {24, "PWUPW", "PW"},
    {25, "PWU", ""},     {26, "PWU", ""},     {27, "PWU", ""},     {28, "PW", "PW"},
    {29, "WPUPW", "PW"}, {30, "WPUPW", "PW"}, {31, "WPUWP", "WP"}, {32, "PWUPW", "PW"},
    {33, "WPUWP", "WP"},
};

TEST_F(Dispatcher, ShotsEndTheirFramesInTheirOwnOrder) {
    for (const Endings& e : ENDINGS) {
        SCOPED_TRACE("position " + std::to_string(e.position));
        shot_index = e.position - 1;
        shot_ready = 12345;
        const int32_t t = timeline[e.position - 1] + 1;
        EXPECT_EQ(call(t), e.first_call);
        ASSERT_EQ(shot_index, e.position);
        EXPECT_EQ(shot_ready, 12345);
        EXPECT_EQ(call(t), e.later_call);
        EXPECT_EQ(call(t), e.later_call);
    }
}

// Position 3 writes its settings on every call, not only on the first.
TEST_F(Dispatcher, PositionThreeSetsItsActorOnEveryCall) {
    shot_index = 3;
    shot_ready = 12345;
    sprite_table[2]->first_frame = 16;
    sprite_table[2]->last_frame = 18;
    call(260);
    EXPECT_EQ(sprite_table[2]->first_frame, 15);
    EXPECT_EQ(sprite_table[2]->last_frame, 15);
    EXPECT_EQ(sprite_table[2]->frame, 15);
}

}   // namespace
