// SPDX-License-Identifier: MIT
// The two songs. A song is a table of sections, one 64-row pattern each (four bars of 16 rows,
// four rows to the beat): its chords, its melody and how the band plays them (drum groove and
// fill, bass line, pad, arpeggio, counter-line, level). The tables at the end of this file are
// the score; a `Performer` plays each section into a pattern with the song's `Band`.
#include "music.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

enum Channel {
    CH_LEAD,
    CH_ECHO,
    CH_COUNTER,
    CH_PAD0,
    CH_PAD1,
    CH_PAD2,
    CH_ARP,
    CH_BASS,
    CH_KICK,
    CH_SNARE,
    CH_HAT,
    CH_PERC,
    CHANNELS
};
enum Instrument {
    INS_LEAD = 1,
    INS_PLUCK,
    INS_PAD,
    INS_BASS,
    INS_STAB,
    INS_FLUTE,
    INS_KICK,
    INS_SNARE,
    INS_HAT,
    INS_OPEN_HAT,
    INS_CRASH,
    INS_TOM,
    INS_EPIANO,
};
// Effect column commands (FastTracker 2 numbering) and volume column ranges.
enum Effect : uint8_t {
    FX_ARPEGGIO = 0x0,
    FX_PORTA_UP = 0x1,
    FX_PORTA_DOWN = 0x2,
    FX_TONE_PORTA = 0x3,
    FX_VIBRATO = 0x4,
    FX_PAN = 0x8,
    FX_OFFSET = 0x9,
    FX_VOL_SLIDE = 0xA,
    FX_EXTENDED = 0xE,
};
constexpr uint8_t EX_RETRIG = 0x90, EX_CUT = 0xC0, EX_DELAY = 0xD0;
constexpr uint8_t VC_SLIDE_DOWN = 0x60, VC_SLIDE_UP = 0x70;
constexpr int ROWS = 64;

// "A4", "C#5", "Bb3" -> MIDI number (C4 = 60); -1 when not a note.
int midi_of(const std::string& s) {
    if (s.empty()) return -1;
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    const char l = char(std::toupper(uint8_t(s[0])));
    if (l < 'A' || l > 'G') return -1;
    int n = base[l - 'A'];
    size_t i = 1;
    if (i < s.size() && s[i] == '#')
        ++n, ++i;
    else if (i < s.size() && s[i] == 'b')
        --n, ++i;
    if (i >= s.size() || !std::isdigit(uint8_t(s[i]))) return -1;
    return n + 12 * (s[i] - '0' + 1);
}
uint8_t xm_note(int midi) { return uint8_t(midi - 11); }   // C4 (60) = C-4 (49)
// The pitch class placed in the octave that starts at MIDI `low`.
int place(int pc, int low) { return low + ((pc - low) % 12 + 12) % 12; }

// A chord symbol: root, quality, optional "/bass". Intervals above the root.
struct Chord {
    int root = 0, bass = 0;
    std::vector<int> iv;
    int third() const { return iv[1]; }
    int fifth() const { return iv[2]; }
    int seventh() const {
        for (int i : iv)
            if (i == 10 || i == 11 || i == 9) return i;
        return 12;
    }
};
Chord chord_of(const std::string& sym, int transpose) {
    static const std::map<std::string, std::vector<int>> quality = {
        {"", {0, 4, 7}},
        {"m", {0, 3, 7}},
        {"7", {0, 4, 7, 10}},
        {"m7", {0, 3, 7, 10}},
        {"maj7", {0, 4, 7, 11}},
        {"6", {0, 4, 7, 9}},
        {"sus4", {0, 5, 7}},
        {"sus2", {0, 2, 7}},
        {"7sus4", {0, 5, 7, 10}},
        {"m9", {0, 3, 7, 10, 14}},
        {"maj9", {0, 4, 7, 11, 14}},
        {"m7b5", {0, 3, 6, 10}},
    };
    const size_t slash = sym.find('/');
    const std::string head = sym.substr(0, slash);
    const size_t name_len = head.size() > 1 && (head[1] == '#' || head[1] == 'b') ? 2 : 1;
    Chord c;
    c.root = (midi_of(head.substr(0, name_len) + "4") + transpose) % 12;
    c.iv = quality.at(head.substr(name_len));
    c.bass = slash == std::string::npos ? c.root
                                        : (midi_of(sym.substr(slash + 1) + "4") + transpose) % 12;
    return c;
}

// A bar of a drum or bass line: one character a row.
const char* bar_line(const char* line) {
    if (std::strlen(line) != 16) throw std::logic_error(std::string("a bar has 16 rows: ") + line);
    return line;
}

// One bar of drums, 16 rows a line. Kick and snare: X accent, x normal, g ghost, r roll
// (retriggered); hats: c closed, C accented, p soft, d closed a little late (swing), o open;
// percussion: h m l toms (high to low), C crash.
struct DrumBar {
    const char* kick;
    const char* snare;
    const char* hat;
    const char* perc = "";
};
using Groove = std::vector<DrumBar>;

const std::map<std::string, Groove>& grooves() {
    static const std::map<std::string, Groove> g = {
        {"pulse", {{"................", "................", "p...p...p...p.p."}}},
        {"light",
         {{"X.........X.....", "....g.......x...", "c.p.c.p.c.p.c.pp"},
          {"X.........X..x..", "....g.......x..g", "c.p.c.p.c.p.o.c."}}},
        {"A",
         {{"X.....x.X.......", "....X..g....X..g", "c.C.c.C.c.C.c.o."},
          {"X.....x.X.x.....", "....X..g....X.g.", "c.C.c.C.c.C.o.c."}}},
        {"A2",
         {{"X..x..x.X.......", "....X..g.g..X...", "cpCpcpCpcpCpcpo."},
          {"X.....x.X..x..x.", "....X..g....X..g", "cpCpcpCpcpCpo.cp"}}},
        {"B",
         {{"X..x..X...X..x..", "....X..g.g..X..g", "cCcCcCcCcCcCcCco"},
          {"X..x..X...X.x...", "....X.......X.gg", "cCcCcCcCcCcCcCoc"}}},
        {"C",
         {{"X.........x.....", "..g.....X.....g.", "c.dcc.dcc.dcc.dc"},
          {"X.........x..x..", "..g.....X...g...", "c.dcc.dcc.dco..."}}},
        {"D",
         {{"X..x....X..x..x.", "....X.g.....X...", "C.dcC.dcC.dcC.do"},
          {"X..x....X.....x.", "....X.g.....X.g.", "C.dcC.dcC.dco.dc"}}},
        {"E",
         {{"x...x...x...x...", "................", "..c...c...c...c."},
          {"x...x...x...x...", "............g...", "..c...c...c..cc."}}},
        {"climax",
         {{"X..x..X.X..x..X.", "....X..g....X..g", "cCoCcCoCcCoCcCoC"},
          {"X..x..X.X.x...x.", "....X..g....X.gX", "cCoCcCoCcCoCcCcC"}}},
        {"F",
         {{"X.....x...x.....", "....X.....g.X...", "c.dcC.dcc.dcC.dc"},
          {"X.....x...x..x..", "....X..g....X..g", "c.dcC.dcc.dcC.o."}}},
        {"F-light",
         {{"X.........x.....", "....g.......x...", "c.d.c.d.c.d.c.d."},
          {"X.........x..x..", "....g.......x..g", "c.d.c.d.c.d.o..."}}},
    };
    return g;
}
// Last bars: 1 a snare pick-up, 2 a run down the toms, 3 a snare roll that swells into the
// next section.
const DrumBar FILLS[4] = {
    {"", "", ""},
    {"X.....x.X.......", "....X..g..x.xXxX", "c.C.c.C.c......."},
    {"X.....x.X.....X.", "....X...........", "c.C.c.C.........", "........h.hmm.ll"},
    {"X...X...X...X.X.", "x.x.x.x.xxxxrrrr", "................"},
};

// Bass lines, one bar of 16 rows: R root, O octave, 3 5 7 chord tones above the root, A a
// chromatic approach to the next chord's bass, g ghost (the last note again, soft and short),
// x key off.
const std::map<std::string, std::vector<const char*>>& bass_lines() {
    static const std::map<std::string, std::vector<const char*>> b = {
        {"drone", {"R..............."}},
        {"half", {"R.......5.....A."}},
        {"sync", {"R..R..O.R.5R..O.", "R..R..O.g.RR.5A."}},
        {"drive", {"R.R.O.R.R.R.O.R.", "R.R.O.R.R.5.O.RA"}},
        {"walk", {"R...3...5...A...", "R...5..g3...A..."}},
        {"walk8", {"R.5.O.5.R.3.5.A.", "R...O.5.3.R.5.A."}},
    };
    return b;
}

struct Section {
    const char* chords;         // chord symbols, 16 rows each or "Sym:rows"
    const char* part = "";      // its place in the form ("verse", "chorus", ...)
    bool chorus = false;        // a chorus: the hook comes back
    const char* line = "";      // a counter-melody (melody tokens) on the counter channel
    bool stop = false;          // the band stops for the last bar; the lead picks up alone
    const char* melody = "";    // 32 eighth-note tokens (see play_line)
    const char* groove = "";    // drums, "" none
    const char* bass = "";      // bass line, "" none
    const char* pad = "hold";   // "hold", "swell", "stab" or ""
    const char* arp = "";       // "pluck8", "pluck16", "chip" or ""
    int fill = 0;               // the last bar's drum fill (FILLS)
    bool crash = false;         // a cymbal on the first beat
    bool counter = true;        // a counter-line in guide tones
    int level = 100;            // the section's dynamics, percent
    int level_to = -1;          // a crescendo to this level at the section's end
    int transpose = 0;          // semitones, chords and melody alike
    int voice = 0;              // the melody's instrument, 0 = the band's lead
    bool dive = false;          // the bass falls away at the end
    bool unison = false;        // the counter channel doubles the melody an octave down
    bool fade = false;          // the pad fades out over the last bar
    bool sweep = false;         // the bass sweeps its sample offset (9xx) over each bar
};

// The band: instruments, volumes and placement that stay the same over a song.
struct Band {
    int lead = INS_LEAD, counter = INS_FLUTE, line = INS_FLUTE, arp = INS_PLUCK;
    int line_vol = 40;
    int lead_vol = 60, echo_vol = 26, counter_vol = 28, pad_vol = 26, arp_vol = 28, chip_vol = 30;
    int bass_vol = 54, kick_vol = 64, snare_vol = 58, hat_vol = 42, perc_vol = 50;
    uint8_t vibrato = 0x35;
};

const std::vector<XmInstrument>& instruments();

struct Span {
    int row, rows;
    Chord chord;
};

class Performer {
public:
    explicit Performer(const Band& b) : band_(b) {}
    XmPattern perform(const Section& s);
    std::vector<Span> spans(const Section& s) const;

private:
    const Band& band_;
    std::array<int, 3> voicing_{57, 60, 64};
    int counter_note_ = 67;
    double level_ = 1, level_to_ = 1;

    int voice_of(const Section& s) const { return s.voice ? s.voice : band_.lead; }
    int vol(int base, int row) const {
        const double l = level_ + (level_to_ - level_) * row / ROWS;
        return std::clamp(int(std::lround(base * l)), 1, 64);
    }
    static void put(XmPattern& p, int row, int ch, int midi, int ins, int v) {
        XmCell& c = p.at(row, ch);
        c.note = xm_note(midi);
        c.instrument = uint8_t(ins);
        c.volume = uint8_t(0x10 + std::clamp(v, 0, 64));
    }
    static void fx(XmPattern& p, int row, int ch, uint8_t e, uint8_t param) {
        p.at(row, ch).effect = e;
        p.at(row, ch).param = param;
    }
    static void key_off(XmPattern& p, int row, int ch) { p.at(row, ch).note = NOTE_OFF; }

    std::array<int, 3> voice_chord(const Chord& c);
    void play_pad(XmPattern& p, const Section& s, const std::vector<Span>& sp);
    void play_arp(XmPattern& p, const Section& s, const std::vector<Span>& sp);
    void play_bass(XmPattern& p, const Section& s, const std::vector<Span>& sp);
    void play_drums(XmPattern& p, const Section& s);
    void play_line(XmPattern& p, const Section& s, const char* line, int ch, int ins, int base_vol);
    void play_echo(XmPattern& p, int ins);
    void play_counter(XmPattern& p, const std::vector<Span>& sp, int ins);
    void play_unison(XmPattern& p);
};

std::vector<Span> Performer::spans(const Section& s) const {
    std::istringstream in(s.chords);
    std::vector<Span> out;
    std::string tok;
    int row = 0;
    while (in >> tok) {
        const size_t colon = tok.find(':');
        const int rows = colon == std::string::npos ? 16 : std::stoi(tok.substr(colon + 1));
        out.push_back({row, rows, chord_of(tok.substr(0, colon), s.transpose)});
        row += rows;
    }
    if (row != ROWS)
        throw std::logic_error(std::string("chords do not fill the section: ") + s.chords);
    return out;
}

// Three pad voices: the chord without its root when it has four or more tones (the bass
// plays it), each voice moving as little as it can from the last chord (inversions follow).
std::array<int, 3> Performer::voice_chord(const Chord& c) {
    std::vector<int> pcs;
    if (c.iv.size() == 3)
        pcs = c.iv;
    else if (c.iv.size() == 4)
        pcs = {c.iv[1], c.iv[2], c.iv[3]};
    else
        pcs = {c.iv[1], c.iv[3], c.iv[4]};
    std::array<int, 3> best{};
    int best_cost = 1 << 30;
    for (int m = 0; m < 8; ++m) {
        std::array<int, 3> v;
        for (int i = 0; i < 3; ++i) v[i] = place((c.root + pcs[i]) % 12, 53) + ((m >> i) & 1) * 12;
        std::sort(v.begin(), v.end());
        if (v[0] == v[1] || v[1] == v[2] || v[2] > 77 || v[2] - v[0] > 14) continue;
        int cost = 0;
        for (int i = 0; i < 3; ++i) cost += std::abs(v[i] - voicing_[i]);
        if (cost < best_cost) best_cost = cost, best = v;
    }
    voicing_ = best;
    return best;
}

void Performer::play_pad(XmPattern& p, const Section& s, const std::vector<Span>& sp) {
    const std::string style = s.pad;
    static const uint8_t pans[3] = {0x20, 0xA0, 0xE8};
    if (style.empty()) {
        for (int v = 0; v < 3; ++v) key_off(p, 0, CH_PAD0 + v);
        return;
    }
    std::array<int, 3> last{};
    for (size_t i = 0; i < sp.size(); ++i) {
        const std::array<int, 3> v = voice_chord(sp[i].chord);
        if (style == "stab") {
            static const char* rhythm = "X..X..x...X..x..";
            for (int r = sp[i].row; r < sp[i].row + sp[i].rows; ++r) {
                const char h = rhythm[r % 16];
                if (h == '.') continue;
                for (int k = 0; k < 3; ++k) {
                    put(p, r, CH_PAD0 + k, v[k], INS_STAB,
                        vol(band_.chip_vol - (h == 'x' ? 8 : 0), r));
                    fx(p, r, CH_PAD0 + k, FX_EXTENDED, EX_CUT | (h == 'X' ? 5 : 3));
                }
            }
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (i > 0 && v[k] == last[k]) continue;   // a common tone holds over
            const int r = sp[i].row, target = vol(band_.pad_vol, r);
            const bool swell = style == "swell";
            put(p, r, CH_PAD0 + k, v[k], INS_PAD, swell ? target * 2 / 5 : target);
            fx(p, r, CH_PAD0 + k, FX_PAN, pans[k]);
            if (swell)   // volume column slide up, 5 a row, to the target
                for (int j = 1; j <= (target - target * 2 / 5) / 5 && j < sp[i].rows; ++j)
                    p.at(r + j, CH_PAD0 + k).volume = VC_SLIDE_UP | 1;
        }
        last = v;
    }
    if (s.fade)   // down 5 a beat (1 a tick on its first row), about 20 over the bar
        for (int r = ROWS - 16; r < ROWS; r += 4)
            for (int k = 0; k < 3; ++k)
                if (!p.at(r, CH_PAD0 + k).effect) fx(p, r, CH_PAD0 + k, FX_VOL_SLIDE, 0x01);
}

void Performer::play_arp(XmPattern& p, const Section& s, const std::vector<Span>& sp) {
    const std::string style = s.arp;
    if (style.empty()) {
        key_off(p, 0, CH_ARP);
        return;
    }
    for (const Span& span : sp) {
        if (style == "chip") {
            // The tracker's own chords: one note, its 3rd and 5th as a 0xy arpeggio.
            static const char* rhythm = "X-.x-.X-.x-.X-x-";
            const Chord& c = span.chord;
            const int root = place(c.root, 77);   // above the lead
            const int hi = c.fifth();
            const uint8_t param = uint8_t(c.third() << 4 | hi);
            bool sounding = false;
            for (int r = span.row; r < span.row + span.rows; ++r) {
                const char h = rhythm[r % 16];
                if (h == 'X' || h == 'x') {
                    put(p, r, CH_ARP, root, INS_STAB, vol(band_.chip_vol - (h == 'x' ? 8 : 0), r));
                    fx(p, r, CH_ARP, FX_ARPEGGIO, param);
                    sounding = true;
                } else if (h == '-' && sounding) {
                    fx(p, r, CH_ARP, FX_ARPEGGIO, param);
                } else if (h == '.' && sounding) {
                    key_off(p, r, CH_ARP);
                    sounding = false;
                }
            }
            continue;
        }
        const int step = style == "pluck16" ? 1 : 2;
        // The pad's chord broken above the lead, in the octave from G#5.
        std::array<int, 3> t = voice_chord(span.chord);
        for (int& n : t) n = place(n % 12, 80);
        std::sort(t.begin(), t.end());
        const int tones[4] = {t[0], t[1], t[2], t[0] + 12};
        static const int order[8] = {0, 1, 2, 3, 1, 2, 3, 2};
        for (int r = span.row, k = 0; r < span.row + span.rows; r += step, ++k)
            put(p, r, CH_ARP, tones[order[k % 8]], band_.arp,
                vol(band_.arp_vol - (r % 4 ? 7 : 0), r));
    }
}

void Performer::play_bass(XmPattern& p, const Section& s, const std::vector<Span>& sp) {
    if (!*s.bass) {
        key_off(p, 0, CH_BASS);
        return;
    }
    const std::vector<const char*>& bars = bass_lines().at(s.bass);
    int last = -1;
    for (size_t i = 0; i < sp.size(); ++i) {
        const Chord& c = sp[i].chord;
        const int root = place(c.bass, 33);
        const int next = place((i + 1 < sp.size() ? sp[i + 1].chord : sp[0].chord).bass, 33);
        for (int r = sp[i].row; r < sp[i].row + sp[i].rows; ++r) {
            const char h = bar_line(bars[(r / 16) % bars.size()])[r % 16];
            const int accent = r % 16 == 0 ? 6 : 0;
            int n = -1;
            switch (h) {
            case 'R': n = root; break;
            case 'O': n = root + 12; break;
            case '3': n = place((c.root + c.third()) % 12, root + 1); break;
            case '5': n = place((c.root + c.fifth()) % 12, root + 1); break;
            case '7': n = place((c.root + c.seventh()) % 12, root + 1); break;
            case 'A': n = next > root ? next - 1 : next + 1; break;
            case 'x': key_off(p, r, CH_BASS); break;
            case 'g':
                if (last >= 0) {
                    put(p, r, CH_BASS, last, INS_BASS, vol(band_.bass_vol / 2, r));
                    fx(p, r, CH_BASS, FX_EXTENDED, EX_CUT | 2);
                }
                break;
            }
            if (n >= 0) {
                put(p, r, CH_BASS, n, INS_BASS, vol(band_.bass_vol + accent, r));
                // A sweep: each note starts further into the sample, past more of its filter
                // envelope, darker over the bar, bright again on the next downbeat.
                if (s.sweep && r % 16) fx(p, r, CH_BASS, FX_OFFSET, uint8_t(r % 16 * 3));
                last = n;
            }
        }
    }
    if (s.dive)
        for (int r = ROWS - 4; r < ROWS; ++r) {
            fx(p, r, CH_BASS, FX_PORTA_DOWN, 0x30);
            if (r == ROWS - 1) key_off(p, r, CH_BASS);
        }
}

void Performer::play_drums(XmPattern& p, const Section& s) {
    if (s.crash) put(p, 0, CH_PERC, 60, INS_CRASH, vol(band_.perc_vol, 0));
    if (!*s.groove) return;
    const Groove& g = grooves().at(s.groove);
    for (int bar = 0; bar < 4; ++bar) {
        const DrumBar& d = s.fill && bar == 3 ? FILLS[s.fill] : g[bar % g.size()];
        for (const char* line : {d.kick, d.snare, d.hat}) bar_line(line);
        if (d.perc[0]) bar_line(d.perc);
        for (int i = 0; i < 16; ++i) {
            const int r = bar * 16 + i;
            switch (d.kick[i]) {
            case 'X': put(p, r, CH_KICK, 60, INS_KICK, vol(band_.kick_vol, r)); break;
            case 'x': put(p, r, CH_KICK, 60, INS_KICK, vol(band_.kick_vol * 4 / 5, r)); break;
            case 'g': put(p, r, CH_KICK, 60, INS_KICK, vol(band_.kick_vol / 2, r)); break;
            }
            const bool roll = s.fill == 3 && bar == 3;
            const int swell = roll ? 16 + i * 3 : 0;   // the roll grows louder
            switch (d.snare[i]) {
            case 'X': put(p, r, CH_SNARE, 60, INS_SNARE, vol(band_.snare_vol, r)); break;
            case 'x':
                put(p, r, CH_SNARE, 60, INS_SNARE, vol(roll ? swell : band_.snare_vol * 4 / 5, r));
                break;
            case 'g': put(p, r, CH_SNARE, 60, INS_SNARE, vol(band_.snare_vol / 4, r)); break;
            case 'r':
                put(p, r, CH_SNARE, 60, INS_SNARE, vol(roll ? swell : band_.snare_vol * 3 / 4, r));
                fx(p, r, CH_SNARE, FX_EXTENDED, EX_RETRIG | 3);
                break;
            }
            const int hv = band_.hat_vol;
            switch (d.hat[i]) {
            case 'c': put(p, r, CH_HAT, 60, INS_HAT, vol(hv * 4 / 5, r)); break;
            case 'C': put(p, r, CH_HAT, 60, INS_HAT, vol(hv, r)); break;
            case 'p': put(p, r, CH_HAT, 60, INS_HAT, vol(hv / 2, r)); break;
            case 'o': put(p, r, CH_HAT, 60, INS_OPEN_HAT, vol(hv, r)); break;
            case 'd':
                put(p, r, CH_HAT, 60, INS_HAT, vol(hv * 3 / 5, r));
                fx(p, r, CH_HAT, FX_EXTENDED, EX_DELAY | 2);
                break;
            }
            if (d.perc[0]) {
                static const std::map<char, std::pair<int, uint8_t>> toms = {
                    {'h', {67, 0x30}}, {'m', {62, 0x80}}, {'l', {55, 0xD0}}};
                auto t = toms.find(d.perc[i]);
                if (t != toms.end()) {
                    put(p, r, CH_PERC, t->second.first, INS_TOM, vol(band_.perc_vol, r));
                    fx(p, r, CH_PERC, FX_PAN, t->second.second);
                }
            }
        }
    }
}

// Melody tokens, one per eighth note (two rows): a note ("A4"), "-" hold, "." release,
// "," fall away (portamento down, then release), "~A4" glide there (tone portamento),
// "/A4" scoop up to it from a semitone below, "A4+C5" two sixteenths, ">A4" the note a
// sixteenth early (an anticipation: it takes the last sixteenth of the eighth before). Held
// notes get a vibrato from their fourth row, and long last notes of a phrase fade.
void Performer::play_line(XmPattern& p, const Section& s, const char* line, int ch, int ins,
                          int base_vol) {
    if (!*line) {
        key_off(p, 0, ch);
        return;
    }
    std::istringstream in(line);
    std::vector<std::string> toks;
    for (std::string t; in >> t;)
        if (t != "|") toks.push_back(t);
    if (toks.size() != 32) throw std::logic_error(std::string("a line has 32 eighths: ") + line);
    auto pitch = [&](const std::string& t) {
        const int m = midi_of(t);
        if (m < 0) throw std::logic_error("not a melody token: " + t);
        return m + s.transpose;
    };
    auto note_at = [&](int row, const std::string& t) {
        put(p, row, ch, pitch(t), ins, vol(base_vol, row));
    };
    int start = -1;   // the row where the sounding note began
    auto finish_note = [&](int end, bool phrase_end) {
        if (start < 0) return;
        for (int r = start + 3; r < end; ++r)
            if (!p.at(r, ch).effect) fx(p, r, ch, FX_VIBRATO, band_.vibrato);
        if (phrase_end && end - start >= 8)
            for (int r = end - 3; r < end; ++r)
                if (!p.at(r, ch).volume) p.at(r, ch).volume = VC_SLIDE_DOWN | 2;
        start = -1;
    };
    for (size_t i = 0; i < toks.size(); ++i) {
        const std::string& t = toks[i];
        int row = int(i) * 2;
        if (t == "-") continue;
        if (t == "." || t == ",") {
            finish_note(row, true);
            if (t == ",") {
                fx(p, row, ch, FX_PORTA_DOWN, 0x18);
                fx(p, row + 1, ch, FX_PORTA_DOWN, 0x18);
                key_off(p, row + 1, ch);
            } else {
                key_off(p, row, ch);
            }
            continue;
        }
        if (t[0] == '>' && row > 0) --row;
        if (p.at(row, ch).note)
            throw std::logic_error("an anticipation on a sixteenth already taken: " + t);
        finish_note(row, false);
        const std::string n = t[0] == '>' ? t.substr(1) : t;
        const size_t plus = n.find('+');
        if (n[0] == '~') {
            XmCell& c = p.at(row, ch);
            c.note = xm_note(pitch(n.substr(1)));
            c.volume = uint8_t(0x10 + vol(base_vol, row));
            fx(p, row, ch, FX_TONE_PORTA, 0x20);
            fx(p, row + 1, ch, FX_TONE_PORTA, 0x20);
        } else if (n[0] == '/') {
            const int m = pitch(n.substr(1));
            put(p, row, ch, m - 1, ins, vol(base_vol, row));
            fx(p, row, ch, FX_PORTA_UP, 0x03);
            p.at(row + 1, ch).note = xm_note(m);
            fx(p, row + 1, ch, FX_TONE_PORTA, 0x10);
        } else if (plus != std::string::npos) {
            note_at(row, n.substr(0, plus));
            note_at(row + 1, n.substr(plus + 1));
        } else {
            note_at(row, n);
        }
        start = row;
    }
    finish_note(ROWS, false);
}

// The echo: the lead again three rows (a dotted eighth) later, softer, on the other side.
void Performer::play_echo(XmPattern& p, int ins) {
    const uint8_t pan = instruments()[ins - 1].sample.panning < 128 ? 0xE0 : 0x20;
    for (int r = ROWS - 1; r >= 0; --r) {
        const XmCell& src = p.at(r, CH_LEAD);
        if (!src.note || r + 3 >= ROWS) continue;
        XmCell& e = p.at(r + 3, CH_ECHO);
        e.note = src.note;
        if (src.note == NOTE_OFF) continue;
        e.volume = uint8_t(0x10 + vol(band_.echo_vol, r));
        if (src.effect == FX_TONE_PORTA && !src.instrument) {
            e.effect = FX_TONE_PORTA, e.param = src.param;
        } else {
            e.instrument = src.instrument ? src.instrument : uint8_t(band_.lead);
            e.effect = FX_PAN, e.param = pan;
        }
    }
}

// A counter-line of guide tones: each chord's 3rd or 7th, whichever lies nearest the line's
// last note, then the other one later in the bar.
void Performer::play_counter(XmPattern& p, const std::vector<Span>& sp, int ins) {
    for (const Span& span : sp) {
        const Chord& c = span.chord;
        const int upper = c.seventh() % 12 ? c.seventh() : c.fifth();   // a triad's 5th stands in
        const int guide[2] = {(c.root + c.third()) % 12, (c.root + upper) % 12};
        auto nearest = [&](int pc) {
            int n = place(pc, counter_note_ - 6);
            while (n < 62) n += 12;
            while (n > 75) n -= 12;
            return n;
        };
        const int a = nearest(guide[0]), b = nearest(guide[1]);
        const bool first_a = std::abs(a - counter_note_) <= std::abs(b - counter_note_);
        counter_note_ = first_a ? a : b;
        put(p, span.row, CH_COUNTER, counter_note_, ins, vol(band_.counter_vol, span.row));
        if (span.rows >= 16) {
            counter_note_ = first_a ? b : a;
            put(p, span.row + 10, CH_COUNTER, counter_note_, ins,
                vol(band_.counter_vol - 6, span.row + 10));
        }
    }
}

// The melody once more an octave below, with its slides and vibrato, on the counter's voice.
void Performer::play_unison(XmPattern& p) {
    for (int r = 0; r < ROWS; ++r) {
        const XmCell& src = p.at(r, CH_LEAD);
        XmCell& c = p.at(r, CH_COUNTER);
        c = src;
        if (src.note && src.note != NOTE_OFF) c.note = uint8_t(src.note - 12);
        if (src.instrument) c.instrument = uint8_t(band_.counter);
        if (src.volume >= 0x10 && src.volume <= 0x50)
            c.volume = uint8_t(0x10 + (src.volume - 0x10) * 3 / 5);
    }
}

XmPattern Performer::perform(const Section& s) {
    XmPattern p(ROWS, CHANNELS);
    level_ = s.level / 100.0;
    level_to_ = (s.level_to >= 0 ? s.level_to : s.level) / 100.0;
    const std::vector<Span> sp = spans(s);
    const int voice = voice_of(s);
    play_line(p, s, s.melody, CH_LEAD, voice, band_.lead_vol);
    play_echo(p, voice);
    if (*s.line)
        play_line(p, s, s.line, CH_COUNTER, band_.line, band_.line_vol);
    else if (s.unison)
        play_unison(p);
    else if (s.counter)   // never on the melody's own voice
        play_counter(p, sp, voice == band_.counter ? int(INS_STAB) : band_.counter);
    else
        key_off(p, 0, CH_COUNTER);
    play_pad(p, s, sp);
    play_arp(p, s, sp);
    play_bass(p, s, sp);
    play_drums(p, s);
    if (s.stop)   // the band stops dead for the last bar (notes cut), the lead picks up alone
        for (int ch = CH_ECHO; ch < CHANNELS; ++ch)
            for (int r = ROWS - 16; r < ROWS; ++r) {
                p.at(r, ch) = XmCell{};
                if (r == ROWS - 16) fx(p, r, ch, FX_EXTENDED, EX_CUT);
            }
    return p;
}

XmInstrument instrument(const char* name, XmSample s, XmEnvelope env, int fadeout, int pan) {
    XmInstrument i;
    i.name = name;
    s.panning = pan;
    i.sample = std::move(s);
    i.volume_envelope = std::move(env);
    i.fadeout = fadeout;
    return i;
}

// The band's instruments, the same in both songs (synthesised once).
const std::vector<XmInstrument>& instruments() {
    static const std::vector<XmInstrument> band = [] {
        std::vector<XmInstrument> v;
        XmInstrument lead = instrument("lead", synth_lead(),
                                       {{{0, 0}, {2, 64}, {10, 52}, {40, 46}}, 3}, 1200, 0x60);
        lead.vibrato_sweep = 40, lead.vibrato_depth = 3, lead.vibrato_rate = 12;
        v.push_back(std::move(lead));
        v.push_back(instrument("pluck", synth_pluck(), {{{0, 64}, {20, 48}, {90, 24}, {200, 0}}},
                               800, 0x30));
        XmInstrument pad =
            instrument("pad", synth_pad(), {{{0, 0}, {30, 56}, {80, 48}}, 2}, 400, 0x80);
        pad.panning_envelope = {
            {{0, 32}, {48, 44}, {144, 20}, {192, 32}}, -1, 0, 3};   // a slow sway, 4 s
        v.push_back(std::move(pad));
        v.push_back(instrument("bass", synth_bass(), {{{0, 0}, {1, 64}, {8, 50}, {40, 40}}, 3},
                               2500, 0x80));
        v.push_back(instrument("stab", synth_stab(), {{{0, 64}, {4, 44}, {16, 30}, {60, 16}}, 3},
                               3000, 0xB0));
        XmInstrument flute =
            instrument("flute", synth_flute(), {{{0, 0}, {6, 56}, {20, 50}}, 2}, 900, 0xC0);
        flute.vibrato_sweep = 60, flute.vibrato_depth = 4, flute.vibrato_rate = 10;
        v.push_back(std::move(flute));
        v.push_back(instrument("kick", synth_kick(), {}, 0, 0x80));
        v.push_back(instrument("snare", synth_snare(), {}, 0, 0x8C));
        v.push_back(instrument("hat", synth_hat(), {}, 0, 0xC4));
        v.push_back(instrument("open hat", synth_open_hat(), {}, 0, 0xC4));
        v.push_back(instrument("crash", synth_crash(), {}, 0, 0x38));
        v.push_back(instrument("tom", synth_tom(), {}, 0, 0x80));
        v.push_back(instrument("e-piano", synth_epiano(),
                               {{{0, 64}, {8, 48}, {40, 34}, {160, 20}}, 3}, 900, 0x50));
        return v;
    }();
    return band;
}

// A song: its band and its sections in playing order; the loop comes back to `restart`.
struct Song {
    const char* name;
    int bpm;
    Band band;
    std::vector<Section> sections;
    int restart;
};

XmModule assemble(const Song& song) {
    XmModule m;
    m.name = song.name;
    m.channels = CHANNELS;
    m.speed = 6;
    m.bpm = song.bpm;
    m.restart = song.restart;
    Performer performer(song.band);
    for (const Section& s : song.sections) {
        XmPattern p = performer.perform(s);
        size_t i = 0;
        while (i < m.patterns.size() && !(m.patterns[i] == p)) ++i;
        if (i == m.patterns.size()) m.patterns.push_back(std::move(p));
        m.order.push_back(int(i));
    }
    m.instruments = instruments();
    return m;
}

std::vector<SectionPlan> plan_of(const Song& song) {
    std::vector<SectionPlan> out;
    Performer performer(song.band);
    for (const Section& s : song.sections) {
        SectionPlan plan;
        plan.part = s.part;
        plan.chorus = s.chorus;
        plan.stop = s.stop;
        for (const Span& span : performer.spans(s))
            for (int r = span.row; r < span.row + span.rows; ++r)
                for (int iv : span.chord.iv)
                    plan.chord[size_t(r)] |= uint16_t(1u << ((span.chord.root + iv) % 12));
        out.push_back(plan);
    }
    return out;
}

// The main part's tune: A minor at 120 beats per minute, 8 s a section. The verse hook falls by
// step from E; the chorus motif (A G A C B: a turn up to the 3rd, an anticipated fall) returns in
// every chorus, in sequence a 3rd lower, inverted, and with its tail varied; the song climbs a
// whole tone (to B minor, after a bar's stop on its dominant) for the last choruses, where a
// counter-melody answers the lead.
const Song& main_song() {
    static const Song song = [] {
        const char* a1 =
            "E5 - D5 C5 D5 - E5 - | F5 - E5 D5 C5 - >A4 - | G4 - A4 B4 C5 - D5+E5 D5 | D5 - - - "
            "B4 - - ,";
        const char* a2 =
            "E5 - D5 C5 D5 - >E5 - | - - F5 E5 D5+E5 D5 C5 - | D5 - C5 B4 C5 - A4+B4 C5 | B4 - - - "
            "G#4 - - .";
        const char* a3 =
            "E5 - D5 C5 D5 - >G5 - | - - F5 E5 F5 - E5+D5 C5 | B4 - C5 D5 E5 - G5 F5 | D5 - - - "
            "E5 - D5 ,";
        const char* a4 =
            "E5 - D5 C5 D5 - E5 - | A5 - G5 F5 E5 - D5+C5 D5 | F5 - E5 D5 C5 - B4 A4 | B4 - - - "
            "~G#4 - - .";
        const char* b1 =
            "A5 - G5 A5 C6 - >B5 - | - - A5 G5 D5 - - - | G5 - F5 G5 B5 - >A5 - | - - G5 F5 E5 "
            "- - .";
        const char* b2 =
            "A5 - G5 A5 C6 - >B5 - | - - A5 B5 D6 - - >B5 | E6 - D6 C6 D6 - >C6 - | - - B5 G5 A5 "
            "- - .";
        const char* b3 =
            "A5 - G5 A5 C6 - >B5 - | - - A5 G5 D5 - G5+A5 B5 | C6 - B5 A5 G5 - E5+F5 G5 | A5 - - "
            "- - - - ,";
        // The intro's flute foretells the chorus motif.
        const char* hint =
            "- - - - - - - - | A5 - G5 A5 C6 - >B5 - | - - - - - - - - | E5 - - - D5 - - .";
        // The last chorus: the motif in a new rhythm, turned upside down, then home.
        const char* b4 =
            "A5 - G5+A5 C6 B5 - >A5 - | - - B5 C6 B5 - >G5 - | - - A5 B5 C6 - E6+D6 C6 | A5 - - - "
            "- - - ,";
        const char* c1 =
            "E5 - - D5 F5 - E5+F5 D5 | D5 - - - C5 - >B4 - | - - - C5 D5 - E5+D5 C5 | C5 - - - - "
            "- . -";
        const char* c2 =
            "C5 - - B4 D5 - C5+D5 B4 | B4 - - - A4 - >G#4 - | - - B4 C5 E5 - D5+C5 B4 | C#5 - - "
            "- D5 - E5 .";
        const char* d1 =
            "A5 - G5 F5 G5 - >E5 - | - - D5 E5 G5 - >B5 - | A5 - G5 F5 E5 - D5+E5 F5 | E5 - D5 "
            "C5+D5 B4 - - .";
        const char* d2 =
            "A5 - G5 F5 G5 - >E5 - | - - D5 E5 G5 - >B5 - | C6 - B5 A5 G5 - F5+E5 D5 | E5 - D5 "
            "- B4 - G#4 .";
        const char* bd1 =
            "E5 - - - - - D5+E5 C5 | C5 - - - B4 - A4+B4 A4 | B4 - - - C5 - D5 - | D5 - - - - - "
            ". -";
        const char* bd2 =
            "E5 - - - - - D5 C5 | C5 - - - B4 - C5 - | D5 - - - E5 - G5 - | A5 - - - G#5 - - .";
        const char* rise =
            "A4 - B4+C5 D5 E5 - F5 G5 | B4 - C5 D5 G5 - A5 B5 | B5 - A5 G5 C#6 - B5 A5 | . - - - "
            "- - F#5+G#5 A#5";
        const char* outro =
            "F#5 - E5 D5 E5 - F#5 - | B5 - A5 B5 D6 - >C#6 - | - - B5 A5 G5 - F#5 E5 | F#5 - - "
            "- E5 - C#5 .";
        const char* tail = "B4 - - - - - - - | - - - - - - - - | - - - - - - - - | - - - - - - - .";
        // Counter-melodies for the climax, in half and whole notes under the lead.
        const char* cl_b1 =
            "C5 - - - - - D5 E5 | D5 - - - B4 - - - | B4 - - - - - C5 D5 | C5 - - - E5 - - -";
        const char* cl_b2 =
            "F5 - - - E5 - - - | D5 - - - - - G5 - | G5 - - - E5 - - - | E5 - - - C5 - - -";
        const char* cl_a3 =
            "C5 - - - B4 - A4 - | A4 - - - C5 - - - | C5 - - - - - B4 - | B4 - - - D5 - - -";
        const char* cl_b3 =
            "C5 - - - - - D5 E5 | D5 - - - B4 - D5 - | E5 - - - G5 - - - | E5 - - - - - - .";
        const char* ch_a1 = "Am7 Fmaj7 C/E G";
        const char* ch_a2 = "Am7 Fmaj7 Dm7 E7sus4:8 E7:8";
        const char* ch_b1 = "Fmaj7 G Em7 Am7";
        const char* ch_b2 = "Fmaj7 G C Am7";
        const char* ch_b3 = "Fmaj7 G C/E Am7";
        Song s{"Ruziv1", 120, Band{}, {}, 2};
        s.band.lead_vol = 64, s.band.bass_vol = 34, s.band.pad_vol = 22, s.band.arp_vol = 22;
        s.band.chip_vol = 20, s.band.counter_vol = 16, s.band.line_vol = 46;
        s.band.snare_vol = 64;
        s.sections = {
            // Intro: the bus stop at dawn. Pads swell in over a drone.
            {.chords = "Am9 Fmaj7 Dm7 E7sus4:8 E7:8",
             .part = "intro",
             .groove = "pulse",
             .bass = "drone",
             .pad = "swell",
             .arp = "pluck8",
             .counter = false,
             .level = 46},
            {.chords = "Am9 Fmaj7 Dm7 E7sus4:8 E7:8",
             .part = "intro",
             .melody = hint,
             .groove = "light",
             .bass = "half",
             .arp = "pluck16",
             .fill = 1,
             .level = 40,
             .level_to = 60,
             .voice = INS_FLUTE},
            // Verse: the bird, the dropping, the splash.
            {.chords = ch_a1,
             .part = "verse",
             .melody = a1,
             .groove = "A",
             .bass = "sync",
             .crash = true,
             .counter = false,
             .level = 80},
            {.chords = ch_a2,
             .part = "verse",
             .melody = a2,
             .groove = "A",
             .bass = "sync",
             .arp = "chip",
             .fill = 1,
             .level = 82},
            // The first chorus, lean: the lead, the bass, light drums and pads.
            {.chords = ch_b1,
             .part = "chorus",
             .chorus = true,
             .melody = b1,
             .groove = "light",
             .bass = "sync",
             .counter = false,
             .level = 76},
            {.chords = ch_b2,
             .part = "chorus",
             .chorus = true,
             .melody = b2,
             .groove = "A",
             .bass = "sync",
             .arp = "pluck8",
             .fill = 2,
             .counter = false,
             .level = 80},
            // Bridge: the saucer and the still pictures; round the circle of fifths, half time.
            {.chords = "Dm7 G7 Cmaj7 Fmaj7",
             .part = "bridge",
             .melody = c1,
             .groove = "C",
             .bass = "walk",
             .arp = "pluck16",
             .crash = true,
             .level = 64},
            {.chords = "Bm7b5 E7 Am7 A7",
             .part = "bridge",
             .melody = c2,
             .groove = "C",
             .bass = "walk",
             .arp = "pluck16",
             .fill = 1,
             .level = 66},
            // Verse again: the operating table.
            {.chords = ch_a1,
             .part = "verse",
             .melody = a3,
             .groove = "A2",
             .bass = "sync",
             .arp = "chip",
             .crash = true,
             .level = 84},
            {.chords = ch_a2,
             .part = "verse",
             .melody = a4,
             .groove = "A2",
             .bass = "sync",
             .arp = "chip",
             .fill = 2,
             .level = 86},
            // Chorus again, the whole band: the chef, the car, the flying head.
            {.chords = ch_b1,
             .part = "chorus",
             .chorus = true,
             .melody = b1,
             .groove = "B",
             .bass = "drive",
             .pad = "stab",
             .arp = "chip",
             .crash = true,
             .level = 92,
             .sweep = true},
            {.chords = ch_b3,
             .part = "chorus",
             .chorus = true,
             .melody = b3,
             .groove = "B",
             .bass = "drive",
             .arp = "pluck16",
             .fill = 2,
             .level = 94},
            // Walk: waiting at the bus stop; the flute takes over.
            {.chords = "Fmaj7 Em7 Dm7 Cmaj7",
             .part = "walk",
             .melody = d1,
             .groove = "D",
             .bass = "walk8",
             .arp = "pluck8",
             .crash = true,
             .level = 68},
            {.chords = "Fmaj7 Em7 Dm7 E7sus4:8 E7:8",
             .part = "walk",
             .melody = d2,
             .groove = "D",
             .bass = "walk8",
             .arp = "pluck8",
             .fill = 1,
             .level = 70},
            {.chords = "Fmaj7 Em7 Dm7 Cmaj7",
             .part = "walk",
             .melody = d1,
             .groove = "D",
             .bass = "walk8",
             .arp = "chip",
             .level = 78,
             .voice = INS_FLUTE},
            {.chords = "Fmaj7 Em7 Dm7 E7sus4:8 E7:8",
             .part = "walk",
             .melody = d2,
             .groove = "D",
             .bass = "walk8",
             .arp = "chip",
             .fill = 2,
             .level = 80,
             .voice = INS_FLUTE,
             .dive = true,
             .fade = true},
            // Breakdown: the car leaves; a flute over pads, then the beat comes back softly.
            {.chords = "Am9 Fmaj7 C/G Dm7",
             .part = "breakdown",
             .melody = bd1,
             .groove = "pulse",
             .bass = "drone",
             .pad = "swell",
             .arp = "pluck8",
             .counter = false,
             .level = 38,
             .voice = INS_FLUTE},
            {.chords = "Am9 Fmaj7 C/G E7sus4:8 E7:8",
             .part = "breakdown",
             .melody = bd2,
             .groove = "E",
             .bass = "half",
             .arp = "pluck16",
             .fill = 3,
             .counter = false,
             .level = 38,
             .level_to = 52,
             .voice = INS_FLUTE},
            // Build: up the scale to F#7, the dominant of the new key; a bar's stop, the lead
            // alone leads in.
            {.chords = "Fmaj7 G Em7:8 A7:8 F#7sus4:8 F#7:8",
             .part = "build",
             .stop = true,
             .melody = rise,
             .groove = "A",
             .bass = "drive",
             .arp = "chip",
             .level = 60,
             .level_to = 100},
            // Climax in B minor: the bus comes, the ride home, the computer. Each section
            // changes the band; a counter-melody answers the lead.
            {.chords = ch_b1,
             .part = "climax",
             .chorus = true,
             .line = cl_b1,
             .melody = b1,
             .groove = "climax",
             .bass = "drive",
             .pad = "stab",
             .arp = "pluck16",
             .crash = true,
             .level = 96,
             .transpose = 2,
             .sweep = true},
            {.chords = ch_b2,
             .part = "climax",
             .chorus = true,
             .line = cl_b2,
             .melody = b2,
             .groove = "B",
             .bass = "sync",
             .arp = "chip",
             .fill = 2,
             .level = 92,
             .transpose = 2},
            {.chords = ch_a1,
             .part = "climax",
             .line = cl_a3,
             .melody = a3,
             .groove = "F",
             .bass = "walk8",
             .arp = "pluck8",
             .crash = true,
             .level = 86,
             .transpose = 2},
            {.chords = ch_b1,
             .part = "climax",
             .chorus = true,
             .line = cl_b1,
             .melody = b1,
             .groove = "climax",
             .bass = "drive",
             .pad = "stab",
             .arp = "chip",
             .fill = 1,
             .crash = true,
             .level = 98,
             .transpose = 2,
             .sweep = true},
            {.chords = ch_b3,
             .part = "climax",
             .chorus = true,
             .line = cl_b3,
             .melody = b4,
             .groove = "climax",
             .bass = "drive",
             .arp = "pluck16",
             .fill = 2,
             .level = 100,
             .transpose = 2},
            // Outro, the motif once more with the flute an octave below, and a tail that turns back
            // to A minor for the loop.
            {.chords = "Bm9 Gmaj7 Em9 F#7sus4:8 F#7:8",
             .part = "outro",
             .melody = outro,
             .groove = "A",
             .bass = "sync",
             .arp = "pluck16",
             .fill = 1,
             .crash = true,
             .level = 86,
             .unison = true},
            {.chords = "Bm9:32 Gmaj7:16 E7sus4:8 E7:8",
             .part = "tail",
             .melody = tail,
             .groove = "pulse",
             .bass = "drone",
             .pad = "swell",
             .arp = "pluck8",
             .crash = true,
             .counter = false,
             .level = 52},
        };
        return s;
    }();
    return song;
}

// The greetings' tune: D minor at 100 beats per minute, 9.6 s a section, in the form intro,
// A A' B A', interlude, A B A', turnaround (19 sections, 182 s). The A motif (F E D F, an
// anticipated leap to A) returns in every A; the turnaround's last note is anticipated across
// the loop point, so the tune runs on into the intro.
const Song& finale_song() {
    static const Song song = [] {
        const char* f_a1 =
            "F5 - E5 D5 F5 - >A5 - | - - G5 F5 D5 - - - | D5 - C5 Bb4 C5 - >D5 - | - - E5 C#5 "
            "A4 - - -";
        const char* f_a2 =
            "F5 - E5 D5 F5 - >A5 - | - - Bb5 A5 F5 - - - | G5 - F5 E5 F5 - >G5 - | - - F5 E5 "
            "C#5 - - .";
        const char* f_a3 =
            "F5 - E5 D5 F5 - >A5 - | - - G5 F5 D5 - - - | Bb5 - A5 G5 F5 - E5+F5 G5 | A5 - G5 F5 "
            "E5 - - .";
        const char* f_b1 =
            "A5 - Bb5 A5 G5 - >F5 - | - - G5 A5 ~Bb5 - >C6 - | - - Bb5 A5 G5 - A5+G5 F5 | F5 - - "
            "- D5 - - -";
        const char* f_b2 =
            "G5 - F5 E5 F5 - >G5 - | - - F5 E5 C#5 - E5 - | F5 - E5 D5 E5 - >F5 - | - - F#5 - A5 "
            "- C6 ,";
        const char* f_x1 =
            "D5 - E5 F5 G5 - >A5 - | - - G5 F5+E5 C#5 - - - | D5 - E5 F5 E5 - D5+C5 D5 | D5 - - - "
            "- "
            "- . -";
        const char* f_x2 =
            "Bb5 - A5 G5 A5 - >Bb5 - | - - A5 G5 E5 - - - | F5 - E5 D5 E5 - >F5 - | - - E5 - C#5 "
            "- - .";
        const char* f_t1 =
            "F5 - E5 D5 F5 - >A5 - | - - G5 F5 D5 - - - | D5 - - C5 Bb4+C5 Bb4 A4 - | A4 - - - - - "
            ". "
            "-";
        const char* f_t2 =
            "D5 - - E5 F5 - - G5 | F5 - - - D5 - - - | Bb4 - - C5 D5 - - E5 | C#5 - - - E5 - >F5 "
            "-";
        const char* f_in =
            "- - - - E5 - D5 - | F5 - - - D5 - - - | D5 - C5 Bb4 C5 - >D5 - | - - E5 C#5 A4 - - "
            "-";
        const char* cl_a1 =
            "A4 - - - - - C5 - | D5 - - - - - - - | Bb4 - - - - - A4 - | G4 - - - E4 - - -";
        const char* cl_a3 =
            "A4 - - - - - C5 - | D5 - - - F5 - - - | D5 - - - - - C5 - | D5 - - - C#5 - - -";
        const char* home = "Dm7 Bbmaj7 Gm7 A7";
        const char* home_a2 = "Dm7 Bbmaj7 Em7b5 A7";
        const char* home_a3 = "Dm7 Bbmaj7 Gm7 A7sus4:8 A7:8";
        const char* ch_b1 = "Gm7 C7 Fmaj7 Bbmaj7";
        const char* ch_b2 = "Em7b5 A7 Dm9 D7";
        Song s{"conspir", 100, Band{}, {}, 0};
        s.band.lead = INS_LEAD, s.band.counter = INS_STAB, s.band.line = INS_FLUTE;
        s.band.arp = INS_EPIANO;
        s.band.lead_vol = 60, s.band.counter_vol = 12, s.band.line_vol = 38;
        s.band.kick_vol = 64, s.band.snare_vol = 64, s.band.hat_vol = 58, s.band.bass_vol = 32;
        s.band.pad_vol = 15, s.band.arp_vol = 18, s.band.chip_vol = 18;
        s.band.vibrato = 0x44;
        auto a = [](const char* chords, const char* melody, const char* groove, const char* arp,
                    int level) {
            Section x{.chords = chords};
            x.part = "A", x.chorus = true, x.melody = melody, x.groove = groove;
            x.bass = "walk", x.arp = arp, x.level = level;
            return x;
        };
        Section intro = a(home_a3, f_in, "F-light", "pluck8", 86);
        intro.part = "intro", intro.chorus = false, intro.crash = true, intro.voice = INS_FLUTE;
        Section a1 = a(home, f_a1, "F", "pluck8", 88), a2 = a(home_a2, f_a2, "F", "chip", 90);
        a2.fill = 1;
        Section a3 = a(home_a3, f_a3, "F", "pluck16", 92);
        a3.fill = 2;
        Section b1 = a(ch_b1, f_b1, "F", "chip", 94), b2 = a(ch_b2, f_b2, "F", "pluck8", 96);
        b1.part = b2.part = "B", b1.chorus = b2.chorus = false, b1.crash = true, b2.fill = 2;
        b1.pad = "stab", b1.sweep = b2.sweep = true;
        Section x1 = a("Gm7 A7 Dm7 Bbmaj7", f_x1, "D", "pluck16", 74);
        Section x2 = a("Gm7 A7 Dm7 A7", f_x2, "D", "chip", 78);
        x1.part = x2.part = "interlude", x1.chorus = x2.chorus = false;
        x2.level_to = 88;
        x1.voice = x2.voice = INS_FLUTE, x1.crash = true, x2.fill = 1;
        Section a1_line = a1, a3_line = a3;
        a1_line.line = cl_a1, a3_line.line = cl_a3, a1_line.crash = true;
        Section t1 = a(home_a3, f_t1, "F", "pluck8", 88), t2 = a(home_a3, f_t2, "F", "pluck16", 90);
        t1.part = t2.part = "turnaround", t1.chorus = t2.chorus = false, t2.fill = 1;
        s.sections = {intro, a1, a2, a1, a3, b1,      b2,      a1_line, a3_line, x1,
                      x2,    a1, a2, b1, b2, a1_line, a3_line, t1,      t2};
        return s;
    }();
    return song;
}

}   // namespace

XmModule compose_main_song() { return assemble(main_song()); }
XmModule compose_finale_song() { return assemble(finale_song()); }
std::vector<SectionPlan> main_song_plan() { return plan_of(main_song()); }
std::vector<SectionPlan> finale_song_plan() { return plan_of(finale_song()); }
