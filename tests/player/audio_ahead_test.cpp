// SPDX-License-Identifier: MIT
// The player's sound device takes its periods from blocks mixed ahead: the
// same sound as the ideal machine's mix of one retrace at a time, and nothing
// of a block mixed before the music changed.
#include "host/realtime/audio_ahead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/music.h"
#include "tests/support/quiet_machine.h"
#include "tests/support/test_support.h"

namespace {

constexpr size_t PERIOD = AudioAhead::DEVICE_FRAMES;

std::vector<int16_t> through_device(AudioAhead& ahead, size_t periods) {
    std::vector<int16_t> out(periods * PERIOD * 2);
    for (size_t p = 0; p < periods; ++p) ahead.fill(out.data() + p * PERIOD * 2, PERIOD);
    return out;
}

// `frames` frames mixed one retrace at a time at 60 retraces a second.
std::vector<int16_t> per_retrace(size_t frames) {
    constexpr size_t RETRACE = 800;
    std::vector<int16_t> out((frames + RETRACE) * 2);
    for (size_t at = 0; at < frames; at += RETRACE) music_render(out.data() + at * 2, RETRACE);
    out.resize(frames * 2);
    return out;
}

TEST(AudioAhead, SoundsAsMixedARetraceAtATimeAndAChangeIsHeardAtOnce) {
    QuietMachine machine;
    install_machine(&machine);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(kit_dir().c_str()), 0);
    music_set_defaults();
    music_init();
    // Two handles of one module: each starts from the same fresh state.
    MusicModule *first = nullptr, *second = nullptr;
    ASSERT_EQ(music_load_module("Ruziv1.xm", 1, nullptr, &first), 0);
    ASSERT_EQ(music_load_module("Ruziv1.xm", 1, nullptr, &second), 0);

    AudioAhead ahead;
    music_play_module(first, 0);
    // Twenty seconds, many blocks: a mixer asked for whole blocks at a time
    // drifts by a step now and then from one asked a retrace at a time.
    const size_t periods = 20 * 48000 / PERIOD;
    const std::vector<int16_t> heard = through_device(ahead, periods);
    music_play_module(second, 0);
    const std::vector<int16_t> ideal = per_retrace(periods * PERIOD);
    ASSERT_TRUE(std::any_of(heard.begin(), heard.end(), [](int16_t s) { return s != 0; }));
    const auto diff = std::mismatch(heard.begin(), heard.end(), ideal.begin());
    EXPECT_EQ(diff.first, heard.end())
        << "first difference at frame " << (diff.first - heard.begin()) / 2;

    // Stopped in the middle of a block: the next period is silence, not the
    // rest of the block.
    music_play_module(first, 0);
    through_device(ahead, 1);
    music_stop_module(first);
    const std::vector<int16_t> after_stop = through_device(ahead, 1);
    EXPECT_TRUE(
        std::all_of(after_stop.begin(), after_stop.end(), [](int16_t s) { return s == 0; }));

    // Played again while the silence mixed after the stop is still in the
    // block: the module is heard in the very next period.
    music_play_module(second, 0);
    const std::vector<int16_t> restarted = through_device(ahead, 1);
    EXPECT_TRUE(std::any_of(restarted.begin(), restarted.end(), [](int16_t s) { return s != 0; }));

    music_close();
    install_machine(nullptr);
    ASSERT_EQ(chdir(cwd), 0);
}

}   // namespace
