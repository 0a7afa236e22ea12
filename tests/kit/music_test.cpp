// SPDX-License-Identifier: MIT
// The kit's songs load cleanly in libopenmpt and in xmp, last long enough and loop.
#include "music.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asset_table.h"
#include "tests/support/need_tool.h"
#include "xm.h"

namespace {

struct Song {
    const char* file;
    XmModule (*compose)();
    double min_seconds, max_seconds;
};
// The main part's song covers the story (195 s) and a little more; the finale's loop lasts
// three minutes or more, so the greetings do not hear it over and over.
const Song SONGS[] = {
    {MAIN_MODULE_NAME, compose_main_song, MAIN_MODULE_MIN_SECONDS, 300},
    {FINALE_MODULE_NAME, compose_finale_song, 180, 270},
};
// Named by its file in test names and messages.
void PrintTo(const Song& s, std::ostream* os) { *os << s.file; }

double rms(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += double(x) * x;
    return v.empty() ? 0 : std::sqrt(s / v.size());
}

class SongTest : public ::testing::TestWithParam<Song> {};

TEST_P(SongTest, LoadsInLibopenmptWithoutWarnings) {
    const auto bytes = write_xm(GetParam().compose());
    std::ostringstream log;
    openmpt::module mod(bytes, log);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(mod.get_metadata("warnings"), "");
    EXPECT_EQ(mod.get_metadata("type"), "xm");
    EXPECT_EQ(mod.get_num_channels(), 12);
    EXPECT_EQ(mod.get_num_instruments(), 13);
    EXPECT_EQ(mod.get_num_subsongs(), 1);
}

TEST_P(SongTest, LastsLongEnoughBeforeItLoops) {
    const auto bytes = write_xm(GetParam().compose());
    openmpt::module mod(bytes);
    EXPECT_GE(mod.get_duration_seconds(), GetParam().min_seconds);
    EXPECT_LT(mod.get_duration_seconds(), GetParam().max_seconds);
}

TEST_P(SongTest, IsAudibleThroughoutAndGoesOnAfterTheEnd) {
    const auto bytes = write_xm(GetParam().compose());
    openmpt::module mod(bytes);
    mod.set_repeat_count(-1);
    const double len = mod.get_duration_seconds();
    std::vector<float> buf(48000 * 2);
    // Every 8 s of the song, two seconds have sound, neither silent nor clipping.
    for (double t = 4; t < len + 20; t += 8) {
        SCOPED_TRACE(t);
        if (t < len) mod.set_position_seconds(t);
        size_t n = mod.read_interleaved_stereo(48000, buf.size() / 2, buf.data());
        ASSERT_EQ(n, buf.size() / 2) << "the song stopped";
        double level = rms(buf);
        EXPECT_GT(level, 0.02);
        float peak = 0;
        for (float x : buf) peak = std::max(peak, std::fabs(x));
        EXPECT_LT(peak, 1.0f);
    }
}

TEST_P(SongTest, WriterOutputIsAVersion104ExtendedModule) {
    const XmModule m = GetParam().compose();
    const auto b = write_xm(m);
    ASSERT_GT(b.size(), 336u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 17), "Extended Module: ");
    EXPECT_EQ(b[37], 0x1A);
    EXPECT_EQ(b[58] | (b[59] << 8), 0x0104);
    EXPECT_EQ(b[64] | (b[65] << 8), int(m.order.size()));
    EXPECT_LT(m.restart, int(m.order.size()));
    for (int o : m.order) EXPECT_LT(o, int(m.patterns.size()));
    EXPECT_EQ(b, write_xm(GetParam().compose())) << "not deterministic";
}

// An instrument's two envelopes land where FastTracker 2 reads them: points, counts, sustain
// and loop points, and the type flags (on, sustain, loop).
TEST(XmWriter, StoresVolumeAndPanningEnvelopes) {
    XmModule m;
    XmInstrument ins;
    ins.volume_envelope = {{{0, 0}, {4, 64}, {40, 32}}, 1};
    ins.panning_envelope = {{{0, 32}, {48, 44}, {144, 20}, {192, 32}}, -1, 0, 3};
    ins.fadeout = 700;
    ins.sample.data = {0, 100, 0, -100};
    m.instruments.push_back(ins);
    const auto b = write_xm(m);
    const size_t i = 60 + 276;   // no patterns: the instrument follows the header
    ASSERT_GT(b.size(), i + 263);
    auto u16 = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
    EXPECT_EQ(u16(i + 129 + 4), 4);   // second volume point: tick 4, value 64
    EXPECT_EQ(u16(i + 129 + 6), 64);
    EXPECT_EQ(u16(i + 177 + 8), 144);   // third panning point: tick 144, value 20
    EXPECT_EQ(u16(i + 177 + 10), 20);
    EXPECT_EQ(b[i + 225], 3);   // volume points
    EXPECT_EQ(b[i + 226], 4);   // panning points
    EXPECT_EQ(b[i + 227], 1);   // volume sustain
    EXPECT_EQ(b[i + 231], 0);   // panning loop 0..3
    EXPECT_EQ(b[i + 232], 3);
    EXPECT_EQ(b[i + 233], 1 | 2);   // volume: on, sustain
    EXPECT_EQ(b[i + 234], 1 | 4);   // panning: on, loop
    EXPECT_EQ(u16(i + 239), 700);   // fadeout
}

// The packed patterns read back cell by cell as composed: notes (with key-offs), instruments,
// the volume column and the effect column.
TEST_P(SongTest, PatternsReadBackAsComposed) {
    const XmModule m = GetParam().compose();
    openmpt::module mod(write_xm(m));
    ASSERT_EQ(mod.get_num_patterns(), int(m.patterns.size()));
    size_t notes = 0;
    for (size_t pi = 0; pi < m.patterns.size(); ++pi) {
        const XmPattern& p = m.patterns[pi];
        ASSERT_EQ(mod.get_pattern_num_rows(int(pi)), p.rows);
        for (int r = 0; r < p.rows; ++r)
            for (int ch = 0; ch < p.channels; ++ch) {
                SCOPED_TRACE(testing::Message()
                             << "pattern " << pi << " row " << r << " channel " << ch);
                const XmCell& c = p.at(r, ch);
                const int note = mod.get_pattern_row_channel_command(int(pi), r, ch,
                                                                     openmpt::module::command_note);
                const int ins = mod.get_pattern_row_channel_command(
                    int(pi), r, ch, openmpt::module::command_instrument);
                const int vol = mod.get_pattern_row_channel_command(
                    int(pi), r, ch, openmpt::module::command_volume);
                if (c.note == NOTE_OFF) {
                    EXPECT_EQ(note, 255);   // libopenmpt's key-off
                } else if (c.note) {
                    EXPECT_EQ(note, c.note + 12);   // libopenmpt counts from C-(-1)
                    ++notes;
                } else {
                    EXPECT_EQ(note, 0);
                }
                EXPECT_EQ(ins, c.instrument);
                const std::string vfx = mod.format_pattern_row_channel_command(
                    int(pi), r, ch, openmpt::module::command_volumeffect);
                if (c.volume >= 0x10 && c.volume <= 0x50) {
                    EXPECT_EQ(vfx, "v");
                    EXPECT_EQ(vol, c.volume - 0x10);
                } else if (c.volume) {   // the volume column's slides: 6x down, 7x up
                    ASSERT_TRUE(c.volume >> 4 == 6 || c.volume >> 4 == 7) << int(c.volume);
                    EXPECT_EQ(vfx, c.volume >> 4 == 6 ? "d" : "c");
                    EXPECT_EQ(vol, c.volume & 15);
                }
                const std::string fx = mod.format_pattern_row_channel_command(
                    int(pi), r, ch, openmpt::module::command_effect);
                const int param = mod.get_pattern_row_channel_command(
                    int(pi), r, ch, openmpt::module::command_parameter);
                if (c.effect || c.param) {
                    ASSERT_LT(c.effect, 16);
                    EXPECT_EQ(fx, std::string(1, "0123456789ABCDEF"[c.effect]));
                    EXPECT_EQ(param, c.param);
                } else {
                    EXPECT_EQ(fx, ".");
                }
            }
    }
    EXPECT_GT(notes, 500u);
}

TEST_P(SongTest, LoadsInXmp) {
    const std::string xmp = VZ_XMP_BIN;
    NEED_TOOL(!xmp.empty(), "xmp");
    const auto dir =
        std::filesystem::temp_directory_path() / ("vzassets-xmp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / GetParam().file;
    const auto bytes = write_xm(GetParam().compose());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto wav = dir / "out.raw";
    // Render the whole song to a raw file (16-bit stereo at 44.1 kHz, in the machine's byte
    // order: xmp 4.1's -Dendian option writes the opposite one) and check that every 8 s of it
    // sounds: neither silent nor noise (music changes little from one sample to the next).
    const std::string cmd = "'" + xmp + "' -q --norc -d file -o '" + wav.string() + "' '" +
                            path.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> pcm(raw.size() / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    ASSERT_GE(pcm.size() / 2, size_t(44100 * (GetParam().min_seconds - 1)));
    const size_t window = 44100 * 8 * 2;
    for (size_t start = 0; start + window <= pcm.size(); start += window) {
        SCOPED_TRACE(start / (44100 * 2));
        double energy = 0, steps = 0;
        for (size_t i = start + 2; i < start + window; ++i) {
            energy += double(pcm[i]) * pcm[i];
            steps += std::abs(pcm[i] - pcm[i - 2]);
        }
        const double level = std::sqrt(energy / window);
        EXPECT_GT(level, 300.0);
        EXPECT_LT(steps / window, level * 0.5);
    }
    const std::string load =
        "'" + xmp + "' --norc --load-only '" + path.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(load.c_str()), 0);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kit, SongTest, ::testing::ValuesIn(SONGS), [](const auto& info) {
    std::string f = info.param.file;
    return f.substr(0, f.find('.'));
});

// Every sample of both songs: no DC (mean below 0.001 of full scale), and a loop that joins
// without a click (the step from its end back to its start no larger than the steps inside
// it); one-shot samples start and end at silence.
TEST(Samples, HaveNoDcAndJoinWithoutClicks) {
    for (const XmModule& m : {compose_main_song(), compose_finale_song()})
        for (const XmInstrument& ins : m.instruments) {
            const XmSample& s = ins.sample;
            SCOPED_TRACE(m.name + " " + s.name);
            ASSERT_FALSE(s.data.empty());
            double sum = 0;
            for (int16_t v : s.data) sum += v;
            EXPECT_LT(std::fabs(sum / s.data.size() / 32768.0), 0.001);
            if (s.loop_length > 0) {
                const int end = s.loop_start + s.loop_length - 1;
                int inside = 0;
                for (int i = s.loop_start + 1; i <= end; ++i)
                    inside = std::max(inside, std::abs(s.data[i] - s.data[i - 1]));
                EXPECT_LE(std::abs(s.data[s.loop_start] - s.data[end]), inside);
            } else {
                EXPECT_LT(std::abs(s.data.front()), 330);
                EXPECT_LT(std::abs(s.data.back()), 330);
            }
            EXPECT_LT(std::abs(s.data.front()), 330) << "starts with a click";
            EXPECT_TRUE(ins.volume_envelope.points.empty() || ins.fadeout > 0)
                << "an envelope without a release";
        }
}

// The spectral centroid of `frames` frames of a sample from `start` (Hann window, direct DFT
// over the bins up to half the rate), in bins.
double centroid(const std::vector<int16_t>& d, size_t start, size_t frames) {
    const size_t n = 1024, hop = n / 2;
    std::vector<double> power(n / 2, 0.0);
    for (size_t at = start; at + n <= start + frames; at += hop)
        for (size_t k = 1; k < n / 2; k += 1) {
            double re = 0, im = 0;
            for (size_t i = 0; i < n; i += 1) {
                const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
                re += d[at + i] * w * std::cos(2 * M_PI * k * i / n);
                im -= d[at + i] * w * std::sin(2 * M_PI * k * i / n);
            }
            power[k] += re * re + im * im;
        }
    double sum = 0, moment = 0;
    for (size_t k = 1; k < n / 2; ++k) sum += power[k], moment += k * power[k];
    return moment / sum;
}

TEST(Samples, TunedSamplesHoldWholePeriodsAndLoopInside) {
    const XmSample looped[] = {synth_lead(), synth_pad(),   synth_bass(),
                               synth_stab(), synth_flute(), synth_epiano()};
    // 100 ms at the rate a tuned sample plays at C-4 (128 frames a cycle of middle C).
    const size_t tenth = size_t(261.6256 * 128 / 10);
    for (const XmSample& s : looped) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.data.size() % 128, 0u);
        EXPECT_EQ(s.loop_start % 128, 0);
        EXPECT_GT(s.loop_length, 0);
        EXPECT_EQ(size_t(s.loop_start + s.loop_length), s.data.size());
        EXPECT_EQ(s.relative_note, 24);
        // The timbre moves: the spectrum of the first 100 ms and of the last 100 ms (inside
        // the loop) differ in their centroid by 15 % or more.
        ASSERT_GE(s.data.size(), 2 * tenth);
        const double first = centroid(s.data, 0, tenth);
        const double last = centroid(s.data, s.data.size() - tenth, tenth);
        std::printf("%s: centroid %.2f -> %.2f\n", s.name.c_str(), first, last);
        EXPECT_GE(std::fabs(first - last) / std::min(first, last), 0.15);
    }
    // The plucked string is a one-shot, tuned like the others, dying away.
    const XmSample pluck = synth_pluck();
    EXPECT_EQ(pluck.loop_length, 0);
    EXPECT_EQ(pluck.relative_note, 24);
    const XmSample drums[] = {synth_kick(),  synth_snare(), synth_hat(), synth_open_hat(),
                              synth_crash(), synth_tom(),   pluck};
    for (const XmSample& s : drums) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.loop_length, 0);
        // A one-shot dies away: the last tenth is much quieter than the first.
        double head = 0, tail = 0;
        size_t n = s.data.size() / 10;
        for (size_t i = 0; i < n; ++i)
            head += std::abs(s.data[i]), tail += std::abs(s.data[s.data.size() - 1 - i]);
        EXPECT_LT(tail * 8, head);
    }
}

}   // namespace
