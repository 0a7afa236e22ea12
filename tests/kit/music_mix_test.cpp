// SPDX-License-Identifier: MIT
// The kit's songs as the music system plays them (libopenmpt with its default settings,
// 48 kHz 16-bit stereo): clean levels, a wide mix, dynamics that follow the sections, nothing
// above the audio band, and the tracker's own effects and grooves in the score.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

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

namespace {

constexpr int RATE = 48000;
constexpr double MAIN_PART_SECONDS = 195.0;   // the story the main module plays under
constexpr double FINALE_SECONDS = 180.0;      // nearly one pass of the finale's loop

struct Song {
    const char* file;
    XmModule (*compose)();
    double measured_seconds;   // the stretch the level figures cover
};
const Song SONGS[] = {
    {MAIN_MODULE_NAME, compose_main_song, MAIN_PART_SECONDS},
    {FINALE_MODULE_NAME, compose_finale_song, FINALE_SECONDS},
};
// Named by its file in test names and messages.
void PrintTo(const Song& s, std::ostream* os) { *os << s.file; }

// Interleaved stereo, as the music system renders it; with `only`, the channels outside it
// muted (a stem).
std::vector<int16_t> render(const XmModule& m, double seconds, std::set<int> only = {}) {
    openmpt::module_ext mod(write_xm(m));
    mod.set_repeat_count(-1);
    mod.ctl_set_integer("dither", 0);   // as the music system plays it: every run the same
    if (!only.empty()) {
        auto* live = static_cast<openmpt::ext::interactive*>(
            mod.get_interface(openmpt::ext::interactive_id));
        for (int ch = 0; ch < mod.get_num_channels(); ++ch)
            live->set_channel_mute_status(ch, !only.count(ch));
    }
    std::vector<int16_t> pcm(size_t(seconds * RATE) * 2);
    size_t done = 0;
    while (done < pcm.size() / 2) {
        const size_t got =
            mod.read_interleaved_stereo(RATE, pcm.size() / 2 - done, pcm.data() + done * 2);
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

// K-weighted energy (as an EBU meter weighs it) per 0.1 s, summed over both channels.
std::vector<double> weighted_energy(const std::vector<int16_t>& pcm) {
    struct Biquad {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double operator()(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            return y;
        }
    };
    const size_t hop = RATE / 10;
    std::vector<double> energy((pcm.size() / 2 + hop - 1) / hop, 0.0);
    for (int ch = 0; ch < 2; ++ch) {
        Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                     0.73248077421585};
        Biquad hp{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            const double y = hp(shelf(pcm[i * 2 + ch] / 32768.0));
            energy[i / hop] += y * y;
        }
    }
    for (double& e : energy) e /= double(hop);
    return energy;
}

double lufs(double mean_energy) { return -0.691 + 10 * std::log10(mean_energy + 1e-12); }

// Short-term loudness: 3 s windows every 0.1 s.
std::vector<double> short_term_loudness(const std::vector<int16_t>& pcm) {
    const std::vector<double> energy = weighted_energy(pcm);
    std::vector<double> out;
    for (size_t b = 0; b + 30 <= energy.size(); ++b) {
        double e = 0;
        for (size_t j = b; j < b + 30; ++j) e += energy[j];
        out.push_back(lufs(e / 30));
    }
    return out;
}

// Integrated loudness of seconds `from` to `to`: 400 ms blocks every 0.1 s, gated at -70 LUFS
// and 10 LU below the ungated mean.
double integrated_loudness(const std::vector<double>& energy, double from, double to) {
    std::vector<double> blocks;
    for (size_t b = size_t(from * 10); b + 4 <= size_t(to * 10) && b + 4 <= energy.size(); ++b)
        blocks.push_back((energy[b] + energy[b + 1] + energy[b + 2] + energy[b + 3]) / 4);
    auto gated_mean = [&](double gate) {
        double sum = 0;
        size_t n = 0;
        for (double e : blocks)
            if (lufs(e) > gate) sum += e, ++n;
        return n ? sum / n : 0.0;
    };
    return lufs(gated_mean(lufs(gated_mean(-70)) - 10));
}
// The plain mean loudness of seconds `from` to `to`, silence and all.
double ungated_loudness(const std::vector<double>& energy, double from, double to) {
    double e = 0;
    for (size_t b = size_t(from * 10); b < size_t(to * 10); ++b) e += energy[b];
    return lufs(e / ((to - from) * 10));
}
double integrated_loudness(const std::vector<int16_t>& pcm) {
    return integrated_loudness(weighted_energy(pcm), 0, 1e9);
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

// The share of the energy between `lo` and `hi` Hz in the whole (mid channel, Hann windows of
// 4096 frames every 0.25 s), in dB.
double band_share(const std::vector<int16_t>& pcm, double lo, double hi) {
    const size_t n = 4096;
    double total = 0, band = 0;
    for (size_t start = 0; start + n < pcm.size() / 2; start += RATE / 4) {
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < n; ++i)
            a[i] = (pcm[(start + i) * 2] + pcm[(start + i) * 2 + 1]) / 65536.0 *
                   (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
        fft(a);
        for (size_t k = 1; k < n / 2; ++k) {
            const double f = k * double(RATE) / n, p = std::norm(a[k]);
            total += p;
            if (f >= lo && f < hi) band += p;
        }
    }
    return 10 * std::log10(band / total);
}

class MixTest : public ::testing::TestWithParam<Song> {};

TEST_P(MixTest, HasNoDcNoClippingAndATruePeakBelowMinusOneDb) {
    const auto& pcm = rendered(GetParam());
    ASSERT_GE(pcm.size(), size_t(GetParam().measured_seconds * RATE * 2) - 2);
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
    EXPECT_LT(band_share(rendered(GetParam()), 19000, RATE), -50.0);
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
    for (const char* e : {"0", "3", "4", "8", "9", "E"})
        EXPECT_TRUE(effects.count(e))
            << e;   // arpeggio, tone portamento, vibrato, panning, sample offset, extended
    EXPECT_FALSE(volume.empty());
}

INSTANTIATE_TEST_SUITE_P(Kit, MixTest, ::testing::ValuesIn(SONGS), [](const auto& info) {
    std::string f = info.param.file;
    return f.substr(0, f.find('.'));
});

TEST(MainSong, FollowsTheStoryWithItsDynamics) {
    const std::vector<double> st = short_term_loudness(rendered(SONGS[0]));
    ASSERT_GT(st.size(), 1800u);
    const double range = loudness_range(st);
    std::printf("main part: loudness range %.1f LU\n", range);
    EXPECT_GE(range, 6.0);
    EXPECT_LE(range, 9.0);
    // The climax comes late in the story, and the intro starts well below it.
    const size_t loudest = size_t(std::max_element(st.begin(), st.end()) - st.begin());
    EXPECT_GT(loudest / 10.0, 140.0);
    EXPECT_LT(loudest / 10.0, MAIN_PART_SECONDS);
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
    const size_t seam = size_t(len * RATE);
    ASSERT_GT(pcm.size() / 2, seam + 2 * RATE);
    auto level = [&](size_t from, size_t to) {
        double e = 0;
        for (size_t i = from; i < to; ++i)
            e += double(pcm[i * 2]) * pcm[i * 2] + double(pcm[i * 2 + 1]) * pcm[i * 2 + 1];
        return 10 * std::log10(e / (to - from) + 1);
    };
    // About as loud on both sides of the loop point, and no step there larger than the
    // largest elsewhere in the song.
    EXPECT_NEAR(level(seam - 2 * RATE, seam), level(seam, seam + 2 * RATE), 4.0);
    auto largest_step = [&](size_t from, size_t to) {
        int s = 0;
        for (size_t i = from + 1; i < to; ++i)
            for (int ch = 0; ch < 2; ++ch)
                s = std::max(s, std::abs(pcm[i * 2 + ch] - pcm[(i - 1) * 2 + ch]));
        return s;
    };
    EXPECT_LE(largest_step(seam - 480, seam + 480), largest_step(0, seam - 480));
}

// The channels of the band (see the Music section of tools/assets/README.md).
constexpr int LEAD_CHANNEL = 0, ARP_CHANNEL = 6, BASS_CHANNEL = 7;
const std::set<int> DRUM_CHANNELS = {8, 9, 10, 11};

// The notes struck on one channel, in playing order: where (section, row) and the pitch (MIDI).
struct Struck {
    size_t section;
    int row, midi;
};
std::vector<Struck> struck(const XmModule& m, int channel) {
    std::vector<Struck> out;
    for (size_t o = 0; o < m.order.size(); ++o) {
        const XmPattern& p = m.patterns[size_t(m.order[o])];
        for (int r = 0; r < p.rows; ++r) {
            const XmCell& c = p.at(r, channel);
            if (c.note && c.note != NOTE_OFF && c.instrument) out.push_back({o, r, c.note + 11});
        }
    }
    return out;
}

double median(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

struct Score {
    const char* file;
    XmModule (*compose)();
    std::vector<SectionPlan> (*plan)();
    double section_seconds;
};
const Score SCORES[] = {
    {MAIN_MODULE_NAME, compose_main_song, main_song_plan, 8.0},
    {FINALE_MODULE_NAME, compose_finale_song, finale_song_plan, 9.6},
};
void PrintTo(const Score& s, std::ostream* os) { *os << s.file; }

class ScoreTest : public ::testing::TestWithParam<Score> {};

// The lead is a tune, not a broken chord: mostly steps, some notes against the chord on the
// beat (suspensions, appoggiaturas), some anticipations a sixteenth early, away from the
// arpeggio's register, and a motif of four notes that comes back in every chorus.
TEST_P(ScoreTest, LeadIsAMelody) {
    const XmModule m = GetParam().compose();
    const std::vector<SectionPlan> plan = GetParam().plan();
    ASSERT_EQ(plan.size(), m.order.size());
    const std::vector<Struck> lead = struck(m, LEAD_CHANNEL);
    ASSERT_GT(lead.size(), 200u);
    size_t steps = 0, beats = 0, chord_beats = 0, offbeat = 0;
    std::vector<int> pitches;
    for (size_t i = 0; i < lead.size(); ++i) {
        const Struck& n = lead[i];
        pitches.push_back(n.midi);
        if (i > 0) {
            const int d = std::abs(n.midi - lead[i - 1].midi);
            if (d == 1 || d == 2) ++steps;
        }
        if (n.row % 2) ++offbeat;
        if (n.row % 4 == 0) {
            ++beats;
            if (plan[n.section].chord[size_t(n.row)] >> (n.midi % 12) & 1) ++chord_beats;
        }
    }
    const double step_share = 100.0 * steps / (lead.size() - 1);
    const double chord_share = 100.0 * chord_beats / beats;
    const double offbeat_share = 100.0 * offbeat / lead.size();
    std::vector<int> arp;
    for (const Struck& n : struck(m, ARP_CHANNEL)) arp.push_back(n.midi);
    const double apart = std::fabs(median(pitches) - median(arp));
    std::printf(
        "%s: steps %.0f %%, chord tones on the beat %.0f %%, sixteenth off-beats %.0f %%, "
        "lead and arpeggio %.1f semitones apart\n",
        GetParam().file, step_share, chord_share, offbeat_share, apart);
    EXPECT_GE(step_share, 50.0);
    EXPECT_GE(chord_share, 60.0);
    EXPECT_LE(chord_share, 75.0);
    EXPECT_GE(offbeat_share, 10.0);
    EXPECT_LE(offbeat_share, 25.0);
    EXPECT_GE(apart, 7.0);

    // The motif: three intervals in a row (four notes, in any key) found in every chorus.
    std::set<std::vector<int>> common;
    bool first = true;
    for (size_t o = 0; o < plan.size(); ++o) {
        if (!plan[o].chorus) continue;
        std::vector<int> notes;
        for (const Struck& n : lead)
            if (n.section == o) notes.push_back(n.midi);
        std::set<std::vector<int>> here;
        for (size_t i = 0; i + 3 < notes.size(); ++i)
            here.insert({notes[i + 1] - notes[i], notes[i + 2] - notes[i + 1],
                         notes[i + 3] - notes[i + 2]});
        if (first) {
            common = here;
        } else {
            std::set<std::vector<int>> both;
            for (const auto& x : here)
                if (common.count(x)) both.insert(x);
            common = both;
        }
        first = false;
    }
    for (const auto& motif : common)
        std::printf("  in every chorus: intervals %+d %+d %+d\n", motif[0], motif[1], motif[2]);
    EXPECT_FALSE(first) << "no chorus";
    EXPECT_FALSE(common.empty()) << "no motif of four notes in every chorus";
}

INSTANTIATE_TEST_SUITE_P(Kit, ScoreTest, ::testing::ValuesIn(SCORES), [](const auto& info) {
    std::string f = info.param.file;
    return f.substr(0, f.find('.'));
});

// The main part's mix and form: the lead above the bass, the low middle not crowded, a lean
// first chorus well below the climax, and the bar's stop before the key change.
TEST(MainSong, MixesTheLeadOnTopAndBuildsToTheClimax) {
    const XmModule m = compose_main_song();
    const std::vector<SectionPlan> plan = main_song_plan();
    const auto& mix = rendered(SONGS[0]);
    const double lead = integrated_loudness(render(m, MAIN_PART_SECONDS, {LEAD_CHANNEL}));
    const double bass = integrated_loudness(render(m, MAIN_PART_SECONDS, {BASS_CHANNEL}));
    const double low_middle = band_share(mix, 150, 600);
    const std::vector<double> energy = weighted_energy(mix);
    double first_chorus = 0, climax = 0, stop = 0, before_stop = 0;
    int climaxes = 0;
    for (size_t o = 0; o < plan.size(); ++o) {
        const double t = o * 8.0;
        if (plan[o].part == "chorus" && first_chorus == 0)
            first_chorus = integrated_loudness(energy, t, t + 16);
        if (plan[o].part == "climax" && t + 8 <= MAIN_PART_SECONDS)
            climax += integrated_loudness(energy, t, t + 8), ++climaxes;
        if (plan[o].stop) {
            stop = ungated_loudness(energy, t + 6, t + 8);
            before_stop = ungated_loudness(energy, t + 4, t + 6);
        }
    }
    ASSERT_GT(climaxes, 0);
    climax /= climaxes;
    std::printf(
        "lead %.1f LUFS, bass %.1f LUFS; 150-600 Hz %.1f dB; first chorus %.1f, climax "
        "%.1f LUFS; the stop bar %.1f below the bar before\n",
        lead, bass, low_middle, first_chorus, climax, before_stop - stop);
    EXPECT_GE(lead - bass, 1.0);
    EXPECT_LE(low_middle, -5.5);
    EXPECT_LE(first_chorus, climax - 3.0);
    EXPECT_GE(before_stop - stop, 6.0);
}

// The finale's mix: a bright lead, presence in the mix, an uncrowded low middle, drums that
// are heard.
TEST(FinaleSong, IsBrightWithDrumsThatAreHeard) {
    const XmModule m = compose_finale_song();
    const auto& mix = rendered(SONGS[1]);
    const auto lead = render(m, FINALE_SECONDS, {LEAD_CHANNEL});
    const double lead_top = band_share(lead, 2500, RATE / 2);
    const double presence = band_share(mix, 2500, 6000);
    const double low_middle = band_share(mix, 150, 600);
    const double drums =
        integrated_loudness(render(m, FINALE_SECONDS, DRUM_CHANNELS)) - integrated_loudness(mix);
    std::printf(
        "finale: lead above 2.5 kHz %.1f dB, 2.5-6 kHz %.1f dB, 150-600 Hz %.1f dB, drums "
        "%.1f LU\n",
        lead_top, presence, low_middle, drums);
    EXPECT_LE(low_middle, -5.5);
    EXPECT_GE(lead_top, -18.0);
    EXPECT_GE(presence, -20.0);
    EXPECT_GE(drums, -9.0);
}

// The finale lasts three minutes, does not sag at its loop point, and its second pass is the
// first again, sample for sample, past the first bar (where the end's last note and tails ring
// on into the second pass).
TEST(FinaleSong, LastsThreeMinutesAndLoopsTheSame) {
    const XmModule m = compose_finale_song();
    const double len = openmpt::module(write_xm(m)).get_duration_seconds();
    EXPECT_GE(len, 180.0);
    const std::vector<int16_t> pcm = render(m, 2 * len + 10);
    const size_t seam = size_t(std::lround(len * RATE));
    ASSERT_GE(pcm.size() / 2, 2 * seam);
    const std::vector<double> energy = weighted_energy(pcm);
    const double whole = integrated_loudness(energy, 0, len);
    const double before = integrated_loudness(energy, len - 4.8, len);
    const double after = integrated_loudness(energy, len, len + 4.8);
    std::printf("finale %.1f s; %.1f LUFS, %.1f before the loop, %.1f after\n", len, whole, before,
                after);
    EXPECT_GE(before, whole - 2.0);
    EXPECT_GE(after, whole - 2.0);
    const size_t settled = size_t(2.4 * RATE) * 2;
    size_t differ = 0;
    for (size_t i = settled; i < seam * 2; ++i)
        if (pcm[i] != pcm[seam * 2 + i]) ++differ;
    EXPECT_EQ(differ, 0u);
}

}   // namespace
