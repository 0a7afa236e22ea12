// Sample synthesis: additive waveforms for the tuned instruments, noise and sweeps for drums.
#include <algorithm>
#include <cmath>

#include "music.h"

namespace vzassets {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPeriod = 128;           // frames per cycle of the tuned samples
constexpr double kDrumRate = 33452.0;  // playback rate of a sample at C-4 with relative note +24

int16_t to16(double v) {
  return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32000.0));
}

XmSample tuned(const char* name, std::vector<double> wave, int loop_start) {
  double peak = 1e-9;
  for (double v : wave) peak = std::max(peak, std::fabs(v));
  XmSample s;
  s.name = name;
  s.data.reserve(wave.size());
  for (double v : wave) s.data.push_back(to16(v / peak * 0.9));
  s.loop_start = loop_start;
  s.loop_length = static_cast<int>(wave.size()) - loop_start;
  s.relative_note = 24;
  s.finetune = 2;
  return s;
}

XmSample drum(const char* name, const std::vector<double>& wave) {
  XmSample s;
  s.name = name;
  double peak = 1e-9;
  for (double v : wave) peak = std::max(peak, std::fabs(v));
  for (double v : wave) s.data.push_back(to16(v / peak * 0.95));
  s.relative_note = 24;
  return s;
}

// Deterministic white noise in -1..1.
struct Noise {
  uint32_t state = 0x1234567u;
  double operator()() {
    state = state * 1664525u + 1013904223u;
    return (static_cast<int32_t>(state) >> 8) / 8388608.0;
  }
};

}  // namespace

XmSample synth_lead() {
  // Pulse wave whose width swings slowly across the loop (64 cycles).
  const int cycles = 64;
  std::vector<double> w(static_cast<size_t>(kPeriod) * cycles);
  for (size_t i = 0; i < w.size(); ++i) {
    double cyc = double(i) / kPeriod;
    double duty = 0.3 + 0.15 * std::sin(2 * kPi * cyc / cycles);
    double ph = 2 * kPi * (i % kPeriod) / kPeriod;
    double v = duty - 0.5;
    for (int k = 1; k <= 24; ++k)
      v += (2.0 / (k * kPi)) * std::sin(k * kPi * duty) * std::cos(k * ph - k * kPi * duty) *
           std::exp(-k / 14.0);
    w[i] = v;
  }
  return tuned("lead", w, 0);
}

XmSample synth_pad() {
  // Three slightly detuned soft saws: 128, 129 and 127 cycles in one loop of 128 periods.
  const int cycles = 128;
  std::vector<double> w(static_cast<size_t>(kPeriod) * cycles);
  const int voice_cycles[3] = {cycles, cycles + 1, cycles - 1};
  for (size_t i = 0; i < w.size(); ++i) {
    double v = 0;
    for (int vc : voice_cycles) {
      double ph = 2 * kPi * vc * double(i) / w.size();
      for (int k = 1; k <= 16; ++k) v += std::sin(k * ph) / k * std::exp(-k / 5.0);
    }
    w[i] = v;
  }
  return tuned("pad", w, 0);
}

XmSample synth_bass() {
  // A rounded saw with a square sub-octave; the first cycles are brighter (a pluck).
  const int attack = 16, sustain = 32;
  std::vector<double> w(static_cast<size_t>(kPeriod) * (attack + sustain));
  for (size_t i = 0; i < w.size(); ++i) {
    double cyc = double(i) / kPeriod;
    double bright = cyc < attack ? 1.0 - cyc / attack : 0.0;
    double ph = 2 * kPi * (i % kPeriod) / kPeriod;
    double v = 0;
    for (int k = 1; k <= 20; ++k)
      v += std::sin(k * ph) / k * std::exp(-k / (2.5 + 6.0 * bright));
    v += 0.35 * std::sin(ph);
    w[i] = v;
  }
  return tuned("bass", w, kPeriod * attack);
}

XmSample synth_bell() {
  // Soft mallet: upper partials die away over the attack, a pure tone is looped.
  const int attack = 48, tail = 8;
  std::vector<double> w(static_cast<size_t>(kPeriod) * (attack + tail));
  for (size_t i = 0; i < w.size(); ++i) {
    double cyc = double(i) / kPeriod;
    double e = cyc < attack ? std::exp(-cyc / 10.0) : 0.0;
    double ph = 2 * kPi * (i % kPeriod) / kPeriod;
    w[i] = std::sin(ph) + e * (0.6 * std::sin(2 * ph) + 0.45 * std::sin(4 * ph) +
                               0.25 * std::sin(6 * ph));
  }
  return tuned("bell", w, kPeriod * attack);
}

XmSample synth_whistle() {
  std::vector<double> w(static_cast<size_t>(kPeriod) * 8);
  for (size_t i = 0; i < w.size(); ++i) {
    double ph = 2 * kPi * (i % kPeriod) / kPeriod;
    w[i] = std::sin(ph) + 0.18 * std::sin(3 * ph) + 0.08 * std::sin(5 * ph);
  }
  return tuned("whistle", w, 0);
}

XmSample synth_kick() {
  const int n = static_cast<int>(kDrumRate * 0.32);
  std::vector<double> w(n);
  double ph = 0;
  for (int i = 0; i < n; ++i) {
    double t = i / kDrumRate;
    double f = 45 + 110 * std::exp(-t * 28);
    ph += 2 * kPi * f / kDrumRate;
    double click = t < 0.004 ? (1.0 - t / 0.004) * 0.5 : 0.0;
    w[i] = std::sin(ph) * std::exp(-t * 9) + click;
  }
  return drum("kick", w);
}

XmSample synth_snare() {
  const int n = static_cast<int>(kDrumRate * 0.22);
  std::vector<double> w(n);
  Noise noise;
  double lp = 0;
  for (int i = 0; i < n; ++i) {
    double t = i / kDrumRate;
    double nz = noise();
    lp += (nz - lp) * 0.55;
    w[i] = lp * std::exp(-t * 16) * 0.9 + std::sin(2 * kPi * 185 * t) * std::exp(-t * 30) * 0.6;
  }
  return drum("snare", w);
}

XmSample synth_hat() {
  const int n = static_cast<int>(kDrumRate * 0.06);
  std::vector<double> w(n);
  Noise noise;
  noise.state = 0xBADC0DEu;
  double prev = 0;
  for (int i = 0; i < n; ++i) {
    double t = i / kDrumRate;
    double nz = noise();
    w[i] = (nz - prev) * std::exp(-t * 70);
    prev = nz;
  }
  return drum("hat", w);
}

XmSample synth_crash() {
  // Noise through a rough high-pass, mixed with inharmonic square partials: a cymbal.
  const int n = static_cast<int>(kDrumRate * 1.2);
  std::vector<double> w(n);
  Noise noise;
  noise.state = 0xC0FFEEu;
  const double partials[6] = {421, 587, 733, 1093, 1451, 2017};
  double prev = 0;
  for (int i = 0; i < n; ++i) {
    double t = i / kDrumRate;
    double nz = noise();
    double metal = 0;
    for (double f : partials) metal += std::sin(2 * kPi * f * t) > 0 ? 1.0 : -1.0;
    w[i] = ((nz - prev) * 0.8 + metal * 0.06) * std::exp(-t * 3.2) * (t < 0.002 ? t / 0.002 : 1.0);
    prev = nz;
  }
  return drum("crash", w);
}

}  // namespace vzassets
