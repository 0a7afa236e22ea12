// SPDX-License-Identifier: MIT
// Pause, step and chapter jumps in the player: a jump replays the show on the
// ideal clock, so what the player shows and plays from there is what
// vzdemo-render writes at the same retrace.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/player_process.h"
#include "tests/support/png_read.h"
#include "tests/support/show_fixture.h"

namespace {

// The retraces the player named, in order: a jump's arrival ("<chapter>,
// retrace N") and each step ("retrace N").
std::vector<long> named_retraces(const std::string& err, std::vector<std::string>* chapters) {
    std::vector<long> at;
    static const std::regex LINE("vzdemo: (?:(.*), )?retrace ([0-9]+)\n");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), LINE); it != std::sregex_iterator();
         ++it) {
        at.push_back(std::stol((*it)[2]));
        if (chapters && (*it)[1].matched) chapters->push_back((*it)[1]);
    }
    return at;
}

size_t count_of(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

std::string frame_name(long retrace) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", retrace);
    return name;
}

std::string steps(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "step ";
    return s;
}

struct JumpCase {
    const char* name;
    std::string control;                 // the player's commands (VZDEMO_CONTROL)
    std::vector<std::string> chapters;   // where the jumps arrived, in order
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class PlayerChapters : public ::testing::TestWithParam<JumpCase> {};

TEST_P(PlayerChapters, PausedAfterAJumpShowsTheRenderersFrame) {
    const JumpCase& c = GetParam();
    const std::string d = temp_dir("chapters");
    PlayerProcess p({d,
                     {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                      "VZDEMO_KEY_AFTER=", "VZDEMO_CONTROL=" + c.control},
                     {kit_dir()}});
    ASSERT_TRUE(p.started());
    const size_t shots = count_of(c.control, "screenshot");
    ASSERT_TRUE(p.wait_for([&] { return count_of(p.err(), "screenshot saved as") == shots; }))
        << p.err();
    std::vector<std::string> chapters;
    const std::vector<long> retraces = named_retraces(p.err(), &chapters);
    EXPECT_EQ(chapters, c.chapters) << p.err();
    // The screenshots were taken at the last retrace named before each.
    std::vector<long> shot_at;
    {
        const std::string err = p.err();
        size_t named = 0;
        static const std::regex LINE("vzdemo: (?:(.*), )?retrace ([0-9]+)\n|screenshot saved as");
        for (auto it = std::sregex_iterator(err.begin(), err.end(), LINE);
             it != std::sregex_iterator(); ++it) {
            if ((*it)[2].matched)
                ++named;
            else if (named > 0)
                shot_at.push_back(retraces[named - 1]);
        }
    }
    ASSERT_EQ(shot_at.size(), shots) << p.err();
    const std::string frames = d + "/frames";
    const ProcResult r =
        run_program({VZ_RENDER_BIN, "--frames", frames, "--from", std::to_string(shot_at.front()),
                     "--to", std::to_string(shot_at.back()), "--no-progress"},
                    kit_dir());
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < shots; ++i) {
        char shot[32];
        std::snprintf(shot, sizeof shot, "/vzdemo-%04zu.png", i + 1);
        const RgbImage got = read_png_rgb(d + shot);
        const RgbImage want = read_png_rgb(frames + "/" + frame_name(shot_at[i]));
        ASSERT_FALSE(want.rgb.empty()) << frame_name(shot_at[i]);
        EXPECT_EQ(got.width, 640);
        EXPECT_TRUE(got.rgb == want.rgb) << shot << " against " << frame_name(shot_at[i]);
    }
    // Stepping moved the picture on.
    if (shots == 2)
        EXPECT_FALSE(read_png_rgb(d + "/vzdemo-0001.png").rgb ==
                     read_png_rgb(d + "/vzdemo-0002.png").rgb);
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, PlayerChapters,
    ::testing::Values(
        JumpCase{
            "next_four_times",
            "pause next next next next screenshot",
            {"the intro", "main part, position 0", "main part, position 1",
             "main part, position 2"},
        },
        JumpCase{
            "previous_goes_to_the_chapter_before",
            "pause next next next next next next previous screenshot",
            {"the intro", "main part, position 0", "main part, position 1", "main part, position 2",
             "main part, position 3", "main part, position 4", "main part, position 3"},
        },
        // Position 1 begins at retrace 603; from 615 on its picture changes
        // at every retrace.
        JumpCase{"steps_while_paused",
                 "pause next next next step step step step step step step step step step step "
                 "step screenshot step step step step step step step step step step screenshot",
                 {"the intro", "main part, position 0", "main part, position 1"}},
        JumpCase{"previous_a_second_in_goes_to_this_chapters_beginning",
                 "pause next next next " + steps(70) + "previous screenshot",
                 {"the intro", "main part, position 0", "main part, position 1",
                  "main part, position 1"}},
        JumpCase{
            "back_to_the_start",
            "pause next next start step step screenshot",
            {"the intro", "main part, position 0"},
        }),
    [](const ::testing::TestParamInfo<JumpCase>& i) { return std::string(i.param.name); });

// After a jump the sound device gets the music from the sample a run that
// got there by itself plays at that retrace: the renderer's samples from
// retrace N on, N*48000/60 of them in.
TEST(PlayerChapters, MusicAfterAJumpIsTheRenderersFromThatRetrace) {
    const std::string d = temp_dir("chapters-audio");
    const std::string capture = d + "/device.raw";
    constexpr size_t BYTES = 48000 * 4;   // one second, 16-bit stereo
    PlayerProcess p({d,
                     {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VZDEMO_KEY_AFTER=",
                      "VZDEMO_AUDIO_CAPTURE=" + capture, "VZDEMO_CONTROL=next next next next"},
                     {kit_dir()}});
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_for([&] {
        return count_of(p.err(), "retrace") == 4 && read_file(capture).size() >= BYTES;
    })) << p.err();
    const std::vector<long> at = named_retraces(p.err(), nullptr);
    const long n = at.back();
    const std::string wav = d + "/show.wav";
    const ProcResult r = run_program(
        {VZ_RENDER_BIN, "--audio", wav, "--max-retraces", std::to_string(n + 120), "--no-progress"},
        kit_dir());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pcm = read_file(wav);
    const size_t data = pcm.find("data");
    ASSERT_NE(data, std::string::npos);
    const size_t from = data + 8 + size_t(n) * 48000 / 60 * 4;
    ASSERT_GE(pcm.size(), from + BYTES);
    const std::string got = read_file(capture).substr(0, BYTES);
    EXPECT_TRUE(got == pcm.substr(from, BYTES)) << "retrace " << n;
    // Not silence: the music plays there.
    EXPECT_NE(got, std::string(BYTES, '\0'));
}

}   // namespace
