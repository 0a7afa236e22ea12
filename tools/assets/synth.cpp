// SPDX-License-Identifier: MIT
// Sample synthesis. Tuned instruments are long samples whose timbre moves: an attack in which a
// filter envelope, an FM index or a plucked string changes the spectrum, then a loop that keeps
// moving (pulse-width motion, a filter swaying, detuned layers beating, breath in the partials).
// Harmonic sounds are summed partial by partial, so nothing lies above the band the highest
// note played can carry, and each loop holds whole cycles of every partial and of every motion
// inside it, so it joins without a click. Drums are synthesised at the output rate in three
// layers (click, body, tail) through biquad filters.
#include <algorithm>
#include <cmath>
#include <functional>

#include "music.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int PERIOD = 128;   // frames per cycle of the tuned samples
// The rate at which a tuned sample plays at C-4 (relative note +24, finetune +2): middle C.
constexpr double TUNED_RATE = 261.6256 * PERIOD;
// The highest partial a tuned sample holds, in Hz at C-4: the highest note the songs play
// (about two octaves up) keeps it below 19 kHz.
constexpr double TOP_AT_C4 = 4200.0;
constexpr int CONTROL = 16;   // frames between two computed amplitudes (linear in between)
// Drums play at C-4 with relative note +30 and finetune +32: 48 kHz, the music system's rate.
const double DRUM_RATE = 8363.0 * std::pow(2.0, (30 + 32 / 128.0) / 12.0);

int16_t to16(double v) { return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)); }

// Peak to `level`, into 16 bits.
std::vector<int16_t> finish(const std::vector<double>& w, double level) {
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

// A smooth step from 0 to 1 as `t` goes from 0 to `len`.
double ease(double t, double len) {
    const double x = std::clamp(t / len, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// The shape of a tuned sample: `attack` frames that play once, then a loop of `loop` frames
// (both whole periods). Motions inside the loop make whole cycles over it.
struct Shape {
    int attack, loop;
    double top = TOP_AT_C4;   // the highest partial, Hz at C-4
    size_t frames() const { return size_t(attack + loop); }
    double seconds(size_t i) const { return double(i) / TUNED_RATE; }
    // Seconds into the attack, held at its end once the loop runs.
    double env(size_t i) const { return double(std::min<size_t>(i, attack)) / TUNED_RATE; }
    // A motion of `cycles` whole cycles over the loop, in -1..1.
    double lfo(size_t i, int cycles, double phase = 0) const {
        return std::sin(2 * PI * cycles * double(i) / loop + phase);
    }
};
Shape shape(double attack_seconds, double loop_seconds, double top = TOP_AT_C4) {
    auto periods = [](double s) { return std::max(1, int(std::lround(s * TUNED_RATE / PERIOD))); };
    return {periods(attack_seconds) * PERIOD, periods(loop_seconds) * PERIOD, top};
}

// One layer of harmonic partials: its fundamental makes `cycles` cycles over the loop where the
// tuned note makes shape.loop / PERIOD (a whole number: a detuned layer still joins), harmonic k
// with amplitude amp(k, frame).
struct Layer {
    double cycles_offset;   // cycles over the loop more (or fewer) than the tuned note
    std::function<double(int, size_t)> amp;
    double gain = 1;
    // Harmonic k starts at phase spread * pi * k^2 / (harmonics): spread over the cycle, the
    // partials do not pile up into one peak (the same spectrum, a lower crest, a louder sample).
    double spread = 0;
};

void add_layer(std::vector<double>& w, const Shape& sh, const Layer& l) {
    const double cycles = sh.loop / double(PERIOD) + l.cycles_offset;
    const double step = 2 * PI * cycles / sh.loop;
    const int top = std::max(1, int(sh.top / (TUNED_RATE * cycles / sh.loop)));
    std::vector<double> a0(top + 1), a1(top + 1), cos_phase(top + 1), sin_phase(top + 1);
    for (int k = 1; k <= top; ++k) {
        a1[k] = l.amp(k, 0);
        cos_phase[k] = std::cos(l.spread * PI * k * k / top);
        sin_phase[k] = std::sin(l.spread * PI * k * k / top);
    }
    for (size_t b = 0; b < w.size(); b += CONTROL) {
        a0 = a1;
        const size_t e = std::min(w.size(), b + CONTROL);
        for (int k = 1; k <= top; ++k) a1[k] = l.amp(k, e);
        for (size_t i = b; i < e; ++i) {
            const double f = double(i - b) / CONTROL, th = std::fmod(step * double(i), 2 * PI);
            const double c1 = std::cos(th), c2 = 2 * c1;
            // sin(k th) and cos(k th) by the Chebyshev recurrence
            double s_prev = 0, s_cur = std::sin(th), c_prev = 1, c_cur = c1, acc = 0;
            for (int k = 1; k <= top; ++k) {
                acc +=
                    (a0[k] + (a1[k] - a0[k]) * f) * (s_cur * cos_phase[k] + c_cur * sin_phase[k]);
                const double s_next = c2 * s_cur - s_prev, c_next = c2 * c_cur - c_prev;
                s_prev = s_cur, s_cur = s_next, c_prev = c_cur, c_cur = c_next;
            }
            w[i] += acc * l.gain;
        }
    }
}

XmSample tuned(const char* name, const std::vector<double>& wave, const Shape& sh,
               double level = 0.9) {
    XmSample s;
    s.name = name;
    s.loop_start = sh.attack;
    s.loop_length = sh.loop;
    s.data = finish(wave, level);
    s.relative_note = 24;
    s.finetune = 2;
    return s;
}

// Harmonic amplitudes of a pulse wave of duty d (1/2 is a square).
double pulse(int k, double d) { return 2 * std::sin(k * PI * d) / (k * PI); }

// Deterministic white noise in -1..1.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    double operator()() {
        state = state * 1664525u + 1013904223u;
        return (int32_t(state) >> 8) / 8388608.0;
    }
};

// Biquad filters (RBJ cookbook) at a given rate.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad make(const char* kind, double f, double q, double rate) {
        const double w = 2 * PI * f / rate, c = std::cos(w), al = std::sin(w) / (2 * q);
        Biquad b;
        const double a0 = 1 + al;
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
    static Biquad make(const char* kind, double f, double q) { return make(kind, f, q, DRUM_RATE); }
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Noise band-limited for a tuned sample (below TOP_AT_C4), shaped by `gain(frame)`.
std::vector<double> tuned_noise(size_t frames, uint32_t seed, double low, double high,
                                const std::function<double(size_t)>& gain) {
    Noise n(seed);
    Biquad hp = Biquad::make("high", low, 0.7, TUNED_RATE);
    Biquad lp[4] = {
        Biquad::make("low", high, 0.7, TUNED_RATE), Biquad::make("low", high, 0.7, TUNED_RATE),
        Biquad::make("low", high, 0.7, TUNED_RATE), Biquad::make("low", high, 0.7, TUNED_RATE)};
    std::vector<double> w(frames);
    for (size_t i = 0; i < frames; ++i) w[i] = lp[3](lp[2](lp[1](lp[0](hp(n()))))) * gain(i);
    return w;
}

// A drum sample: the layers summed, band-limited, rid of DC and faded to silence at its end.
XmSample drum(const char* name, std::vector<double> w, double level) {
    Biquad hp = Biquad::make("high", 25, 0.7), lp1 = Biquad::make("low", 15000, 0.7),
           lp2 = Biquad::make("low", 15000, 0.7);
    for (double& v : w) v = lp2(lp1(hp(v)));
    const size_t n = w.size(), fade = n / 8;
    for (size_t i = 0; i < fade; ++i) w[n - 1 - i] *= 0.5 - 0.5 * std::cos(PI * i / fade);
    for (size_t i = 0; i < std::min<size_t>(16, n); ++i) w[i] *= i / 16.0;
    // What DC is left goes out through a smooth bump over the whole sample (its ends stay at 0).
    double mean = 0, bump = 0;
    for (size_t i = 0; i < n; ++i) mean += w[i], bump += std::sin(PI * i / n);
    for (size_t i = 0; i < n; ++i) w[i] -= mean / bump * std::sin(PI * i / n);
    XmSample s;
    s.name = name;
    s.data = finish(w, level);
    s.relative_note = 30;   // with finetune +32: C-4 plays at 48 kHz
    s.finetune = 32;
    return s;
}

std::vector<double> frames_of(double seconds) {
    return std::vector<double>(size_t(DRUM_RATE * seconds), 0.0);
}

// Inharmonic square-ish partials of a cymbal or a hat, as sines (no aliasing).
double metal(double t, double scale) {
    static const double partials[6] = {2430, 3250, 4180, 5310, 6680, 8190};
    double v = 0;
    for (double f : partials)
        for (int k = 1; k <= 5 && k * f * scale < 16000; k += 2)
            v += std::sin(2 * PI * k * f * scale * t) / k;
    return v;
}

}   // namespace

XmSample synth_lead() {
    // Two detuned pulses whose widths sweep against each other (pulse-width motion), through a
    // resonant low-pass that opens bright on the attack and settles near the 3rd harmonic.
    const Shape sh = shape(0.4, 1.2, 3600);
    auto layer = [&](double base, double depth, int cycles, double phase) {
        return [=](int k, size_t i) {
            const double t = sh.env(i);
            // The pulses start narrow (nasal, bright) and widen into their sweep.
            const double d =
                std::max(0.06, base + depth * sh.lfo(i, cycles, phase) - 0.16 * std::exp(-t * 8));
            const double cutoff = 2.8 + 12.0 * std::exp(-t * 6) + 0.5 * sh.lfo(i, 3);
            return pulse(k, d) * lowpass(k / cutoff, 1.2);
        };
    };
    std::vector<double> w(sh.frames());
    add_layer(w, sh, {0, layer(0.32, 0.12, 2, 0), 1, 1});
    add_layer(w, sh, {1, layer(0.24, 0.09, 3, 1.7), 0.8, 0.7});
    for (int i = 0; i < 32; ++i) w[size_t(i)] *= i / 32.0;   // the spread partials start at 0
    return tuned("lead", w, sh, 0.85);
}

XmSample synth_pad() {
    // Three saws, detuned, thinned below (little fundamental, it sits under the lead), whose
    // low-pass opens slowly over the attack and then sways.
    const Shape sh = shape(1.0, 2.4);
    auto saw = [&](double phase) {
        return [=](int k, size_t i) {
            const double cutoff = 2.2 + 3.0 * ease(sh.env(i), 0.9) + 1.1 * sh.lfo(i, 2, phase);
            const double thin = k == 1 ? 0.35 : k == 2 ? 0.75 : 1.0;
            return thin * lowpass(k / cutoff, 1.1) / k;
        };
    };
    std::vector<double> w(sh.frames());
    add_layer(w, sh, {0, saw(0)});
    add_layer(w, sh, {2, saw(2.1)});
    add_layer(w, sh, {-2, saw(4.2)});
    return tuned("pad", w, sh);
}

XmSample synth_bass() {
    // A saw and a square an octave apart through a resonant low-pass whose envelope closes from
    // the 16th to the 3rd harmonic; a strong fundamental keeps the body.
    const Shape sh = shape(0.45, 0.3);
    std::vector<double> w(sh.frames());
    add_layer(w, sh, {0, [&](int k, size_t i) {
                          const double cutoff = 3.0 + 13.0 * std::exp(-sh.env(i) * 11);
                          const double body = k == 1 ? 0.7 : 0.0;
                          const double square = k % 2 ? 0.35 / k : 0.0;
                          return body + (1.0 / k + square) * lowpass(k / cutoff, 2.2);
                      }});
    return tuned("bass", w, sh);
}

XmSample synth_pluck() {
    // A plucked string (Karplus-Strong): a burst of band-limited noise circulating in a delay of
    // one period through a gentle low-pass, so the bright pluck mellows as it rings; one shot.
    const size_t frames = size_t(TUNED_RATE * 1.1);
    std::vector<double> burst = tuned_noise(PERIOD, 0x51A7u, 60, 2000, [](size_t) { return 1.0; });
    std::vector<double> w(frames);
    for (size_t i = 0; i < frames; ++i) {
        double v = i < size_t(PERIOD) ? burst[i] : 0.0;
        if (i >= size_t(PERIOD) + 1)   // a symmetric three-tap average: the period stays exact
            v +=
                0.996 * (0.25 * w[i - PERIOD + 1] + 0.5 * w[i - PERIOD] + 0.25 * w[i - PERIOD - 1]);
        else if (i >= size_t(PERIOD))
            v += 0.996 * 0.5 * w[i - PERIOD];
        w[i] = v;
    }
    // Rid of DC, a soft onset, and faded to silence.
    Biquad hp = Biquad::make("high", 40, 0.7, TUNED_RATE);
    for (size_t i = 0; i < frames; ++i) {
        w[i] = hp(w[i]) * std::min(1.0, i / 24.0);
        if (i > frames * 3 / 4)
            w[i] *= 0.5 + 0.5 * std::cos(PI * (i - frames * 3 / 4.0) / (frames / 4.0));
    }
    XmSample s;
    s.name = "pluck";
    s.data = finish(w, 0.9);
    s.relative_note = 24;
    s.finetune = 2;
    return s;
}

XmSample synth_epiano() {
    // An FM electric piano: a 1:1 pair whose index falls from bright to soft, with a tine (14:1)
    // that rings only on the attack; the soft tone is looped.
    const Shape sh = shape(1.0, 0.25);
    std::vector<double> w(sh.frames());
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = sh.env(i), th = 2 * PI * double(i) / PERIOD;
        const double index = 0.5 + 2.2 * std::exp(-t * 5);
        const double tine = 0.35 * std::exp(-t * 30);
        w[i] = std::sin(th + index * std::sin(th)) + tine * std::sin(7 * th) +
               0.3 * std::sin(2 * th + (0.3 + 1.2 * std::exp(-t * 8)) * std::sin(th));
    }
    return tuned("e-piano", w, sh);
}

XmSample synth_stab() {
    // A brassy stab for chords and arpeggios: a bright saw whose resonant filter closes quickly
    // and then breathes (it opens and closes over the loop).
    const Shape sh = shape(0.3, 0.5, 2200);
    std::vector<double> w(sh.frames());
    add_layer(w, sh, {0, [&](int k, size_t i) {
                          const double cutoff =
                              1.2 + 9.0 * std::exp(-sh.env(i) * 9) + 0.25 * sh.lfo(i, 2);
                          return lowpass(k / cutoff, 2.4) / k;
                      }});
    add_layer(w, sh, {1, [&](int k, size_t i) {
                          return 0.5 * lowpass(k / (1.2 + 7.0 * std::exp(-sh.env(i) * 9)), 1.0) / k;
                      }});
    return tuned("stab", w, sh, 0.8);
}

XmSample synth_flute() {
    // A breathy flute: a chiff of noise on the attack, then a soft tone whose upper partials
    // flutter with the breath (slow uneven motions, whole cycles over the loop) over a soft bed
    // of breath noise.
    const Shape sh = shape(0.35, 1.6);
    std::vector<double> w(sh.frames());
    add_layer(w, sh, {0, [&](int k, size_t i) {
                          const double t = sh.env(i), grow = ease(t, 0.12);
                          static const double a[6] = {1, 0.22, 0.16, 0.06, 0.05, 0.025};
                          if (k > 6) return 0.0;
                          const double breath = 1 + 0.35 * sh.lfo(i, 3 + k, k * 1.3) +
                                                0.25 * sh.lfo(i, 7 + 2 * k, k * 0.7);
                          const double overblow = k > 1 ? 1 + 2.5 * std::exp(-t * 12) : 1.0;
                          return a[k - 1] * grow * (k > 1 ? breath * overblow : 1.0);
                      }});
    const std::vector<double> chiff =
        tuned_noise(w.size(), 0xF17Eu, 1200, TOP_AT_C4, [&](size_t i) {
            const double t = sh.seconds(i);
            return i < size_t(sh.attack) ? 0.35 * std::exp(-t * 14) * std::min(1.0, t * 400) : 0.0;
        });
    // The breath goes on under the tone: noise whose last 0.2 s blend into the 0.2 s before the
    // loop, so that the loop's end runs on into its start.
    std::vector<double> bed = tuned_noise(w.size(), 0xB4EA7Eu, 1500, TOP_AT_C4, [&](size_t i) {
        return 0.1 * ease(sh.seconds(i), 0.08);
    });
    const size_t fade = size_t(0.2 * TUNED_RATE);
    for (size_t j = 0; j < fade; ++j) {
        const size_t i = w.size() - fade + j;
        const double x = double(j + 1) / fade;
        bed[i] = bed[i] * std::sqrt(1 - x) + bed[i - size_t(sh.loop)] * std::sqrt(x);
    }
    for (size_t i = 0; i < w.size(); ++i) w[i] += chiff[i] + bed[i];
    return tuned("flute", w, sh, 0.7);   // nearly a sine: as loud as the lead at a lower peak
}

XmSample synth_kick() {
    std::vector<double> w = frames_of(0.42);
    Noise noise(0x1234567u);
    Biquad click_bp = Biquad::make("band", 3500, 0.9);
    double ph = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = i / DRUM_RATE;
        const double click = click_bp(noise()) * std::exp(-t * 900) * 1.2;
        const double f = 48 + 120 * std::exp(-t * 30);
        ph += 2 * PI * f / DRUM_RATE;
        const double body = std::sin(ph) * std::exp(-t * 11);
        const double tail =
            std::sin(2 * PI * 47 * t) * std::exp(-t * 6) * std::min(1.0, t * 40) * 0.3;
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
        const double t = i / DRUM_RATE, n = noise();
        const double click = click_hp(n) * std::exp(-t * 700);
        p1 += 2 * PI * (190 + 50 * std::exp(-t * 60)) / DRUM_RATE;
        p2 += 2 * PI * (340 + 60 * std::exp(-t * 60)) / DRUM_RATE;
        const double body = (std::sin(p1) * 0.8 + std::sin(p2) * 0.4) * std::exp(-t * 28);
        const double tail = tail_bp(n) * std::exp(-t * 13) * 1.8;
        w[i] = click * 0.6 + body + tail;
    }
    return drum("snare", w, 0.92);
}

namespace {

// A hat: high-passed noise and metal partials, dying away at `decay` per second.
XmSample hat(const char* name, double seconds, uint32_t seed, double cutoff, double metal_level,
             double decay) {
    std::vector<double> w = frames_of(seconds);
    Noise noise(seed);
    Biquad hp = Biquad::make("high", cutoff, 0.8);
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = i / DRUM_RATE;
        w[i] = (hp(noise()) + metal_level * metal(t, 1.0)) * std::exp(-t * decay) *
               std::min(1.0, t * 3000);
    }
    return drum(name, w, 0.8);
}

}   // namespace

XmSample synth_hat() { return hat("hat", 0.09, 0xBADC0DEu, 7500, 0.12, 55); }
XmSample synth_open_hat() { return hat("open hat", 0.55, 0xFACADEu, 6800, 0.15, 7); }

XmSample synth_crash() {
    std::vector<double> w = frames_of(2.0);
    Noise noise(0xC0FFEEu);
    Biquad hp = Biquad::make("high", 4000, 0.7), bp = Biquad::make("band", 9000, 0.5);
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = i / DRUM_RATE, n = noise();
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
        const double t = i / DRUM_RATE;
        ph += 2 * PI * (120 + 60 * std::exp(-t * 18)) / DRUM_RATE;
        const double body =
            std::sin(ph) * std::exp(-t * 9) + 0.3 * std::sin(2.7 * ph) * std::exp(-t * 25);
        w[i] = click_bp(noise()) * std::exp(-t * 500) + body;
    }
    return drum("tom", w, 0.9);
}
