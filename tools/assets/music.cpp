// The two songs. Patterns are 64 rows (four bars of 16 rows); each section of a song is one
// pattern with its chords, its melody (in eighth notes) and the parts that play in it.
#include "music.h"

#include <cctype>
#include <sstream>
#include <string>

namespace vzassets {

namespace {

enum Channel { kLead = 0, kArp = 1, kPad0 = 2, kBass = 5, kDrum = 6, kHat = 7 };
enum Instrument { kInsLead = 1, kInsBell, kInsPad, kInsBass, kInsKick, kInsSnare, kInsHat, kInsCrash };
constexpr int kChannels = 8;

// "A4", "C#5", "Bb3" -> MIDI number (C4 = 60); -1 when not a note.
int midi_of(const std::string& s) {
  if (s.empty()) return -1;
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  char l = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (l < 'A' || l > 'G') return -1;
  int n = base[l - 'A'];
  size_t i = 1;
  if (i < s.size() && s[i] == '#') ++n, ++i;
  else if (i < s.size() && s[i] == 'b') --n, ++i;
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
  return n + 12 * (s[i] - '0' + 1);
}
uint8_t xm_note(int midi) { return static_cast<uint8_t>(midi - 11); }  // C4 (60) = C-4 (49)

struct Chord {
  int root;  // pitch class
  bool minor;
};
Chord chord_of(const std::string& s) {
  int pc = midi_of(s.substr(0, s.size() > 1 && (s[1] == '#' || s[1] == 'b') ? 2 : 1) + "4") % 12;
  return {pc, s.back() == 'm'};
}
// Chord tones as pitch classes: root, third, fifth.
int tone(const Chord& c, int i) {
  static const int major[3] = {0, 4, 7}, minor[3] = {0, 3, 7};
  return (c.root + (c.minor ? minor : major)[i % 3]) % 12 + 12 * (i / 3);
}
// The pitch class placed in the octave that starts at MIDI `low`.
int place(int pc, int low) { return low + ((pc - low) % 12 + 12) % 12; }

struct Section {
  const char* chords;  // four chord names
  const char* melody;  // 32 eighth-note tokens: note, "-" hold, "." release; empty = no lead
  int drums;           // 0 none, 1 light, 2 full, 3 full with a fill in the last bar
  bool pad, arp, bass;
  int arp_step;        // rows per arpeggio note
  bool crash = false;  // a cymbal on the first beat
  int transpose = 0;   // semitones, chords and melody alike
};

struct Style {
  int kick_rows[4];     // rows of the kick within a bar (-1 unused)
  int snare_rows[2];
  int bass_rows[7];
  int bass_oct[7];      // 0 root, 1 octave up, 2 fifth
  int lead_volume, pad_volume, arp_volume, bass_volume;
};

void put(XmPattern& p, int row, int ch, int midi, int ins, int vol) {
  XmCell& c = p.at(row, ch);
  c.note = xm_note(midi);
  c.instrument = static_cast<uint8_t>(ins);
  c.volume = static_cast<uint8_t>(0x10 + std::min(vol, 64));
}
void key_off(XmPattern& p, int row, int ch) { p.at(row, ch).note = kNoteOff; }

XmPattern build(const Section& s, const Style& st) {
  XmPattern p(64, kChannels);
  std::istringstream cs(s.chords);
  Chord ch[4];
  for (auto& c : ch) {
    std::string name;
    cs >> name;
    c = chord_of(name);
    c.root = (c.root + s.transpose + 12) % 12;
  }
  for (int bar = 0; bar < 4; ++bar) {
    const int r0 = bar * 16;
    const Chord& c = ch[bar];
    if (s.pad)
      for (int v = 0; v < 3; ++v) put(p, r0, kPad0 + v, place(tone(c, v), 55), kInsPad, st.pad_volume);
    if (s.bass) {
      int root = place(c.root, 33);
      for (int i = 0; i < 7; ++i) {
        if (st.bass_rows[i] < 0) continue;
        int n = st.bass_oct[i] == 1 ? root + 12 : st.bass_oct[i] == 2 ? place(tone(c, 2), root) : root;
        put(p, r0 + st.bass_rows[i], kBass, n, kInsBass, st.bass_volume - (i % 2) * 8);
      }
    }
    if (s.arp) {
      static const int order[8] = {0, 1, 2, 3, 4, 3, 2, 1};
      for (int r = 0, k = 0; r < 16; r += s.arp_step, ++k) {
        int t = tone(c, order[k % 8]);
        put(p, r0 + r, kArp, place(t % 12, 72) + 12 * (t / 12), kInsBell,
            st.arp_volume - (k % 2) * 6);
      }
    }
    if (s.drums) {
      const bool fill = s.drums == 3 && bar == 3;
      for (int r : st.kick_rows)
        if (r >= 0 && !(fill && r >= 8)) put(p, r0 + r, kDrum, 60, kInsKick, 64);
      for (int r : st.snare_rows)
        if (r >= 0 && !(fill && r >= 8)) put(p, r0 + r, kDrum, 60, kInsSnare, s.drums == 1 ? 36 : 52);
      if (fill)
        for (int r = 8; r < 16; ++r)
          put(p, r0 + r, kDrum, 60, r % 2 ? kInsSnare : (r == 8 ? kInsKick : kInsSnare), 28 + r * 2);
      for (int r = 0; r < 16; r += 2)
        put(p, r0 + r, kHat, 60, kInsHat, (r % 4 == 2 ? 40 : 24) - (s.drums == 1 ? 8 : 0));
    }
  }
  // Spread the three pad voices across the stereo field (effect 8: set panning).
  for (int v = 0; v < 3; ++v) {
    p.at(0, kPad0 + v).effect = 0x08;
    p.at(0, kPad0 + v).param = static_cast<uint8_t>(0x40 + v * 0x40);
  }
  if (s.crash) put(p, 0, kHat, 60, kInsCrash, 44);
  if (!s.melody || !*s.melody) key_off(p, 0, kLead);  // nothing left ringing from before
  if (s.melody && *s.melody) {
    std::istringstream ms(s.melody);
    std::string tok;
    int step = 0;
    while (ms >> tok && step < 32) {
      if (tok == "|") continue;
      int row = step * 2;
      if (tok == ".") key_off(p, row, kLead);
      else if (tok != "-") {
        int m = midi_of(tok);
        if (m >= 0) put(p, row, kLead, m + s.transpose, kInsLead, st.lead_volume);
      }
      ++step;
    }
    // Where no arpeggio plays, the melody comes back softly three rows later: an echo.
    if (!s.arp)
      for (int r = 0; r + 3 < 64; ++r) {
        const XmCell& src = p.at(r, kLead);
        if (!src.note) continue;
        XmCell& e = p.at(r + 3, kArp);
        e = src;
        if (src.note != kNoteOff) e.volume = static_cast<uint8_t>(0x10 + 18);
      }
  }
  return p;
}

XmInstrument instrument(const char* name, XmSample s, XmEnvelope env, int fadeout, int pan = 128) {
  XmInstrument i;
  i.name = name;
  s.panning = pan;
  i.sample = std::move(s);
  i.volume_envelope = std::move(env);
  i.fadeout = fadeout;
  return i;
}

XmModule assemble(const char* name, int bpm, const std::vector<Section>& sections,
                  const std::vector<int>& order, int restart, const Style& st, XmSample lead,
                  int lead_vibrato) {
  XmModule m;
  m.name = name;
  m.channels = kChannels;
  m.speed = 6;
  m.bpm = bpm;
  m.restart = restart;
  m.order = order;
  for (const Section& s : sections) m.patterns.push_back(build(s, st));
  XmInstrument li = instrument("lead", std::move(lead), {{{0, 0}, {2, 64}, {14, 46}, {40, 40}}, 3}, 900);
  li.vibrato_type = 0;
  li.vibrato_sweep = 20;
  li.vibrato_depth = static_cast<uint8_t>(lead_vibrato);
  li.vibrato_rate = 10;
  m.instruments.push_back(std::move(li));
  m.instruments.push_back(instrument("bell", synth_bell(), {{{0, 64}, {8, 36}, {40, 12}, {90, 0}}}, 600, 176));
  m.instruments.push_back(instrument("pad", synth_pad(), {{{0, 0}, {24, 56}, {60, 48}}, 2}, 300, 96));
  m.instruments.push_back(instrument("bass", synth_bass(), {{{0, 64}, {10, 44}, {40, 30}}, 2}, 1200));
  m.instruments.push_back(instrument("kick", synth_kick(), {}, 0));
  m.instruments.push_back(instrument("snare", synth_snare(), {}, 0, 144));
  m.instruments.push_back(instrument("hat", synth_hat(), {}, 0, 160));
  m.instruments.push_back(instrument("crash", synth_crash(), {}, 0, 112));
  return m;
}

}  // namespace

XmModule compose_main_song() {
  // A bouncy tune in A minor / C major at 120 beats per minute: 8 s per pattern.
  std::vector<Section> s = {
      /* 0 intro  */ {"Am F C G", "", 1, false, false, true, 2},
      /* 1 intro2 */ {"Am F C G", "", 3, true, true, true, 2},
      /* 2 A1 */ {"Am F C G",
                  "A4 - C5 - E5 - D5 C5 A4 - - - F4 - A4 - G4 - C5 - E5 - G5 - F5 E5 D5 - B4 - - .",
                  2, true, false, true, 2, true},
      /* 3 A2 */ {"Am F C G",
                  "A4 - C5 - E5 - A5 - G5 F5 E5 - C5 - A4 - G4 - E4 - G4 - C5 - B4 - D5 - G4 - - .",
                  2, true, true, true, 4},
      /* 4 A3 */ {"Am F C G",
                  "A4 - C5 - E5 - D5 C5 A4 - - - F4 - A4 - G4 - C5 - E5 - G5 E5 D5 - B4 - A4 - - .",
                  3, true, true, true, 4},
      /* 5 B1 */ {"F G Em Am",
                  "C6 - A5 - F5 - A5 - B5 - G5 - D5 - G5 - B5 - - A5 G5 - E5 - A5 - - - - - . .",
                  2, true, true, true, 2, true},
      /* 6 B2 */ {"F G C C",
                  "C6 - A5 - F5 - C6 - D6 - B5 - G5 - D6 - E6 - - D6 C6 - G5 - C6 - - - - - . .",
                  2, true, true, true, 2},
      /* 7 B3 */ {"F G C C",
                  "C6 - A5 - F5 - C6 - D6 - B5 - G5 - D6 - E6 - D6 - C6 - B5 - C6 - G5 - E5 - C5 .",
                  3, true, true, true, 2},
      /* 8 C1 */ {"Dm G C Am",
                  "D5 - F5 - A5 - - F5 G5 - - - B4 - D5 - E5 - G5 - C6 - - G5 A5 - - - E5 - - .",
                  1, true, true, true, 4, true},
      /* 9 C2 */ {"Dm E Am Am",
                  "F5 - A5 - D6 - C6 A5 G#5 - - - E5 - B4 - C5 - E5 - A5 - - - - - - - . . . .",
                  3, true, true, true, 4},
      /* 10 D1 */ {"Am Am F G", "", 0, true, true, false, 1},
      /* 11 D2 */ {"Am Am F E",
                   "E5 - - - - - - - C5 - - - - - - - A4 - - - C5 - - - B4 - - - G#4 - - .",
                   1, true, true, true, 1},
  };
  // The last choruses go up a whole tone.
  for (int i : {5, 6, 7}) {
    Section up = s[i];
    up.transpose = 2;
    up.crash = true;
    s.push_back(up);  // 12, 13, 14
  }
  const std::vector<int> order = {0, 1, 2, 3, 2, 4, 5, 6, 5, 7, 8, 9, 2, 3, 5, 6,
                                  10, 11, 8, 9, 2, 4, 12, 13, 12, 14};
  Style st{{0, 8, 10, -1}, {4, 12}, {0, 3, 6, 8, 11, 12, 14}, {0, 0, 1, 0, 2, 0, 1}, 50, 22, 26, 54};
  return assemble("Ruziv1", 120, s, order, 2, st, synth_lead(), 6);
}

XmModule compose_finale_song() {
  // A slow, shady loop in D minor at 100 beats per minute: 9.6 s per pattern.
  const std::vector<Section> s = {
      /* 0 intro */ {"Dm Bb Gm A", "", 1, true, true, true, 4},
      /* 1 A1 */ {"Dm Bb Gm A",
                  "D5 - - E5 F5 - A5 - G5 - F5 - D5 - - - E5 - F5 - G5 - Bb5 - A5 - - - C#5 - E5 -",
                  2, true, false, true, 4, true},
      /* 2 A2 */ {"Dm Bb Gm Dm",
                  "D5 - - E5 F5 - A5 - Bb5 - A5 - G5 - F5 - E5 - G5 - F5 - E5 - D5 - - - - - . .",
                  2, true, true, true, 4},
      /* 3 B1 */ {"Gm Dm Bb A",
                  "Bb5 - - A5 G5 - D5 - F5 - - E5 D5 - A4 - D5 - F5 - Bb5 - A5 G5 A5 - - - E5 - C#5 -",
                  2, true, true, true, 2, true},
      /* 4 B2 */ {"Gm Dm Bb A",
                  "Bb5 - - A5 G5 - D5 - F5 - - E5 D5 - A4 - G4 - Bb4 - D5 - F5 - E5 - - - . - - -",
                  3, true, true, true, 2},
      /* 5 C  */ {"Bb C Dm Dm", "", 1, true, true, false, 1},
  };
  const std::vector<int> order = {0, 1, 2, 3, 4, 1, 5, 2};
  Style st{{0, 10, -1, -1}, {8, -1}, {0, 6, 8, 10, -1, 14, -1}, {0, 0, 1, 2, 0, 0, 0}, 48, 24, 24, 50};
  return assemble("conspir", 100, s, order, 0, st, synth_whistle(), 10);
}

}  // namespace vzassets
