// SPDX-License-Identifier: MIT
// The main part run whole on the ideal machine, watched frame by frame from
// position 34 on: every present records the position, the shared variables,
// the actors and the colours in the display; chosen frames are compared pixel
// for pixel with a frame composed here from the background and the pictures
// in the slots at the places the scenes put them.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "host/ideal/ideal_host.h"
#include "platform/host.h"
#include "shots/shots.h"
#include "tests/support/test_support.h"

namespace {

// ------------------------------------------------------------------ run side

// One actor drawn at a place the scene gives; `lo`..`hi` is the picture range
// the actor has to be showing.
struct Place {
    int actor, x, y, lo, hi;
};

struct ComposeCheck {
    int32_t position;
    int k;   // which present of the position
    std::vector<Place> places;
};

int32_t entry_sv[73][7];   // the shared variables when each position began
int present_count = 0;
std::ostringstream rec;

// What the image slots hold when a position ends: slot, file, size.
struct SlotHold {
    int32_t position;
    int slot;
    const char* file;
    int width, height;
};

std::vector<SlotHold> slot_holds() {
    std::vector<SlotHold> v;
    const auto run = [&](int32_t position, int first, std::vector<const char*> files, int w,
                         int h) {
        for (size_t i = 0; i < files.size(); ++i)
            v.push_back({position, first + int(i), files[i], w, h});
    };
    const std::vector<const char*> b_chef = {"B1C.GIF", "B2C.GIF", "B3C.GIF",
                                             "B4C.GIF", "B5C.GIF", "B6C.GIF"};
    const std::vector<const char*> b_stop = {"B1.GIF", "B2.GIF", "B3.GIF",
                                             "B4.GIF", "B5.GIF", "B6.GIF"};
    const std::vector<const char*> dru = {"DRU1.gif", "DRU2.gif", "DRU3.gif", "DRU4.gif"};
    const std::vector<const char*> volem = {"VOLEM1.gif", "VOLEM2.gif", "VOLEM3.gif"};
    const std::vector<const char*> passenger = {"CT1.gif", "CT2.gif", "CT3.gif"};
    run(34, 40, b_chef, 174, 228);
    run(35, 40, b_chef, 174, 228);
    run(35, 35, {"Voituref.gif"}, 847, 374);
    run(35, 36, passenger, 116, 164);
    run(36, 40, {"TETEBA.GIF", "TETEBA2.GIF", "TETEBA3.GIF", "TETEBA4.GIF"}, 174, 228);
    run(36, 44, {"B5C.GIF", "CORPS.GIF"}, 174, 228);   // 44 stays from the arrival
    for (int32_t position : {39, 41, 45, 47, 54, 55}) {
        run(position, 35, {"Voituref.gif"}, 847, 374);
        run(position, 36, passenger, 116, 164);
    }
    for (int32_t position : {42, 43, 48, 50, 51, 53, 56, 59, 60, 61}) {
        run(position, 40, b_stop, 174, 228);
        run(position, 15, dru, 174, 256);
        run(position, 20, volem, 185, 247);
    }
    for (int32_t position : {46, 52, 58}) {
        run(position, 40, b_stop, 174, 228);
        run(position, 15, dru, 174, 256);
        run(position, 20, {"VOLEM3.gif"}, 185, 247);
        run(position, 21, {"VOLEM4.gif", "VOLEM5.gif"}, 190, 256);
    }
    run(49, 35, {"Table.gif"}, 201, 119);
    run(49, 36, {"TBLPIN1.gif", "TBLPIN2.gif"}, 125, 206);
    run(49, 38, {"Tete111.gif", "Tete222.gif"}, 95, 136);
    run(49, 40, {"SONDE.gif"}, 40, 150);
    for (int32_t position : {62, 63, 64, 65}) {
        run(position, 10, {"BUS.gif"}, 712, 315);
        run(position, 11, {"Volempt.gif", "Drupt.gif", "Zafept.gif"}, 105, 150);
    }
    for (int32_t position : {66, 67}) {
        run(position, 10, {"BUS.gif"}, 712, 315);
        run(position, 11, {"Zafept.gif"}, 105, 150);
    }
    run(67, 12, {"SHD2.gif"}, 150, 225);
    for (int32_t position : {69, 70}) {
        run(position, 10, {"Linuxec.gif"}, 229, 170);
        run(position, 11, {"666mhz.gif"}, 47, 19);
        run(position, 12, {"Bras.gif"}, 168, 205);
    }
    return v;
}

// Compares a slot with its file decoded afresh (the show's directory is the
// current one).
std::string compare_slot(const SlotHold& h) {
    const SpriteSlot* s = sprite_table[h.slot];
    if (s->width != h.width || s->height != h.height) return " size differs";
    if (!s->pixels) return " no picture";
    const std::string bytes = read_file(h.file);
    std::vector<uint8_t> want(size_t(h.width) * h.height);
    uint8_t colours[768];
    int32_t w = h.width, hh = h.height;
    decode_gif(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), want.data(),
               want.size(), colours, &w, &hh);
    return std::memcmp(want.data(), s->pixels, want.size()) == 0 ? "" : " another picture";
}

void record_advance(int32_t position) {
    // The slots as the position just left has them.
    for (const SlotHold& h : slot_holds()) {
        if (h.position == position - 1)
            rec << "S " << h.position << ' ' << h.slot << ' ' << h.file << compare_slot(h) << '\n';
    }
    const int32_t sv[7] = {sv_a, sv_b, sv_c, sv_d, sv_e, sv_f, sv_g};
    std::memcpy(entry_sv[position], sv, sizeof sv);
    present_count = 0;
    rec << "A " << position << ' ' << ideal_retraces();
    for (int32_t v : sv) rec << ' ' << v;
    rec << '\n';
}

int32_t step_b(int32_t x) { return x - 10 < 400 ? 400 : x - 10; }

// The frames compared with a composition of their own, with the places the
// scenes give. Values that depend on the entry state are taken from it.
std::vector<ComposeCheck> compose_checks() {
    const int32_t a35 = entry_sv[35][0];
    const int32_t* e36 = entry_sv[36];
    const int32_t car36 = e36[0] > -60 ? e36[0] - 10 : e36[0];
    return {
        // Chefdeco: the figure animating.
        {34, 2, {{3, 300, 300, 43, 45}}},
        // The car's set-up frame uses the sv_a the earlier shots left...
        {35, 1, {{2, a35 + 300, 235, 36, 36}, {1, a35, 200, 35, 35}, {3, 300, 300, 43, 43}}},
        // ...and the first regular frame has it at the right edge.
        {35, 2, {{2, 930, 235, 36, 36}, {1, 630, 200, 35, 35}, {3, 300, 300, 43, 43}}},
        // Head flight: set-up frame with the displacements left from before.
        {36,
         1,
         {{2, e36[0] + 300, 235, 36, 36},
          {1, e36[0], 200, 35, 35},
          {3, e36[4] + 300, e36[5] + 300, 45, 45},
          {4, e36[4] + 300, e36[2] + 82, 40, 43}}},
        // First move: body 29 up, head 19 up, both 20 to the left.
        {36,
         2,
         {{2, car36 + 300, 235, 36, 36},
          {1, car36, 200, 35, 35},
          {3, 280, 271, 45, 45},
          {4, 280, 63, 40, 43}}},
        // The car halts with its passenger animating; the heads are gone.
        {37, 1, {{2, 240, 235, 36, 38}, {1, -60, 200, 35, 35}}},
        {39, 1, {{2, 240, 235, 36, 38}, {1, -60, 200, 35, 35}}},
        {39, 2, {{2, 240, 235, 36, 38}, {1, -60, 200, 35, 35}}},
        // The bus stop: B drawn once at the left, then entering at 630, then at 400.
        {42, 1, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 22}, {4, 10, 210, 41, 41}}},
        {42, 2, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 22}, {4, 630, 210, 41, 41}}},
        {42, 25, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 22}, {4, 400, 210, 41, 41}}},
        {43,
         1,
         {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 21}, {4, step_b(entry_sv[43][0]), 210, 42, 45}}},
        {44, 1, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 21}, {4, 400, 210, 43, 43}}},
        {45, 1, {{2, 240, 235, 36, 38}, {1, -60, 200, 35, 35}}},
        // DRU animating: no B in the set-up frame, B at 400 in the next one.
        {46, 1, {{2, 200, 180, 15, 16}, {3, 10, 200, 21, 21}}},
        {46, 2, {{2, 200, 180, 15, 16}, {3, 10, 200, 21, 21}, {4, 400, 210, 41, 41}}},
        {48, 1, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 21}, {4, 400, 210, 42, 45}}},
        // The operating table: bare room first, then the slide with the probe...
        {49, 1, {}},
        {49,
         2,
         {{3, 448, 160, 36, 37},
          {2, 428, 120, 40, 40},
          {5, 248, 123, 38, 38},
          {4, 198, 254, 35, 35}}},
        {49,
         41,
         {{3, 350, 160, 36, 37},
          {2, 330, 120, 40, 40},
          {5, 248, 123, 38, 38},
          {4, 198, 254, 35, 35}}},
        // ...and from the 41st regular frame on no probe, TBLPIN1 and the second head.
        {49, 42, {{3, 350, 160, 36, 36}, {5, 248, 123, 39, 39}, {4, 198, 254, 35, 35}}},
        {50, 1, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 22}, {4, 400, 210, 41, 41}}},
        {50, 2, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 22}, {4, 400, 210, 41, 41}}},
        {52, 2, {{2, 200, 180, 15, 16}, {3, 10, 200, 21, 21}, {4, 400, 210, 41, 41}}},
        // The car drives off: first step from -60.
        {55, 1, {{2, 230, 235, 36, 38}, {1, -70, 200, 35, 35}}},
        {56,
         1,
         {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 21}, {4, step_b(entry_sv[56][0]), 210, 42, 45}}},
        {57, 1, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 21}, {4, 400, 210, 43, 43}}},
        {59, 2, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 21}, {4, 400, 210, 42, 45}}},
        {60, 1, {{2, 200, 180, 15, 15}, {3, 10, 200, 21, 22}, {4, 400, 210, 41, 41}}},
        // The bus ride.
        {62, 1, {}},
        {62,
         2,
         {{4, 150, 250, 13, 13},
          {3, 200, 250, 12, 12},
          {2, 250, 250, 11, 11},
          {1, 625, 170, 10, 10}}},
        {62,
         46,
         {{4, 150, 250, 13, 13},
          {3, 200, 250, 12, 12},
          {2, 250, 250, 11, 11},
          {1, -25, 170, 10, 10}}},
        {63,
         1,
         {{4, 150, 248, 13, 13},
          {3, 150, 248, 12, 12},
          {2, 150, 248, 11, 11},
          {1, -25, 170, 10, 10}}},
        {64,
         1,
         {{4, 150, 210, 13, 13},
          {3, 170, 210, 12, 12},
          {2, 125, 210, 11, 11},
          {1, -25, 170, 10, 10}}},
        {65,
         1,
         {{4, 555, 210, 13, 13},
          {3, 395, 210, 12, 12},
          {2, 245, 210, 11, 11},
          {1, -40, 170, 10, 10}}},
        // The house.
        {66, 1, {}},
        {66, 2, {{2, 825, 210, 11, 11}, {1, 625, 170, 10, 10}}},
        {67, 1, {}},
        {67, 2, {{2, 199, 300, 11, 11}, {1, -32, 170, 10, 10}, {3, 450, 690, 12, 12}}},
        {67, 24, {{2, 177, 300, 11, 11}, {1, -186, 170, 10, 10}, {3, 450, 470, 12, 12}}},
        // The computer.
        {68, 1, {}},
        {69, 1, {}},
        {69, 21, {{3, 527, 242, 12, 12}}},
        {69, 22, {{2, 424, 251, 11, 11}, {3, 527, 242, 12, 12}}},
        {70, 1, {{3, 537, 252, 12, 12}, {1, 97, 148, 10, 10}, {2, 424, 251, 11, 11}}},
    };
}

// Composes background + places with colour 0 transparent, each actor inside
// the clip the scenes rely on (actor 4 keeps the rectangle 1,1-640,480 it was
// given at position 29, the others the whole screen).
std::string compare_composition(const ComposeCheck& c) {
    std::vector<uint8_t> want(background, background + SCREEN_BYTES);
    std::ostringstream why;
    for (const Place& p : c.places) {
        const SpriteSlot* a = sprite_table[p.actor];
        if (a->frame < p.lo || a->frame > p.hi) {
            why << " actor " << p.actor << " shows slot " << a->frame << " not " << p.lo << ".."
                << p.hi << ";";
            continue;
        }
        const SpriteSlot* img = sprite_table[a->frame];
        if (!img->pixels) {
            why << " slot " << a->frame << " empty;";
            continue;
        }
        const int left = p.actor == 4 ? 1 : 0, top = p.actor == 4 ? 1 : 0;
        for (int r = 0; r < img->height; ++r) {
            const int y = p.y + r;
            if (y < top || y >= 480) continue;
            for (int col = 0; col < img->width; ++col) {
                const int x = p.x + col;
                if (x < left || x >= 640) continue;
                const uint8_t v = img->pixels[size_t(r) * img->width + col];
                if (v) want[size_t(y) * 640 + x] = v;
            }
        }
    }
    size_t diff = 0;
    for (size_t i = 0; i < SCREEN_BYTES; ++i) diff += want[i] != back_buffer[i];
    if (diff) why << " " << diff << " pixels differ;";
    if (std::memcmp(vga_vram(), back_buffer, SCREEN_BYTES) != 0)
        why << " the display shows another frame;";
    return why.str();
}

void record_present() {
    ++present_count;
    rec << "P " << shot_index << ' ' << present_count << ' ' << ideal_retraces() << ' '
        << demo_over;
    for (int32_t v : {sv_a, sv_b, sv_c, sv_d, sv_e, sv_f, sv_g}) rec << ' ' << v;
    for (int i = 1; i <= 5; ++i) {
        const SpriteSlot* a = sprite_table[i];
        rec << ' ' << a->x << ' ' << a->y << ' ' << a->frame << ' ' << a->delay_count;
    }
    const bool same = std::memcmp(vga_dac(), palette, 768) == 0;
    rec << ' ' << same << ' ' << crc32(0L, palette, 768) << '\n';

    if (shot_index < 34) return;
    for (const ComposeCheck& c : compose_checks()) {
        if (c.position != shot_index || c.k != present_count) continue;
        rec << "C " << c.position << ' ' << c.k << compare_composition(c) << '\n';
    }
}

// Gives every full-screen picture of the data directory colour 255 of its
// own, so that each change of picture is a change of palette and the tests
// can tell which colours the display holds when a frame is presented.
void make_palettes_distinct(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    int n = 0;
    for (const std::string& name : names) {
        std::string bytes = read_file(name);
        if (bytes.size() < 13 + 768 || bytes.compare(0, 3, "GIF") != 0) continue;
        const auto u = [&](size_t i) { return unsigned(uint8_t(bytes[i])); };
        if ((u(6) | u(7) << 8) != 640 || (u(8) | u(9) << 8) != 480 || !(u(10) & 0x80)) continue;
        ++n;
        bytes[13 + 765] = char((n * 4) & 0xfc);
        bytes[13 + 766] = char((0xfc - n * 8) & 0xfc);
        bytes[13 + 767] = char((n * 12) & 0xfc);
        write_file(name, bytes);
    }
}

// Runs the show up to the finale's first picture and returns the
// record, then the trace.
std::string run_main_part() {
    return with_fresh_show([] {
        const std::string dir = temp_dir("shots_main_part");
        copy_dir(kit_dir(), dir);
        make_palettes_distinct(dir);
        if (::chdir(dir.c_str()) != 0) return std::string("FAILED: chdir");
        observe_show(record_present, record_advance);
        IdealOptions o;
        o.trace_path = dir + "/trace";
        o.max_retraces = 14000;   // intro 600, main part 11702, into the finale
        std::string console;
        o.console = &console;
        run_ideal(o);
        rec << "END " << shot_index << ' ' << demo_over << ' ' << compose_checks().size() << ' '
            << slot_holds().size() << '\n';
        for (const std::string& l : read_lines(dir + "/trace")) rec << "T " << l << '\n';
        if (::chdir("/") == 0) std::filesystem::remove_all(dir);
        return rec.str();
    });
}

// ---------------------------------------------------------------- check side

struct Actor {
    int32_t x, y, frame, delay_count;
};

// One presented frame.
struct Present {
    int32_t position = 0;
    int k = 0;   // 1 for the first present of the position
    int64_t retrace = 0;
    int32_t sv[7] = {};
    Actor actor[6] = {};           // 1..5
    bool dac_is_palette = false;   // the display already has the colours in `palette`
    uint32_t palette_crc = 0;
    int32_t demo_over = 0;
};

struct Advance {
    int32_t position;
    int64_t retrace;
    int32_t sv[7];
};

struct Record {
    std::vector<Advance> advances;
    std::vector<Present> presents;
    std::map<std::pair<int, int>, std::string> compose;   // (position, k) -> faults
    int32_t end_index = 0, end_demo_over = 0;
    size_t compose_count = 0;         // frames in the table
    std::vector<std::string> slots;   // "position slot file[ fault]"
    size_t slot_count = 0;
    std::vector<std::string> trace;
    std::string failure;
};

Record parse(const std::string& s) {
    Record r;
    if (s.rfind("FAILED", 0) == 0) {
        r.failure = s;
        return r;
    }
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string tag;
        l >> tag;
        if (tag == "A") {
            Advance a{};
            l >> a.position >> a.retrace;
            for (int32_t& v : a.sv) l >> v;
            r.advances.push_back(a);
        } else if (tag == "P") {
            Present p;
            l >> p.position >> p.k >> p.retrace >> p.demo_over;
            for (int32_t& v : p.sv) l >> v;
            for (int i = 1; i <= 5; ++i)
                l >> p.actor[i].x >> p.actor[i].y >> p.actor[i].frame >> p.actor[i].delay_count;
            l >> p.dac_is_palette >> p.palette_crc;
            r.presents.push_back(p);
        } else if (tag == "C") {
            int pos = 0, k = 0;
            l >> pos >> k;
            std::string rest;
            std::getline(l, rest);
            r.compose[{pos, k}] = rest;
        } else if (tag == "END") {
            l >> r.end_index >> r.end_demo_over >> r.compose_count >> r.slot_count;
        } else if (tag == "S") {
            r.slots.push_back(line.substr(2));
        } else if (tag == "T") {
            r.trace.push_back(line.substr(2));
        }
    }
    return r;
}

class SecondHalf : public ::testing::Test {
protected:
    static void SetUpTestSuite() { record_ = new Record(parse(run_main_part())); }
    static void TearDownTestSuite() {
        delete record_;
        record_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(record_->failure, ""); }

    static const Record& rec() { return *record_; }
    // The presents of one position, in order.
    static std::vector<Present> at(int32_t position) {
        std::vector<Present> v;
        for (const Present& p : record_->presents)
            if (p.position == position) v.push_back(p);
        return v;
    }
    static Record* record_;
};
Record* SecondHalf::record_ = nullptr;

TEST_F(SecondHalf, EveryPositionOnceInOrderAndTheMainPartEnds) {
    ASSERT_EQ(rec().advances.size(), 71u);
    for (int i = 0; i < 71; ++i) EXPECT_EQ(rec().advances[i].position, i + 1);
    // Position 44 lasts one call: one frame, and position 45 begins at the
    // same retrace, in the next call.
    ASSERT_EQ(at(44).size(), 1u);
    EXPECT_EQ(rec().advances[44].retrace, at(44)[0].retrace);
    // The still computer presents once and then returns at once.
    EXPECT_EQ(at(68).size(), 1u);
    // Position 71 draws nothing and ends the main part; what is presented
    // after it belongs to the finale.
    for (const Present& p : at(71)) EXPECT_EQ(p.demo_over, -1);
    EXPECT_EQ(rec().end_index, 71);
    EXPECT_EQ(rec().end_demo_over, -1);
    for (const Present& p : rec().presents) {
        if (p.position >= 1 && p.position <= 70) {
            EXPECT_EQ(p.demo_over, 0) << p.position;
        }
    }
    const auto finale =
        std::find_if(rec().trace.begin(), rec().trace.end(), [](const std::string& l) {
            return l.find("music load conspir.xm ok") != std::string::npos;
        });
    ASSERT_NE(finale, rec().trace.end());
    EXPECT_GE(std::stoll(*finale), rec().advances[70].retrace);
    EXPECT_LE(std::stoll(*finale), rec().advances[70].retrace + 1);
}

TEST_F(SecondHalf, FramesShowTheScenesAsComposed) {
    size_t checked = 0;
    for (const auto& [where, faults] : rec().compose) {
        EXPECT_EQ(faults, "") << "position " << where.first << " present " << where.second;
        ++checked;
    }
    // Every frame of the table must have been reached.
    EXPECT_EQ(checked, rec().compose_count);
}

TEST_F(SecondHalf, SlotsHoldTheScenesPictures) {
    for (const std::string& s : rec().slots) {
        std::istringstream l(s);
        std::string position, slot, file, fault;
        l >> position >> slot >> file;
        std::getline(l, fault);
        EXPECT_EQ(fault, "") << "position " << position << " slot " << slot << " " << file;
    }
    EXPECT_EQ(rec().slots.size(), rec().slot_count);
}

TEST_F(SecondHalf, CarDrivesInAndStopsAtMinus60) {
    const auto p35 = at(35), p36 = at(36);
    ASSERT_GE(p35.size(), 2u);
    // The set-up frame still has the car where the table scene left sv_a.
    const int32_t left = rec().advances[34].sv[0];
    EXPECT_TRUE(left == 100 || left == 101) << left;
    EXPECT_EQ(p35[0].actor[1].x, left);
    EXPECT_EQ(p35[1].actor[1].x, 630);
    EXPECT_EQ(p35[1].actor[2].x, 930);
    // Ten pixels a frame through both positions until -60, then it stands.
    std::vector<Present> run(p35.begin() + 1, p35.end());
    run.insert(run.end(), p36.begin() + 1, p36.end());
    int32_t want = 630;
    for (const Present& p : run) {
        EXPECT_EQ(p.actor[1].x, want);
        EXPECT_EQ(p.actor[2].x, want + 300);
        if (want > -60) want -= 10;
    }
    EXPECT_EQ(run.back().actor[1].x, -60);
    for (int32_t pos : {37, 39, 41, 45, 47, 54}) {
        for (const Present& p : at(pos)) EXPECT_EQ(p.actor[1].x, -60) << pos;
        EXPECT_EQ(at(pos).front().actor[2].x, 240) << pos;
    }
}

TEST_F(SecondHalf, HeadAndBodyFlyOffInArcs) {
    const auto v = at(36);
    ASSERT_GE(v.size(), 26u);
    // First move: head 19 up, body 29 up, both 20 left.
    EXPECT_EQ(v[1].actor[4].y, 82 - 19);
    EXPECT_EQ(v[1].actor[3].y, 300 - 29);
    EXPECT_EQ(v[1].actor[4].x, 280);
    // Speeds grow by one a frame up to 20 downwards.
    int32_t head_y = 82, body_y = 300, head_v = -20, body_v = -30;
    for (size_t k = 1; k < v.size(); ++k) {
        head_v = std::min(head_v + 1, 20);
        body_v = std::min(body_v + 1, 20);
        head_y += head_v;
        body_y += body_v;
        ASSERT_EQ(v[k].actor[4].y, head_y) << k;
        ASSERT_EQ(v[k].actor[3].y, body_y) << k;
        ASSERT_EQ(v[k].actor[3].x, 300 - 20 * int32_t(k)) << k;
    }
    // Both are wholly off the left edge after 24 passes, not before.
    EXPECT_GE(v[23].actor[4].x + 174, 1);
    EXPECT_LT(v[24].actor[4].x + 174, 0);
}

TEST_F(SecondHalf, BWalksInToTheStop) {
    const auto v = at(42);
    ASSERT_GE(v.size(), 30u);
    EXPECT_EQ(v[0].actor[4].x, 10);
    for (size_t k = 1; k < v.size(); ++k)
        EXPECT_EQ(v[k].actor[4].x, std::max(640 - 10 * int32_t(k), 400)) << k;
    EXPECT_EQ(v[24].actor[4].x, 400);
    EXPECT_EQ(v[23].actor[4].x, 410);
    // The animation goes on from 400.
    for (const Present& p : at(43)) EXPECT_EQ(p.actor[4].x, 400);
}

TEST_F(SecondHalf, StopBAnimStartsFromTheLeftX) {
    // At 59 the dispatcher clears sv_a after every call, so B stands at 400.
    for (const Present& p : at(59)) EXPECT_EQ(p.actor[4].x, 400);
    for (int32_t pos : {51, 53, 56, 61}) {
        const int32_t entry = rec().advances[pos - 1].sv[0];
        EXPECT_EQ(at(pos).front().actor[4].x, std::max(entry - 10, 400)) << pos;
    }
}

TEST_F(SecondHalf, ProbeGoesAwayOnFrame41) {
    const auto v = at(49);
    ASSERT_GE(v.size(), 45u);
    // Regular frame k is present k+1; the probe (actor 2) is drawn while the
    // slide runs, which shows in its animation counters moving on.
    for (int k = 1; k <= 40; ++k) {
        EXPECT_EQ(v[k].actor[2].x, 430 - 5 * k / 2) << k;
        EXPECT_EQ(v[k].actor[3].x, 450 - 5 * k / 2) << k;
        EXPECT_NE(v[k].actor[2].delay_count, v[k - 1].actor[2].delay_count) << k;
    }
    EXPECT_EQ(v[40].actor[2].x, 330);
    EXPECT_EQ(v[40].sv[1], 1);
    for (size_t k = 41; k < v.size(); ++k) {
        EXPECT_EQ(v[k].actor[2].delay_count, v[40].actor[2].delay_count) << k;
        EXPECT_EQ(v[k].actor[3].x, 350);
        EXPECT_EQ(v[k].actor[5].frame, 39);
        EXPECT_EQ(v[k].sv[0], 200);
        EXPECT_EQ(v[k].sv[1], 255);
    }
}

TEST_F(SecondHalf, BusRideCapsAndScroll) {
    const auto arrive = at(62);
    ASSERT_GE(arrive.size(), 50u);
    EXPECT_EQ(arrive[1].actor[1].x, 625);
    EXPECT_EQ(arrive[44].actor[1].x, -20);
    EXPECT_EQ(arrive[45].actor[1].x, -25);   // after 45 frames
    for (size_t k = 45; k < arrive.size(); ++k) EXPECT_EQ(arrive[k].actor[1].x, -25);
    const auto board = at(63);
    EXPECT_EQ(board.back().sv[2], -40);
    EXPECT_EQ(board.back().actor[2].y, 210);
    const auto seat = at(64);
    ASSERT_GE(seat.size(), 18u);
    EXPECT_EQ(seat[16].sv[0], 400);
    EXPECT_EQ(seat[17].sv[0], 420);   // 18 frames
    EXPECT_EQ(seat[11].sv[1], 240);
    EXPECT_EQ(seat[12].sv[1], 260);   // 13 frames
    EXPECT_EQ(seat[8].sv[2], 95);
    EXPECT_EQ(seat[9].sv[2], 110);   // 10 frames
    EXPECT_EQ(seat.back().actor[4].x, 570);
    EXPECT_EQ(seat.back().actor[3].x, 410);
    EXPECT_EQ(seat.back().actor[2].x, 260);
    const auto depart = at(65);
    for (size_t k = 0; k < depart.size(); ++k) {
        const int32_t d = 15 * int32_t(k + 1);
        EXPECT_EQ(depart[k].sv[0], 420);
        EXPECT_EQ(depart[k].sv[1], 260);
        EXPECT_EQ(depart[k].sv[2], 110);
        EXPECT_EQ(depart[k].actor[1].x, -25 - d);
        EXPECT_EQ(depart[k].actor[4].x, 570 - d);
    }
}

TEST_F(SecondHalf, ShdEntersAtItsTwentyThirdFrame) {
    const auto v = at(67);
    ASSERT_GE(v.size(), 100u);
    EXPECT_EQ(v[22].actor[3].y, 480);   // regular frame 22: still below
    EXPECT_EQ(v[23].actor[3].y, 470);   // regular frame 23: on screen
    EXPECT_EQ(v[23].actor[2].x, 177);
    EXPECT_EQ(v[93].actor[3].y, -230);
    // The bus goes on from -25 at 7 a frame and stops at -800 after 111 frames.
    EXPECT_EQ(v[1].actor[1].x, -32);
    EXPECT_EQ(v[110].actor[1].x, -795);
    EXPECT_EQ(v[111].actor[1].x, -800);
    EXPECT_EQ(v.back().actor[1].x, -800);
}

TEST_F(SecondHalf, LabelFromThe21stFrame) {
    const auto in = at(69);
    ASSERT_GE(in.size(), 25u);
    for (int k = 1; k <= 20; ++k) {
        EXPECT_EQ(in[k].actor[3].x, 527 + 200 - 10 * k) << k;
        EXPECT_NE(in[k].actor[2].x, 424) << k;   // not drawn yet
    }
    for (size_t k = 21; k < in.size(); ++k) {
        EXPECT_EQ(in[k].actor[2].x, 424) << k;
        EXPECT_EQ(in[k].actor[2].y, 251) << k;
        EXPECT_EQ(in[k].actor[3].x, 527) << k;
    }
    const auto out = at(70);
    ASSERT_GE(out.size(), 21u);
    EXPECT_EQ(out[0].actor[3].x, 537);
    EXPECT_EQ(out[19].actor[3].x, 727);
    EXPECT_EQ(out.back().actor[3].y, 442);
    EXPECT_EQ(out[0].actor[1].x, 97);
}

TEST_F(SecondHalf, PaletteReachesTheDisplayWhereTheScenesSay) {
    // Whether the display already has the shot's colours when its first frame
    // is presented. The cases are all changes of picture, so the answer
    // tells the order of palette and presentation.
    struct Case {
        int32_t position;
        bool colours_before_first_frame;
    };
    const Case cases[] = {
        {34, false},   // set-up frame first, colours after
        {37, true},    // colours sent again before the first frame
        {42, false},   // Busdeco after Chefdeco, colours after the set-up frame
        {46, false}, {49, false}, {54, false},
        {55, true},   // no load: the parked car's picture and colours
        {56, true},   // the B animation sends its colours first
        {62, false}, {66, false}, {68, false},
    };
    for (const Case& c : cases) {
        const auto v = at(c.position);
        ASSERT_FALSE(v.empty()) << c.position;
        const auto before = at(c.position - 1);
        if (c.position != 55 && c.position != 37) {
            ASSERT_FALSE(before.empty()) << c.position;
            EXPECT_NE(before.back().palette_crc, v.front().palette_crc)
                << "position " << c.position << " changes picture";
        }
        EXPECT_EQ(v.front().dac_is_palette, c.colours_before_first_frame) << c.position;
        if (v.size() > 1) {
            EXPECT_TRUE(v[1].dac_is_palette) << c.position;
        }
    }
}

}   // namespace
