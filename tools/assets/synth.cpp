// Sample synthesis. Tuned instruments are additive: every partial is a sine with a whole number
// of cycles in the loop, shaped by an analytic filter response, so that nothing lies above the
// band a note can carry and every loop joins without a click. Drums are synthesised at the
// output rate in three layers (click, body, tail) through biquad filters.
#include <algorithm>
#include <cmath>
#include <functional>

#include "music.h"

namespace vzassets {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPeriod = 128;   // frames per cycle of the tuned samples
// Drums play at C-4 with relative note +30 and finetune +32: 48 kHz, the music system's rate.
const double kDrumRate = 8363.0 * std::pow(2.0, (30 + 32 / 128.0) / 12.0);

int16_t to16(double v) {
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// Peak to `level`, mean to zero, into 16 bits.
std::vector<int16_t> finish(std::vector<double> w, double level) {
    double peak = 1e-9;
    for (double v : w) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> out;
    out.reserve(w.size());
    for (double v : w) out.push_back(to16(v / peak * level));
    return out;
}

// The magnitude of a two-pole low-pass at x = frequency / cutoff, with resonance q.
double lowpass(double x, double q) {
    return 1.0 / std::sqrt((1 - x * x) * (1 - x * x) + x * x / (q * q));
}

// One voice of an additive sample: `cycles` fundamental cycles over the sample's length,
// harmonic k with amplitude amp(k, t) where t runs from 0 to 1 over the sample.
struct Voice {
    double cycles;
    int harmonics;
    std::function<double(int, double)> amp;
};

std::vector<double> additive(size_t frames, const std::vector<Voice>& voices) {
    std::vector<double> w(frames, 0.0);
    for (const Voice& v : voices)
        for (int k = 1; k <= v.harmonics; ++k) {
            const double step = 2 * kPi * k * v.cycles / frames;
            for (size_t i = 0; i < frames; ++i) {
                // The amplitude changes only where a cycle begins (where every partial is at 0), so
                // each cycle is free of DC however fast the sound changes.
                const double a = v.amp(k, std::floor(i * v.cycles / frames) / v.cycles);
                if (a != 0) w[i] += a * std::sin(step * i);
            }
        }
    return w;
}

XmSample tuned(const char* name, std::vector<double> wave, int loop_start, double level = 0.9) {
    XmSample s;
    s.name = name;
    s.loop_start = loop_start;
    s.loop_length = static_cast<int>(wave.size()) - loop_start;
    s.data = finish(std::move(wave), level);
    s.relative_note = 24;
    s.finetune = 2;
    return s;
}

// Biquad filters (RBJ cookbook) at the drum rate.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad make(const char* kind, double f, double q) {
        const double w = 2 * kPi * f / kDrumRate, c = std::cos(w), al = std::sin(w) / (2 * q);
        Biquad b;
        double a0 = 1 + al;
        if (kind[0] == 'l')
            b.b0 = (1 - c) / 2, b.b1 = 1 - c, b.b2 = (1 - c) / 2;
        else if (kind[0] == 'h')
            b.b0 = (1 + c) / 2, b.b1 = -(1 + c), b.b2 = (1 + c) / 2;
        else
            b.b0 = al, b.b1 = 0, b.b2 = -al;   // band-pass, 0 dB peak
        b.a1 = -2 * c / a0, b.a2 = (1 - al) / a0;
        b.b0 /= a0, b.b1 /= a0, b.b2 /= a0;
        return b;
    }
    double operator()(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Deterministic white noise in -1..1.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    double operator()() {
        state = state * 1664525u + 1013904223u;
        return (static_cast<int32_t>(state) >> 8) / 8388608.0;
    }
};

// A drum sample: the layers summed, band-limited, rid of DC and faded to silence at its end.
XmSample drum(const char* name, std::vector<double> w, double level) {
    Biquad hp = Biquad::make("high", 25, 0.7), lp1 = Biquad::make("low", 15000, 0.7),
           lp2 = Biquad::make("low", 15000, 0.7);
    for (double& v : w) v = lp2(lp1(hp(v)));
    const size_t n = w.size(), fade = n / 8;
    for (size_t i = 0; i < fade; ++i) w[n - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * i / fade);
    for (size_t i = 0; i < std::min<size_t>(16, n); ++i) w[i] *= i / 16.0;
    // What DC is left goes out through a smooth bump over the whole sample (its ends stay at 0).
    double mean = 0, bump = 0;
    for (size_t i = 0; i < n; ++i) mean += w[i], bump += std::sin(kPi * i / n);
    for (size_t i = 0; i < n; ++i) w[i] -= mean / bump * std::sin(kPi * i / n);
    XmSample s;
    s.name = name;
    s.data = finish(std::move(w), level);
    s.relative_note = 30;   // with finetune +32: C-4 plays at 48 kHz
    s.finetune = 32;
    return s;
}

std::vector<double> frames_of(double seconds) {
    return std::vector<double>(size_t(kDrumRate * seconds), 0.0);
}

// Inharmonic square-ish partials of a cymbal or a hat, as sines (no aliasing).
double metal(double t, double scale) {
    static const double partials[6] = {2430, 3250, 4180, 5310, 6680, 8190};
    double v = 0;
    for (double f : partials)
        for (int k = 1; k <= 5 && k * f * scale < 16000; k += 2)
            v += std::sin(2 * kPi * k * f * scale * t) / k;
    return v;
}

}   // namespace

XmSample synth_lead() {
    // Two detuned pulse waves (widths 1/2 and 3/10; 128 and 129 cycles in the loop) through a
    // resonant low-pass at the 7th harmonic.
    const size_t frames = size_t(kPeriod) * 128;
    auto pulse = [](double duty) {
        return [duty](int k, double) {
            return 2 * std::sin(k * kPi * duty) / (k * kPi) * lowpass(k / 7.0, 1.4);
        };
    };
    return tuned("lead", additive(frames, {{128, 14, pulse(0.5)}, {129, 14, pulse(0.3)}}), 0, 0.85);
}

XmSample synth_pad() {
    // Three saws 128, 129 and 127 cycles to the loop, darkened by a gentle low-pass.
    const size_t frames = size_t(kPeriod) * 128;
    auto saw = [](int k, double) { return lowpass(k / 5.0, 0.8) / k; };
    return tuned("pad", additive(frames, {{128, 20, saw}, {129, 20, saw}, {127, 20, saw}}), 0);
}

XmSample synth_bass() {
    // A saw whose filter closes from the 14th to the 3rd harmonic over 24 cycles (a pluck), then
    // holds; a stronger fundamental keeps the body.
    const int attack = 24, hold = 8, total = attack + hold;
    const size_t frames = size_t(kPeriod) * total;
    auto saw = [=](int k, double t) {
        const double c = std::min(1.0, t * total / attack);
        const double cutoff = 3 + 11 * std::pow(1 - c, 2);
        return lowpass(k / cutoff, 1.6) / k;
    };
    auto body = [=](int k, double t) { return saw(k, t) + (k == 1 ? 0.5 : 0.0); };
    return tuned("bass", additive(frames, {{double(total), 28, body}}), kPeriod * attack);
}

XmSample synth_pluck() {
    // An electric piano: upper partials die away over the attack, a soft tone is looped.
    const int attack = 48, hold = 8, total = attack + hold;
    const size_t frames = size_t(kPeriod) * total;
    auto partial = [=](int k, double t) {
        static const double a[8] = {1, 0.55, 0.22, 0.3, 0.08, 0.12, 0.0, 0.05};
        const double age = std::min(t * total, double(attack - 8));
        return k == 1 ? 1.0 : a[k - 1] * std::exp(-age / (k > 3 ? 4.0 : 10.0));
    };
    return tuned("pluck", additive(frames, {{double(total), 8, partial}}), kPeriod * attack);
}

XmSample synth_stab() {
    // A brassy stab for arpeggios: a bright saw whose filter closes quickly, looped dark.
    const int attack = 12, hold = 8, total = attack + hold;
    const size_t frames = size_t(kPeriod) * total;
    auto saw = [=](int k, double t) {
        const double c = std::min(1.0, t * total / attack);
        return lowpass(k / (2.5 + 7 * (1 - c)), 1.8) / k;
    };
    return tuned("stab", additive(frames, {{double(total), 12, saw}}), kPeriod * attack, 0.8);
}

XmSample synth_flute() {
    // A soft whistle: a sine with a little of the 2nd and 3rd harmonics, slightly detuned doubling.
    const size_t frames = size_t(kPeriod) * 64;
    auto tone = [](int k, double) { return k == 1 ? 1.0 : k == 2 ? 0.12 : 0.07; };
    auto shade = [](int k, double) { return k == 1 ? 0.25 : 0.0; };
    return tuned("flute", additive(frames, {{64, 3, tone}, {65, 1, shade}}), 0);
}

XmSample synth_kick() {
    std::vector<double> w = frames_of(0.42);
    Noise noise(0x1234567u);
    Biquad click_bp = Biquad::make("band", 3500, 0.9);
    double ph = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = i / kDrumRate;
        const double click = click_bp(noise()) * std::exp(-t * 900) * 1.2;
        const double f = 48 + 120 * std::exp(-t * 30);
        ph += 2 * kPi * f / kDrumRate;
        const double body = std::sin(ph) * std::exp(-t * 11);
        const double tail =
            std::sin(2 * kPi * 47 * t) * std::exp(-t * 6) * std::min(1.0, t * 40) * 0.3;
        w[i] = click + body + tail;
    }
    return drum("kick", w, 0.95);
}

XmSample synth_snare() {
    std::vector<double> w = frames_of(0.32);
    Noise noise(0x2468ACEu);
    Biquad click_hp = Biquad::make("high", 5000, 0.7), tail_bp = Biquad::make("band", 4200, 0.6);
    double p1 = 0, p2 = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = i / kDrumRate, n = noise();
        const double click = click_hp(n) * std::exp(-t * 700);
        p1 += 2 * kPi * (190 + 50 * std::exp(-t * 60)) / kDrumRate;
        p2 += 2 * kPi * (340 + 60 * std::exp(-t * 60)) / kDrumRate;
        const double body = (std::sin(p1) * 0.8 + std::sin(p2) * 0.4) * std::exp(-t * 28);
        const double tail = tail_bp(n) * std::exp(-t * 13) * 1.8;
        w[i] = click * 0.6 + body + tail;
    }
    return drum("snare", w, 0.92);
}

// A hat: high-passed noise and metal partials, dying away at `decay` per second.
static XmSample hat(const char* name, double seconds, uint32_t seed, double cutoff,
                    double metal_level, double decay) {
    std::vector<double> w = frames_of(seconds);
    Noise noise(seed);
    Biquad hp = Biquad::make("high", cutoff, 0.8);
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = i / kDrumRate;
        w[i] = (hp(noise()) + metal_level * metal(t, 1.0)) * std::exp(-t * decay) *
               std::min(1.0, t * 3000);
    }
    return drum(name, w, 0.8);
}

XmSample synth_hat() { return hat("hat", 0.09, 0xBADC0DEu, 7500, 0.12, 55); }
XmSample synth_open_hat() { return hat("open hat", 0.55, 0xFACADEu, 6800, 0.15, 7); }

XmSample synth_crash() {
    std::vector<double> w = frames_of(2.0);
    Noise noise(0xC0FFEEu);
    Biquad hp = Biquad::make("high", 4000, 0.7), bp = Biquad::make("band", 9000, 0.5);
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = i / kDrumRate, n = noise();
        const double wash = hp(n) * std::exp(-t * 2.2), sizzle = bp(n) * std::exp(-t * 1.2) * 0.5;
        const double bell = 0.1 * metal(t, 0.61) * std::exp(-t * 4);
        w[i] = (wash + sizzle + bell) * std::min(1.0, t * 1500);
    }
    return drum("crash", w, 0.85);
}

XmSample synth_tom() {
    std::vector<double> w = frames_of(0.45);
    Noise noise(0x7070707u);
    Biquad click_bp = Biquad::make("band", 2500, 1.0);
    double ph = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = i / kDrumRate;
        ph += 2 * kPi * (120 + 60 * std::exp(-t * 18)) / kDrumRate;
        const double body =
            std::sin(ph) * std::exp(-t * 9) + 0.3 * std::sin(2.7 * ph) * std::exp(-t * 25);
        w[i] = click_bp(noise()) * std::exp(-t * 500) + body;
    }
    return drum("tom", w, 0.9);
}

}   // namespace vzassets
