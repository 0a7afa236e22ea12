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

namespace vzassets {

namespace {

enum Channel {
    kLead,
    kEcho,
    kCounter,
    kPad0,
    kPad1,
    kPad2,
    kArp,
    kBass,
    kKick,
    kSnare,
    kHat,
    kPerc,
    kChannels
};
enum Instrument {
    kInsLead = 1,
    kInsPluck,
    kInsPad,
    kInsBass,
    kInsStab,
    kInsFlute,
    kInsKick,
    kInsSnare,
    kInsHat,
    kInsOpenHat,
    kInsCrash,
    kInsTom,
};
// Effect column commands (FastTracker 2 numbering) and volume column ranges.
enum Effect : uint8_t {
    kFxArpeggio = 0x0,
    kFxPortaUp = 0x1,
    kFxPortaDown = 0x2,
    kFxTonePorta = 0x3,
    kFxVibrato = 0x4,
    kFxPan = 0x8,
    kFxVolSlide = 0xA,
    kFxExtended = 0xE,
};
constexpr uint8_t kExRetrig = 0x90, kExCut = 0xC0, kExDelay = 0xD0;
constexpr uint8_t kVcSlideDown = 0x60, kVcSlideUp = 0x70;
constexpr int kRows = 64;

// "A4", "C#5", "Bb3" -> MIDI number (C4 = 60); -1 when not a note.
int midi_of(const std::string& s) {
    if (s.empty()) return -1;
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    char l = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (l < 'A' || l > 'G') return -1;
    int n = base[l - 'A'];
    size_t i = 1;
    if (i < s.size() && s[i] == '#')
        ++n, ++i;
    else if (i < s.size() && s[i] == 'b')
        --n, ++i;
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    return n + 12 * (s[i] - '0' + 1);
}
uint8_t xm_note(int midi) { return static_cast<uint8_t>(midi - 11); }   // C4 (60) = C-4 (49)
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
const DrumBar kFills[4] = {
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
    const char* melody = "";    // 32 eighth-note tokens (see play_melody)
    const char* groove = "";    // drums, "" none
    const char* bass = "";      // bass line, "" none
    const char* pad = "hold";   // "hold", "swell", "stab" or ""
    const char* arp = "";       // "pluck8", "pluck16", "chip" or ""
    int fill = 0;               // the last bar's drum fill (kFills)
    bool crash = false;         // a cymbal on the first beat
    bool counter = true;        // a counter-line in guide tones
    int level = 100;            // the section's dynamics, percent
    int level_to = -1;          // a crescendo to this level at the section's end
    int transpose = 0;          // semitones, chords and melody alike
    int voice = 0;              // the melody's instrument, 0 = the band's lead
    bool dive = false;          // the bass falls away at the end
    bool unison = false;        // the counter channel doubles the melody an octave down
    bool fade = false;          // the pad fades out over the last bar
};

// The band: instruments, volumes and placement that stay the same over a song.
struct Band {
    int lead = kInsLead, counter = kInsFlute;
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

private:
    const Band& band_;
    std::array<int, 3> voicing_{57, 60, 64};
    int counter_note_ = 67;
    double level_ = 1, level_to_ = 1;

    int voice_of(const Section& s) const { return s.voice ? s.voice : band_.lead; }
    int vol(int base, int row) const {
        const double l = level_ + (level_to_ - level_) * row / kRows;
        return std::clamp(int(std::lround(base * l)), 1, 64);
    }
    static void put(XmPattern& p, int row, int ch, int midi, int ins, int v) {
        XmCell& c = p.at(row, ch);
        c.note = xm_note(midi);
        c.instrument = static_cast<uint8_t>(ins);
        c.volume = static_cast<uint8_t>(0x10 + std::clamp(v, 0, 64));
    }
    static void fx(XmPattern& p, int row, int ch, uint8_t e, uint8_t param) {
        p.at(row, ch).effect = e;
        p.at(row, ch).param = param;
    }
    static void key_off(XmPattern& p, int row, int ch) { p.at(row, ch).note = kNoteOff; }

    std::vector<Span> spans(const Section& s) const;
    std::array<int, 3> voice_chord(const Chord& c);
    void play_pad(XmPattern& p, const Section& s, const std::vector<Span>& sp);
    void play_arp(XmPattern& p, const Section& s, const std::vector<Span>& sp);
    void play_bass(XmPattern& p, const Section& s, const std::vector<Span>& sp);
    void play_drums(XmPattern& p, const Section& s);
    void play_melody(XmPattern& p, const Section& s);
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
    if (row != kRows)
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
        for (int v = 0; v < 3; ++v) key_off(p, 0, kPad0 + v);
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
                    put(p, r, kPad0 + k, v[k], kInsStab,
                        vol(band_.chip_vol - (h == 'x' ? 8 : 0), r));
                    fx(p, r, kPad0 + k, kFxExtended, kExCut | (h == 'X' ? 5 : 3));
                }
            }
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (i > 0 && v[k] == last[k]) continue;   // a common tone holds over
            const int r = sp[i].row, target = vol(band_.pad_vol, r);
            const bool swell = style == "swell";
            put(p, r, kPad0 + k, v[k], kInsPad, swell ? target * 2 / 5 : target);
            fx(p, r, kPad0 + k, kFxPan, pans[k]);
            if (swell)   // volume column slide up, 5 a row, to the target
                for (int j = 1; j <= (target - target * 2 / 5) / 5 && j < sp[i].rows; ++j)
                    p.at(r + j, kPad0 + k).volume = kVcSlideUp | 1;
        }
        last = v;
    }
    if (s.fade)   // down 5 a beat (1 a tick on its first row), about 20 over the bar
        for (int r = kRows - 16; r < kRows; r += 4)
            for (int k = 0; k < 3; ++k)
                if (!p.at(r, kPad0 + k).effect) fx(p, r, kPad0 + k, kFxVolSlide, 0x01);
}

void Performer::play_arp(XmPattern& p, const Section& s, const std::vector<Span>& sp) {
    const std::string style = s.arp;
    if (style.empty()) {
        key_off(p, 0, kArp);
        return;
    }
    for (const Span& span : sp) {
        if (style == "chip") {
            // The tracker's own chords: one note, its 3rd and 7th (or 5th) as a 0xy arpeggio.
            static const char* rhythm = "X-.x-.X-.x-.X-x-";
            const Chord& c = span.chord;
            const int root = place(c.root, 60);
            const int hi = std::min(c.iv.size() > 3 ? c.iv[3] : c.fifth(), 15);
            const uint8_t param = static_cast<uint8_t>(c.third() << 4 | hi);
            bool sounding = false;
            for (int r = span.row; r < span.row + span.rows; ++r) {
                const char h = rhythm[r % 16];
                if (h == 'X' || h == 'x') {
                    put(p, r, kArp, root, kInsStab, vol(band_.chip_vol - (h == 'x' ? 8 : 0), r));
                    fx(p, r, kArp, kFxArpeggio, param);
                    sounding = true;
                } else if (h == '-' && sounding) {
                    fx(p, r, kArp, kFxArpeggio, param);
                } else if (h == '.' && sounding) {
                    key_off(p, r, kArp);
                    sounding = false;
                }
            }
            continue;
        }
        const int step = style == "pluck16" ? 1 : 2;
        const std::array<int, 3> t =
            voice_chord(span.chord);   // broken chords an octave above the pad
        const int tones[4] = {t[0] + 12, t[1] + 12, t[2] + 12, t[0] + 24};
        static const int order[8] = {0, 1, 2, 3, 1, 2, 3, 2};
        for (int r = span.row, k = 0; r < span.row + span.rows; r += step, ++k)
            put(p, r, kArp, tones[order[k % 8]], kInsPluck,
                vol(band_.arp_vol - (r % 4 ? 7 : 0), r));
    }
}

void Performer::play_bass(XmPattern& p, const Section& s, const std::vector<Span>& sp) {
    if (!*s.bass) {
        key_off(p, 0, kBass);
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
            case 'x': key_off(p, r, kBass); break;
            case 'g':
                if (last >= 0) {
                    put(p, r, kBass, last, kInsBass, vol(band_.bass_vol / 2, r));
                    fx(p, r, kBass, kFxExtended, kExCut | 2);
                }
                break;
            }
            if (n >= 0) {
                put(p, r, kBass, n, kInsBass, vol(band_.bass_vol + accent, r));
                last = n;
            }
        }
    }
    if (s.dive)
        for (int r = kRows - 4; r < kRows; ++r) {
            fx(p, r, kBass, kFxPortaDown, 0x30);
            if (r == kRows - 1) key_off(p, r, kBass);
        }
}

void Performer::play_drums(XmPattern& p, const Section& s) {
    if (s.crash) put(p, 0, kPerc, 60, kInsCrash, vol(band_.perc_vol, 0));
    if (!*s.groove) return;
    const Groove& g = grooves().at(s.groove);
    for (int bar = 0; bar < 4; ++bar) {
        const DrumBar& d = s.fill && bar == 3 ? kFills[s.fill] : g[bar % g.size()];
        for (const char* line : {d.kick, d.snare, d.hat}) bar_line(line);
        if (d.perc[0]) bar_line(d.perc);
        for (int i = 0; i < 16; ++i) {
            const int r = bar * 16 + i;
            switch (d.kick[i]) {
            case 'X': put(p, r, kKick, 60, kInsKick, vol(band_.kick_vol, r)); break;
            case 'x': put(p, r, kKick, 60, kInsKick, vol(band_.kick_vol * 4 / 5, r)); break;
            case 'g': put(p, r, kKick, 60, kInsKick, vol(band_.kick_vol / 2, r)); break;
            }
            const bool roll = s.fill == 3 && bar == 3;
            const int swell = roll ? 16 + i * 3 : 0;   // the roll grows louder
            switch (d.snare[i]) {
            case 'X': put(p, r, kSnare, 60, kInsSnare, vol(band_.snare_vol, r)); break;
            case 'x':
                put(p, r, kSnare, 60, kInsSnare, vol(roll ? swell : band_.snare_vol * 4 / 5, r));
                break;
            case 'g': put(p, r, kSnare, 60, kInsSnare, vol(band_.snare_vol / 4, r)); break;
            case 'r':
                put(p, r, kSnare, 60, kInsSnare, vol(roll ? swell : band_.snare_vol * 3 / 4, r));
                fx(p, r, kSnare, kFxExtended, kExRetrig | 3);
                break;
            }
            const int hv = band_.hat_vol;
            switch (d.hat[i]) {
            case 'c': put(p, r, kHat, 60, kInsHat, vol(hv * 4 / 5, r)); break;
            case 'C': put(p, r, kHat, 60, kInsHat, vol(hv, r)); break;
            case 'p': put(p, r, kHat, 60, kInsHat, vol(hv / 2, r)); break;
            case 'o': put(p, r, kHat, 60, kInsOpenHat, vol(hv, r)); break;
            case 'd':
                put(p, r, kHat, 60, kInsHat, vol(hv * 3 / 5, r));
                fx(p, r, kHat, kFxExtended, kExDelay | 2);
                break;
            }
            if (d.perc[0]) {
                static const std::map<char, std::pair<int, uint8_t>> toms = {
                    {'h', {67, 0x30}}, {'m', {62, 0x80}}, {'l', {55, 0xD0}}};
                auto t = toms.find(d.perc[i]);
                if (t != toms.end()) {
                    put(p, r, kPerc, t->second.first, kInsTom, vol(band_.perc_vol, r));
                    fx(p, r, kPerc, kFxPan, t->second.second);
                }
            }
        }
    }
}

// Melody tokens, one per eighth note (two rows): a note ("A4"), "-" hold, "." release,
// "," fall away (portamento down, then release), "~A4" glide there (tone portamento),
// "/A4" scoop up to it from a semitone below, "A4+C5" two sixteenths. Held notes get a
// vibrato from their fourth row, and long last notes of a phrase fade.
void Performer::play_melody(XmPattern& p, const Section& s) {
    if (!*s.melody) {
        key_off(p, 0, kLead);
        key_off(p, 0, kEcho);
        return;
    }
    const int ins = voice_of(s);
    std::istringstream in(s.melody);
    std::vector<std::string> toks;
    for (std::string t; in >> t;)
        if (t != "|") toks.push_back(t);
    auto pitch = [&](const std::string& t) {
        const int m = midi_of(t);
        if (m < 0) throw std::logic_error("not a melody token: " + t);
        return m + s.transpose;
    };
    auto note_at = [&](int row, const std::string& t) {
        put(p, row, kLead, pitch(t), ins, vol(band_.lead_vol, row));
    };
    int start = -1;   // the row where the sounding note began
    auto finish_note = [&](int end, bool phrase_end) {
        if (start < 0) return;
        for (int r = start + 3; r < end; ++r)
            if (!p.at(r, kLead).effect) fx(p, r, kLead, kFxVibrato, band_.vibrato);
        if (phrase_end && end - start >= 8)
            for (int r = end - 3; r < end; ++r)
                if (!p.at(r, kLead).volume) p.at(r, kLead).volume = kVcSlideDown | 2;
        start = -1;
    };
    for (size_t i = 0; i < toks.size() && i < 32; ++i) {
        const std::string& t = toks[i];
        const int row = int(i) * 2;
        if (t == "-") continue;
        if (t == "." || t == ",") {
            finish_note(row, true);
            if (t == ",") {
                fx(p, row, kLead, kFxPortaDown, 0x18);
                fx(p, row + 1, kLead, kFxPortaDown, 0x18);
                key_off(p, row + 1, kLead);
            } else {
                key_off(p, row, kLead);
            }
            continue;
        }
        finish_note(row, false);
        const size_t plus = t.find('+');
        if (t[0] == '~') {
            XmCell& c = p.at(row, kLead);
            c.note = xm_note(pitch(t.substr(1)));
            c.volume = static_cast<uint8_t>(0x10 + vol(band_.lead_vol, row));
            fx(p, row, kLead, kFxTonePorta, 0x20);
            fx(p, row + 1, kLead, kFxTonePorta, 0x20);
        } else if (t[0] == '/') {
            const int m = pitch(t.substr(1));
            put(p, row, kLead, m - 1, ins, vol(band_.lead_vol, row));
            fx(p, row, kLead, kFxPortaUp, 0x03);
            p.at(row + 1, kLead).note = xm_note(m);
            fx(p, row + 1, kLead, kFxTonePorta, 0x10);
        } else if (plus != std::string::npos) {
            note_at(row, t.substr(0, plus));
            note_at(row + 1, t.substr(plus + 1));
        } else {
            note_at(row, t);
        }
        start = row;
    }
    finish_note(kRows, false);
}

// The echo: the lead again three rows (a dotted eighth) later, softer, on the other side.
void Performer::play_echo(XmPattern& p, int ins) {
    const uint8_t pan = instruments()[ins - 1].sample.panning < 128 ? 0xE0 : 0x20;
    for (int r = kRows - 1; r >= 0; --r) {
        const XmCell& src = p.at(r, kLead);
        if (!src.note || r + 3 >= kRows) continue;
        XmCell& e = p.at(r + 3, kEcho);
        e.note = src.note;
        if (src.note == kNoteOff) continue;
        e.volume = static_cast<uint8_t>(0x10 + vol(band_.echo_vol, r));
        if (src.effect == kFxTonePorta && !src.instrument) {
            e.effect = kFxTonePorta, e.param = src.param;
        } else {
            e.instrument = src.instrument ? src.instrument : static_cast<uint8_t>(band_.lead);
            e.effect = kFxPan, e.param = pan;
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
        put(p, span.row, kCounter, counter_note_, ins, vol(band_.counter_vol, span.row));
        if (span.rows >= 16) {
            counter_note_ = first_a ? b : a;
            put(p, span.row + 10, kCounter, counter_note_, ins,
                vol(band_.counter_vol - 6, span.row + 10));
        }
    }
}

// The melody once more an octave below, with its slides and vibrato, on the counter's voice.
void Performer::play_unison(XmPattern& p) {
    for (int r = 0; r < kRows; ++r) {
        const XmCell& src = p.at(r, kLead);
        XmCell& c = p.at(r, kCounter);
        c = src;
        if (src.note && src.note != kNoteOff) c.note = static_cast<uint8_t>(src.note - 12);
        if (src.instrument) c.instrument = static_cast<uint8_t>(band_.counter);
        if (src.volume >= 0x10 && src.volume <= 0x50)
            c.volume = static_cast<uint8_t>(0x10 + (src.volume - 0x10) * 3 / 5);
    }
}

XmPattern Performer::perform(const Section& s) {
    XmPattern p(kRows, kChannels);
    level_ = s.level / 100.0;
    level_to_ = (s.level_to >= 0 ? s.level_to : s.level) / 100.0;
    const std::vector<Span> sp = spans(s);
    play_melody(p, s);
    const int voice = voice_of(s);
    play_echo(p, voice);
    if (s.unison)
        play_unison(p);
    else if (s.counter)   // never on the melody's own voice
        play_counter(p, sp, voice == band_.counter ? int(kInsStab) : band_.counter);
    else
        key_off(p, 0, kCounter);
    play_pad(p, s, sp);
    play_arp(p, s, sp);
    play_bass(p, s, sp);
    play_drums(p, s);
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
        v.push_back(instrument("pluck", synth_pluck(),
                               {{{0, 64}, {6, 40}, {30, 22}, {120, 6}, {200, 0}}}, 800, 0x30));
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
        return v;
    }();
    return band;
}

XmModule assemble(const char* name, int bpm, const Band& band, const std::vector<Section>& song,
                  int restart) {
    XmModule m;
    m.name = name;
    m.channels = kChannels;
    m.speed = 6;
    m.bpm = bpm;
    m.restart = restart;
    Performer performer(band);
    for (const Section& s : song) {
        XmPattern p = performer.perform(s);
        size_t i = 0;
        while (i < m.patterns.size() && !(m.patterns[i] == p)) ++i;
        if (i == m.patterns.size()) m.patterns.push_back(std::move(p));
        m.order.push_back(int(i));
    }
    m.instruments = instruments();
    return m;
}

}   // namespace

XmModule compose_main_song() {
    // A bouncy tune in A minor at 120 beats per minute, 8 s a section, that climbs a whole tone
    // (to B minor, prepared by its dominant F#7) for the last choruses.
    const char* a1 =
        "A4 - C5 - E5 - D5 C5 | A4 - - - F4 - A4 C5 | G4 - C5 - E5 - /G5 - | F5 E5 D5 - B4 - - ,";
    const char* a2 =
        "A4 - C5 - E5 - A5 - | G5 F5 E5 - C5 - A4 - | F4 - A4 - D5 - C5 - | B4 - A4 - ~G#4 - - .";
    const char* a3 =
        "A4 - C5 - E5 - G5+E5 D5 | C5 - A4 - F4 - A4 C5 | G4 - C5 - E5 - G5 - | A5 G5 F5 - D5 - B4 "
        ",";
    const char* a4 =
        "A4 - C5 - E5 - A5 - | ~B5 - A5 G5 E5 - C5 - | D5 - F5 - A5 - G5 F5 | E5 - D5 - ~B4 - G#4 "
        ".";
    const char* b1 =
        "C6 - A5 - F5 - A5 C6 | B5 - G5 - D5 - G5 B5 | ~D6 - - B5 G5 - E5 - | A5 - - - - - . .";
    const char* b2 =
        "C6 - A5 - F5 - C6 - | D6 - B5 - G5 - D6 - | E6 - - D6 C6 - G5 - | /C6 - - - - - . .";
    const char* b3 =
        "C6 - A5 - F5 - C6 - | D6 - B5 - G5 - D6 - | E6 - D6 - C6 - B5 - | C6 - G5 - E5 - C5 ,";
    const char* c1 =
        "D5 - F5 - A5 - - F5 | G5 - - - B4 - D5 - | E5 - G5 - B5 - - G5 | A5 - - - - - . -";
    const char* c2 =
        "F5 - A5 - D6 - C6 A5 | G#5 - - - E5 - B4 - | C5 - E5 - A5 - - - | G5 - - - C#5 - E5 .";
    const char* d1 =
        "E5 - D5 C5 - A4 C5 - | B4 - G4 - - B4 D5 - | C5 - A4 F4 - A4 C5 - | B4 - G4 - - - . -";
    const char* d2 =
        "E5 - D5 C5 - A4 C5 - | B4 - G4 - - B4 E5 - | F5 - E5 D5 - C5 A4 - | B4 - - - G#4 - . -";
    const char* bd1 =
        "E5 - - - - - D5 C5 | A4 - - - - - - - | G4 - - - C5 - - - | D5 - - - - - . -";
    const char* bd2 =
        "E5 - - - - - D5 C5 | A4 - - - - - C5 - | E5 - - - G5 - - - | B4 - A4 - G#4 - - .";
    const char* rise =
        "A4 - C5 - F5 - A5 - | B4 - D5 - G5 - B5 - | B5 - G5 - C#6 - A5 - | B5 - - - A#5 - - -";
    const char* outro =
        "F#5 - - E5 D5 - B4 - | D5 - - E5 F#5 - A5 - | G5 - - F#5 E5 - D5 - | E5 - - - A#4 - - .";
    const char* tail = "B4 - - - - - - - | - - - - - - - - | - - - - - - - - | - - - - - - - .";
    const char* ch_a1 = "Am7 Fmaj7 C/E G";
    const char* ch_a2 = "Am7 Fmaj7 Dm7 E7sus4:8 E7:8";
    const char* ch_b1 = "Fmaj7 G Em7 Am7";
    const char* ch_b2 = "Fmaj7 G C Am7";
    const char* ch_b3 = "Fmaj7 G C/E Am7";
    const std::vector<Section> song = {
        // Intro: the bus stop at dawn. Pads swell in over a drone.
        {.chords = "Am9 Fmaj7 Dm7 E7sus4:8 E7:8",
         .groove = "pulse",
         .bass = "drone",
         .pad = "swell",
         .arp = "pluck8",
         .counter = false,
         .level = 34},
        {.chords = "Am9 Fmaj7 Dm7 E7sus4:8 E7:8",
         .groove = "light",
         .bass = "half",
         .arp = "pluck16",
         .fill = 1,
         .level = 42,
         .level_to = 62},
        // A: the bird, the dropping, the splash.
        {.chords = ch_a1,
         .melody = a1,
         .groove = "A",
         .bass = "sync",
         .fill = 0,
         .crash = true,
         .level = 80},
        {.chords = ch_a2,
         .melody = a2,
         .groove = "A",
         .bass = "sync",
         .arp = "chip",
         .fill = 1,
         .level = 82},
        // B: the chorus.
        {.chords = ch_b1,
         .melody = b1,
         .groove = "B",
         .bass = "drive",
         .pad = "stab",
         .arp = "pluck16",
         .crash = true,
         .level = 90},
        {.chords = ch_b2,
         .melody = b2,
         .groove = "B",
         .bass = "drive",
         .pad = "hold",
         .arp = "chip",
         .fill = 2,
         .level = 92},
        // C: the saucer and the still pictures; round the circle of fifths, half time.
        {.chords = "Dm7 G7 Cmaj7 Fmaj7",
         .melody = c1,
         .groove = "C",
         .bass = "walk",
         .arp = "pluck16",
         .crash = true,
         .level = 64},
        {.chords = "Bm7b5 E7 Am7 A7",
         .melody = c2,
         .groove = "C",
         .bass = "walk",
         .arp = "pluck16",
         .fill = 1,
         .level = 66},
        // A again: the operating table.
        {.chords = ch_a1,
         .melody = a3,
         .groove = "A2",
         .bass = "sync",
         .arp = "chip",
         .crash = true,
         .level = 84},
        {.chords = ch_a2,
         .melody = a4,
         .groove = "A2",
         .bass = "sync",
         .arp = "chip",
         .fill = 2,
         .level = 86},
        // B again: the chef, the car, the flying head.
        {.chords = ch_b1,
         .melody = b1,
         .groove = "B",
         .bass = "drive",
         .pad = "stab",
         .arp = "chip",
         .crash = true,
         .level = 92},
        {.chords = ch_b3,
         .melody = b3,
         .groove = "B",
         .bass = "drive",
         .arp = "pluck16",
         .fill = 2,
         .level = 94},
        // D: waiting at the bus stop, a bouncy walk.
        {.chords = "Fmaj7 Em7 Dm7 Cmaj7",
         .melody = d1,
         .groove = "D",
         .bass = "walk8",
         .arp = "pluck8",
         .crash = true,
         .level = 68},
        {.chords = "Fmaj7 Em7 Dm7 E7sus4:8 E7:8",
         .melody = d2,
         .groove = "D",
         .bass = "walk8",
         .arp = "pluck8",
         .fill = 1,
         .level = 70},
        {.chords = "Fmaj7 Em7 Dm7 Cmaj7",
         .melody = d1,
         .groove = "D",
         .bass = "walk8",
         .arp = "chip",
         .level = 78,
         .voice = kInsFlute},
        {.chords = "Fmaj7 Em7 Dm7 E7sus4:8 E7:8",
         .melody = d2,
         .groove = "D",
         .bass = "walk8",
         .arp = "chip",
         .fill = 2,
         .level = 80,
         .voice = kInsFlute,
         .dive = true,
         .fade = true},
        // Breakdown: the car leaves; a flute over pads, then the beat comes back softly.
        {.chords = "Am9 Fmaj7 C/G Dm7",
         .melody = bd1,
         .groove = "pulse",
         .bass = "drone",
         .pad = "swell",
         .arp = "pluck8",
         .counter = false,
         .level = 36,
         .voice = kInsFlute},
        {.chords = "Am9 Fmaj7 C/G E7sus4:8 E7:8",
         .melody = bd2,
         .groove = "E",
         .bass = "half",
         .arp = "pluck16",
         .counter = false,
         .level = 36,
         .level_to = 50,
         .voice = kInsFlute},
        // Build: up the scale to F#7, the dominant of the new key, with a snare roll.
        {.chords = "Fmaj7 G Em7:8 A7:8 F#7sus4:8 F#7:8",
         .melody = rise,
         .groove = "A",
         .bass = "drive",
         .arp = "chip",
         .fill = 3,
         .level = 60,
         .level_to = 100},
        // Climax in B minor: the bus comes, the ride home, the computer.
        {.chords = ch_b1,
         .melody = b1,
         .groove = "climax",
         .bass = "drive",
         .pad = "stab",
         .arp = "pluck16",
         .crash = true,
         .level = 100,
         .transpose = 2,
         .unison = true},
        {.chords = ch_b2,
         .melody = b2,
         .groove = "climax",
         .bass = "drive",
         .arp = "chip",
         .fill = 2,
         .level = 100,
         .transpose = 2,
         .unison = true},
        {.chords = ch_a1,
         .melody = a3,
         .groove = "climax",
         .bass = "sync",
         .arp = "chip",
         .crash = true,
         .level = 98,
         .transpose = 2,
         .unison = true},
        {.chords = ch_b1,
         .melody = b1,
         .groove = "climax",
         .bass = "drive",
         .pad = "stab",
         .arp = "pluck16",
         .fill = 1,
         .crash = true,
         .level = 100,
         .transpose = 2,
         .unison = true},
        {.chords = ch_b3,
         .melody = b3,
         .groove = "climax",
         .bass = "drive",
         .arp = "chip",
         .fill = 2,
         .level = 100,
         .transpose = 2,
         .unison = true},
        // Outro and tail, which turns back to A minor for the loop.
        {.chords = "Bm9 Gmaj7 Em9 F#7sus4:8 F#7:8",
         .melody = outro,
         .groove = "A",
         .bass = "sync",
         .arp = "pluck16",
         .fill = 1,
         .crash = true,
         .level = 86},
        {.chords = "Bm9:32 Gmaj7:16 E7sus4:8 E7:8",
         .melody = tail,
         .groove = "pulse",
         .bass = "drone",
         .pad = "swell",
         .arp = "pluck8",
         .crash = true,
         .counter = false,
         .level = 52},
    };
    return assemble("Ruziv1", 120, Band{}, song, 2);
}

XmModule compose_finale_song() {
    // A laid-back loop in D minor at 100 beats per minute for the greetings: a whistled tune
    // over a walking bass, swung hats and an electric piano; the last section turns back to
    // the first, so it loops without a seam.
    const char* f1 =
        "A4 - D5 - E5 F5 - ~A5 | - - G5 F5 D5 - - - | Bb4 - D5 - F5 G5 - Bb5 | A5 - - - G5 - E5 -";
    const char* f2 =
        "G5 - F5 - D5 - Bb4 - | C5 - E5 - G5 - Bb5 - | A5 - - - E5 - C5 - | /D5 - - - - - . -";
    const char* f3 =
        "G5 - - F5 E5 - Bb4 - | C#5 - E5 - G5 - - A5 | F5 - - - E5 - D5 - | F#5 - - - A5 - C6 ,";
    const char* f4 =
        "Bb5 - - A5 G5 - D5 - | E5 - G5 - Bb5 - - ~C6 | A5 - - - - - F5 - | D5 - F5 - E5 - D5 -";
    const char* f5 =
        "G5 - E5 - Bb4 - G5 - | A5 - - - C#5 - E5 - | D5 - - - - - - - | F5 - - - E5 - - .";
    const char* f6 =
        "D5 - - - - - - - | F5 - - - - - - - | Bb4 - - - D5 - - - | E5 - - - C#5 - - .";
    const char* home = "Dm9 Bbmaj7 Gm7 A7sus4:8 A7:8";
    const std::vector<Section> song = {
        {.chords = home,
         .groove = "F-light",
         .bass = "walk",
         .arp = "pluck8",
         .crash = true,
         .level = 78},
        {.chords = "Dm9 Bbmaj7 Gm7 A7",
         .melody = f1,
         .groove = "F",
         .bass = "walk",
         .arp = "pluck8",
         .level = 88},
        {.chords = "Gm7 C7 Fmaj7 Bbmaj7",
         .melody = f2,
         .groove = "F",
         .bass = "walk",
         .arp = "chip",
         .fill = 1,
         .level = 90},
        {.chords = "Em7b5 A7 Dm9 D7",
         .melody = f3,
         .groove = "F",
         .bass = "walk",
         .pad = "stab",
         .arp = "pluck8",
         .crash = true,
         .level = 92},
        {.chords = "Gm7 C7 Fmaj7 Bbmaj7",
         .melody = f4,
         .groove = "F",
         .bass = "walk",
         .arp = "chip",
         .level = 90},
        {.chords = "Em7b5 A7 Dm9 Bbmaj7:8 A7:8",
         .melody = f5,
         .groove = "F",
         .bass = "walk",
         .arp = "pluck8",
         .fill = 2,
         .level = 92},
        {.chords = home,
         .melody = f6,
         .groove = "F-light",
         .bass = "walk",
         .pad = "swell",
         .arp = "pluck16",
         .fill = 1,
         .counter = false,
         .level = 76},
    };
    Band band;
    band.lead = kInsFlute;
    band.counter = kInsStab;
    band.lead_vol = 58, band.counter_vol = 24;
    band.vibrato = 0x44;
    return assemble("conspir", 100, band, song, 0);
}

}   // namespace vzassets
