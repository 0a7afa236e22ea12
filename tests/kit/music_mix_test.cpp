// The kit's songs as the music system plays them (libopenmpt with its default settings,
// 48 kHz 16-bit stereo): clean levels, a wide mix, dynamics that follow the sections, nothing
// above the audio band, and the tracker's own effects and grooves in the score.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "asset_table.h"
#include "music.h"
#include "xm.h"

namespace vzassets {
namespace {

constexpr int kRate = 48000;
constexpr double kMainPartSeconds = 195.0;   // the story the main module plays under

struct Song {
    const char* file;
    XmModule (*compose)();
    double measured_seconds;   // the stretch the level figures cover
};
const Song kSongs[] = {
    {kMainModuleName, compose_main_song, kMainPartSeconds},
    {kFinaleModuleName, compose_finale_song, kFinaleModuleMinSeconds},
};
// Named by its file in test names and messages.
void PrintTo(const Song& s, std::ostream* os) { *os << s.file; }

// Interleaved stereo, as the music system renders it.
std::vector<int16_t> render(const XmModule& m, double seconds) {
    openmpt::module mod(write_xm(m));
    mod.set_repeat_count(-1);
    std::vector<int16_t> pcm(size_t(seconds * kRate) * 2);
    size_t done = 0;
    while (done < pcm.size() / 2) {
        const size_t got =
            mod.read_interleaved_stereo(kRate, pcm.size() / 2 - done, pcm.data() + done * 2);
        if (!got) break;
        done += got;
    }
    pcm.resize(done * 2);
    return pcm;
}

const std::vector<int16_t>& rendered(const Song& s) {
    static std::map<std::string, std::vector<int16_t>> cache;
    auto it = cache.find(s.file);
    if (it == cache.end())
        it = cache.emplace(s.file, render(s.compose(), s.measured_seconds)).first;
    return it->second;
}

// The largest value between and on the samples of one channel, 4x oversampled through a
// windowed sinc (as a true-peak meter does), looked at around the loudest samples.
double true_peak(const std::vector<int16_t>& pcm) {
    double sample_peak = 0;
    for (int16_t v : pcm) sample_peak = std::max(sample_peak, std::fabs(v / 32768.0));
    double peak = sample_peak;
    const long frames = long(pcm.size() / 2), taps = 16;
    for (int ch = 0; ch < 2; ++ch)
        for (long n = taps; n + taps < frames; ++n) {
            if (std::fabs(pcm[n * 2 + ch] / 32768.0) < sample_peak * 0.5) continue;
            for (int k = 1; k < 4; ++k) {
                double acc = 0;
                for (long j = -taps + 1; j <= taps; ++j) {
                    const double x = j - k / 4.0;
                    const double w = 0.5 + 0.5 * std::cos(M_PI * x / taps);
                    acc += pcm[(n + j) * 2 + ch] / 32768.0 * std::sin(M_PI * x) / (M_PI * x) * w;
                }
                peak = std::max(peak, std::fabs(acc));
            }
        }
    return peak;
}

// Short-term loudness (K-weighted, 3 s windows every 0.1 s) as an EBU meter computes it.
std::vector<double> short_term_loudness(const std::vector<int16_t>& pcm) {
    struct Biquad {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double operator()(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            return y;
        }
    };
    const size_t hop = kRate / 10;
    std::vector<double> energy;   // per 0.1 s, summed over both channels
    for (int ch = 0; ch < 2; ++ch) {
        Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                     0.73248077421585};
        Biquad hp{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            const double y = hp(shelf(pcm[i * 2 + ch] / 32768.0));
            if (i / hop >= energy.size()) energy.push_back(0);
            energy[i / hop] += y * y;
        }
    }
    std::vector<double> out;
    for (size_t b = 0; b + 30 <= energy.size(); ++b) {
        double e = 0;
        for (size_t j = b; j < b + 30; ++j) e += energy[j];
        out.push_back(-0.691 + 10 * std::log10(e / (30.0 * hop) + 1e-12));
    }
    return out;
}

// Loudness range: the spread between the 10th and 95th percentiles of the gated short-term
// loudness.
double loudness_range(std::vector<double> st) {
    std::vector<double> gated;
    double power = 0;
    for (double l : st)
        if (l > -70) gated.push_back(l), power += std::pow(10, l / 10);
    const double relative = 10 * std::log10(power / gated.size()) - 20;
    std::vector<double> kept;
    for (double l : gated)
        if (l > relative) kept.push_back(l);
    std::sort(kept.begin(), kept.end());
    auto pct = [&](double p) { return kept[size_t(p * (kept.size() - 1))]; };
    return pct(0.95) - pct(0.10);
}

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wn = 1;
            for (size_t j = 0; j < len / 2; ++j, wn *= w) {
                const auto u = a[i + j], v = a[i + j + len / 2] * wn;
                a[i + j] = u + v, a[i + j + len / 2] = u - v;
            }
        }
    }
}

class MixTest : public ::testing::TestWithParam<Song> {};

TEST_P(MixTest, HasNoDcNoClippingAndATruePeakBelowMinusOneDb) {
    const auto& pcm = rendered(GetParam());
    ASSERT_GE(pcm.size(), size_t(GetParam().measured_seconds * kRate * 2) - 2);
    double sum[2] = {0, 0};
    size_t clipped = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        sum[i % 2] += pcm[i] / 32768.0;
        if (pcm[i] >= 32767 || pcm[i] <= -32767) ++clipped;
    }
    for (double s : sum) EXPECT_LT(std::fabs(s / (pcm.size() / 2)), 0.001);
    EXPECT_EQ(clipped, 0u);
    EXPECT_LE(20 * std::log10(true_peak(pcm)), -1.0);
}

TEST_P(MixTest, IsWide) {
    // Side (L-R)/2 at most 12 dB below mid (L+R)/2, over all the measured stretch.
    const auto& pcm = rendered(GetParam());
    double mid = 0, side = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const double l = pcm[i] / 32768.0, r = pcm[i + 1] / 32768.0;
        mid += (l + r) * (l + r) / 4, side += (l - r) * (l - r) / 4;
    }
    EXPECT_GE(10 * std::log10(side / mid), -12.0);
}

TEST_P(MixTest, HoldsNothingAboveTheAudioBand) {
    // Band-limited samples: what lies above 19 kHz is at least 50 dB below the whole.
    const auto& pcm = rendered(GetParam());
    const size_t n = 4096;
    double total = 0, above = 0;
    for (size_t start = 0; start + n < pcm.size() / 2; start += kRate) {
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < n; ++i)
            a[i] = (pcm[(start + i) * 2] + pcm[(start + i) * 2 + 1]) / 65536.0 *
                   (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
        fft(a);
        for (size_t k = 1; k < n / 2; ++k) {
            const double p = std::norm(a[k]);
            total += p;
            if (k * double(kRate) / n > 19000) above += p;
        }
    }
    EXPECT_LT(10 * std::log10(above / total), -50.0);
}

TEST_P(MixTest, UsesTheTrackersOwnEffects) {
    // At least five kinds of effect-column command, and volume-column slides besides.
    const XmModule m = GetParam().compose();
    openmpt::module mod(write_xm(m));
    std::set<std::string> effects, volume;
    for (int p = 0; p < mod.get_num_patterns(); ++p)
        for (int r = 0; r < mod.get_pattern_num_rows(p); ++r)
            for (int ch = 0; ch < mod.get_num_channels(); ++ch) {
                const std::string e = mod.format_pattern_row_channel_command(
                    p, r, ch, openmpt::module::command_effect);
                const std::string v = mod.format_pattern_row_channel_command(
                    p, r, ch, openmpt::module::command_volumeffect);
                if (e != ".") effects.insert(e);
                if (v != " " && v != "v") volume.insert(v);
            }
    std::string all;
    for (const auto& e : effects) all += e;
    SCOPED_TRACE(all);
    EXPECT_GE(effects.size(), 5u);
    for (const char* e : {"0", "3", "4", "8", "E"})
        EXPECT_TRUE(effects.count(e))
            << e;   // arpeggio, tone portamento, vibrato, panning, extended
    EXPECT_FALSE(volume.empty());
}

INSTANTIATE_TEST_SUITE_P(Kit, MixTest, ::testing::ValuesIn(kSongs), [](const auto& info) {
    std::string f = info.param.file;
    return f.substr(0, f.find('.'));
});

TEST(MainSong, FollowsTheStoryWithItsDynamics) {
    const std::vector<double> st = short_term_loudness(rendered(kSongs[0]));
    ASSERT_GT(st.size(), 1800u);
    EXPECT_GE(loudness_range(st), 6.0);
    // The climax comes late in the story, and the intro starts well below it.
    const size_t loudest = size_t(std::max_element(st.begin(), st.end()) - st.begin());
    EXPECT_GT(loudest / 10.0, 140.0);
    EXPECT_LT(loudest / 10.0, kMainPartSeconds);
    EXPECT_LT(st[20], st[loudest] - 8.0);
}

TEST(MainSong, HasFourDistinctDrumGroovesAndFills) {
    // The drum channels (kick, snare, hats, toms and cymbals: the last four) of each pattern
    // in the order, as libopenmpt reads them back.
    const XmModule m = compose_main_song();
    openmpt::module mod(write_xm(m));
    const int channels = mod.get_num_channels();
    std::set<std::string> patterns, bars;
    int crashes = 0;
    for (int o = 0; o < mod.get_num_orders(); ++o) {
        const int p = mod.get_order_pattern(o);
        std::string pattern;
        for (int bar = 0; bar < 4; ++bar) {
            std::string cells;
            for (int r = bar * 16; r < bar * 16 + 16; ++r)
                for (int ch = channels - 4; ch < channels; ++ch) {
                    cells += mod.format_pattern_row_channel(p, r, ch);
                    if (ch == channels - 1 && r == 0 &&
                        mod.get_pattern_row_channel_command(
                            p, r, ch, openmpt::module::command_instrument) == 11)
                        ++crashes;
                }
            bars.insert(cells);
            pattern += cells;
        }
        patterns.insert(pattern);
    }
    EXPECT_GE(patterns.size(), 4u);
    EXPECT_GE(bars.size(), 12u);
    EXPECT_GE(crashes, 8);
}

TEST(FinaleSong, LoopsWithoutASeam) {
    const XmModule m = compose_finale_song();
    const double len = openmpt::module(write_xm(m)).get_duration_seconds();
    const std::vector<int16_t> pcm = render(m, len + 4);
    const size_t seam = size_t(len * kRate);
    ASSERT_GT(pcm.size() / 2, seam + 2 * kRate);
    auto level = [&](size_t from, size_t to) {
        double e = 0;
        for (size_t i = from; i < to; ++i)
            e += double(pcm[i * 2]) * pcm[i * 2] + double(pcm[i * 2 + 1]) * pcm[i * 2 + 1];
        return 10 * std::log10(e / (to - from) + 1);
    };
    // About as loud on both sides of the loop point, and no step there larger than the
    // largest elsewhere in the song.
    EXPECT_NEAR(level(seam - 2 * kRate, seam), level(seam, seam + 2 * kRate), 4.0);
    auto largest_step = [&](size_t from, size_t to) {
        int s = 0;
        for (size_t i = from + 1; i < to; ++i)
            for (int ch = 0; ch < 2; ++ch)
                s = std::max(s, std::abs(pcm[i * 2 + ch] - pcm[(i - 1) * 2 + ch]));
        return s;
    };
    EXPECT_LE(largest_step(seam - 480, seam + 480), largest_step(0, seam - 480));
}

}   // namespace
}   // namespace vzassets
