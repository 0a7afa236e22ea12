// SPDX-License-Identifier: MIT
// A stopped module gives back its player and is read again when it is played
// again: from its start when the file is still there, silently (and said so in
// the trace's play event) when it is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/music.h"
#include "tests/support/quiet_machine.h"
#include "tests/support/test_support.h"

namespace {

struct MusicEvents : QuietMachine {
    std::vector<std::string> events;
    void on_music_event(const std::string& what, const std::string& file, int ok) override {
        events.push_back(what + " " + file + " " + std::to_string(ok));
    }
};

std::vector<int16_t> mix(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    music_render(out.data(), frames);
    return out;
}

TEST(StoppedModule, PlaysFromItsStartAgainOrStaysSilentWhenItsFileIsGone) {
    const std::string dir = temp_dir("replay");
    copy_dir(kit_dir(), dir);
    MusicEvents machine;
    install_machine(&machine);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    music_set_defaults();
    music_init();
    MusicModule* module = nullptr;
    ASSERT_EQ(music_load_module("Ruziv1.xm", 1, nullptr, &module), 0);

    music_play_module(module, 0);
    const std::vector<int16_t> first = mix(48000);
    music_stop_module(module);
    music_play_module(module, 0);
    EXPECT_EQ(mix(48000), first);   // the same second of music, from its start

    music_stop_module(module);
    ASSERT_EQ(unlink("Ruziv1.xm"), 0);
    music_play_module(module, 0);
    const std::vector<int16_t> gone = mix(4800);
    EXPECT_TRUE(std::all_of(gone.begin(), gone.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(music_playing_name(), "");
    EXPECT_EQ(music_free_module(module), 0);

    EXPECT_EQ(machine.events,
              (std::vector<std::string>{"load Ruziv1.xm 1", "play Ruziv1.xm 1", "stop Ruziv1.xm 1",
                                        "play Ruziv1.xm 1", "stop Ruziv1.xm 1", "play Ruziv1.xm 0",
                                        "free Ruziv1.xm 1"}));
    music_close();
    install_machine(nullptr);
    ASSERT_EQ(chdir(cwd), 0);
}

}   // namespace
