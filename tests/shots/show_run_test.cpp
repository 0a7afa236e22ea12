// SPDX-License-Identifier: MIT
// The main part from position 1 to 33, run once on the ideal machine at 60 Hz.
// Every presented frame is recorded (position, shared variables, where each
// actor was drawn and with which picture) together with the main-loop pass it
// belongs to, and the record is checked against the script of each shot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "host/ideal/ideal_host.h"
#include "platform/host.h"
#include "shots/shots.h"
#include "tests/support/test_support.h"

namespace {

// The advance to this position is recorded before the run stops, so a full record holds 34
// advances and the presents of positions 1 to 33.
constexpr int32_t STOP_AT = 34;   // the run is cut when this position begins

// ------------------------------------------------------------------ the run

// Forwards everything to the host's machine and counts the key tests: the
// main loop makes exactly one per pass, so the count numbers the passes.
class PassCounter final : public Machine {
public:
    // Null until position 1 begins; on_present reads that as "still in the intro". The forwarding
    // methods use it unchecked, so it must be set before the counter is installed.
    Machine* inner = nullptr;
    int64_t passes = 0;
    int32_t pass_time = 0;      // the demo time the main loop hands to this pass
    int64_t pass_retrace = 0;   // the retraces seen when the pass began

    // The count goes up first, so whatever is recorded during the pass carries its new number.
    // Time and retraces are read after the host has answered, so retraces that go by inside that
    // call are not charged to the pass.
    bool key_waiting() override {
        ++passes;
        const bool key = inner->key_waiting();
        pass_time = demo_time();
        pass_retrace = ideal_retraces();
        return key;
    }
    uint32_t timer_ticks() override { return inner->timer_ticks(); }
    void idle_until_tick(uint32_t t) override { inner->idle_until_tick(t); }
    void timer_start() override { inner->timer_start(); }
    void timer_stop() override { inner->timer_stop(); }
    int refresh_rate() override { return inner->refresh_rate(); }
    bool audio_open(int r) override { return inner->audio_open(r); }
    void audio_close() override { inner->audio_close(); }
    void audio_lock() override { inner->audio_lock(); }
    void audio_unlock() override { inner->audio_unlock(); }
    void console_write(const char* b, size_t n) override { inner->console_write(b, n); }
    void error_write(const char* b, size_t n) override { inner->error_write(b, n); }
    void on_mode_set(int m) override { inner->on_mode_set(m); }
    void on_music_event(const std::string& w, const std::string& f, int ok) override {
        inner->on_music_event(w, f, ok);
    }
};

// State shared by the two observers and run_show_here. Nothing here resets it, so a record stands
// for one run as long as the show runs once on this state.
PassCounter counter;
std::string record;
std::map<int32_t, int> presents_seen;   // per position, for the difference boxes

// The counter goes in when position 1 begins, in the middle of a pass whose key test has already
// gone to the host's machine. That pass is number 0, and its time and retraces are sampled here
// because key_waiting did not see it.
void on_advance(int32_t position) {
    if (position == 1) {
        // The host's machine has to be fetched before the counter is installed; fetched
        // afterwards, it would be the counter itself and each forwarded call would recurse.
        counter.inner = installed_machine();
        counter.pass_time = demo_time();
        counter.pass_retrace = ideal_retraces();
        install_machine(&counter);
    }
    char line[64];
    // The longest line, with a 20-character count and two 11-character integers, takes 47
    // characters and the terminator, so 64 bytes hold it whole.
    std::snprintf(line, sizeof line, "A %lld %d %d\n", static_cast<long long>(counter.passes),
                  position, counter.pass_time);
    record += line;
    // The line for position 34 is already in the record when this throws; the test needs it both
    // to see that the run got there and to count the passes of position 33.
    if (position == STOP_AT) throw ShowExit{0};
}

// The rectangle where back_buffer differs from background, or -1s.
void difference_box(int32_t box[4]) {
    // The left and top edges start high and the right and bottom ones at -1, so the first
    // differing pixel sets all four. The edges are inclusive: a single pixel at column 5, row 7
    // gives 5 7 5 7.
    box[0] = box[1] = 640;
    box[2] = box[3] = -1;
    for (int32_t r = 0; r < SCREEN_H; ++r) {
        const uint8_t* a = back_buffer + r * SCREEN_W;
        const uint8_t* b = background + r * SCREEN_W;
        // Equal rows are passed over whole, which keeps the column scan to rows that hold a
        // difference.
        if (std::memcmp(a, b, SCREEN_W) == 0) continue;
        for (int32_t c = 0; c < SCREEN_W; ++c) {
            if (a[c] == b[c]) continue;
            box[0] = std::min(box[0], c);
            box[2] = std::max(box[2], c);
            box[1] = std::min(box[1], r);
            box[3] = std::max(box[3], r);
        }
    }
    // The right edge still at -1 means no pixel differed; the left and top edges are then brought
    // to -1 too, the form box_empty looks for.
    if (box[2] < 0) box[0] = box[1] = -1;
}

// Writes one P line per present. The order of the fields is a contract with parse, which reads
// them back by position alone, so a field added here must be added there at the same place.
void on_present() {
    if (!counter.inner) return;   // the intro's frames
    const int seen = presents_seen[shot_index]++;
    int32_t box[4] = {-2, -2, -2, -2};   // not measured
    // Comparing whole screens is kept to the presents whose box is checked: the first two of a
    // position, which cover the set-up frame and the one after it, and all those of position 28,
    // where the clipping edge is tested.
    if (seen < 2 || shot_index == 28) difference_box(box);

    std::ostringstream s;
    // The retraces are counted from the start of the pass, not from the last present. Two frames
    // in one pass that each wait for one retrace are therefore recorded as 1 and 2.
    s << "P " << counter.passes << ' ' << ideal_retraces() - counter.pass_retrace << ' '
      << counter.pass_time << ' ' << shot_index;
    for (int32_t v : {sv_a, sv_b, sv_c, sv_d, sv_e, sv_f, sv_g}) s << ' ' << v;
    for (int a = 1; a <= 5; ++a) {
        const SpriteSlot* slot = sprite_table[a];
        s << ' ' << slot->x << ' ' << slot->y << ' ' << slot->frame;
    }
    s << ' ' << sprite_table[4]->clip_left << ' ' << sprite_table[4]->clip_top;
    for (int32_t v : box) s << ' ' << v;
    s << '\n';
    record += s.str();
}

// Runs the show and hands the record back as text, closed by an S line with the status. If the kit
// directory can't be entered the text has no S line, so the parsed status stays -1 and the test
// stops with that message.
std::string run_show_here() {
    return with_fresh_show([]() -> std::string {
        if (chdir(kit_dir().c_str()) != 0) return "FAILED: no kit";
        std::string console, errors;
        IdealOptions o;
        o.refresh = 60;
        // At 60 Hz this is about 133 seconds of show. A run cut by this limit may still end with
        // status 0, so the test also asks for the advance to position 34.
        o.max_retraces = 8000;   // safety net; the run ends at position 34
        o.console = &console;
        o.errors = &errors;
        // The observers go in before the run starts, since the advance to position 1 is what puts
        // the counter in place.
        observe_show(on_present, on_advance);
        const int status = run_ideal(o);
        return record + "S " + std::to_string(status) + "\n";
    });
}

// ---------------------------------------------------------------- the checks

struct Present {
    int64_t pass;
    int64_t waited;   // retraces waited for in this pass before the frame went out
    int32_t t, pos;   // t: the demo time of the pass
    int32_t sv[7];
    // Indexed by actor number, 1 to 5; element 0 is not filled and stays zero.
    int32_t x[6], y[6], frame[6];
    int32_t clip4_left, clip4_top;
    int32_t box[4];   // x0 y0 x1 y1; -1s: no difference; -2s: not measured
    int32_t sv_a() const { return sv[0]; }
    int32_t sv_b() const { return sv[1]; }
    int32_t sv_c() const { return sv[2]; }
};
struct Advance {
    int64_t pass;
    int32_t pos, t;
};

// The parsed record. Both lists keep the order of the run, which the checks rely on when they take
// a present's index as its frame number.
struct ShowRecord {
    std::vector<Advance> advances;
    std::vector<Present> presents;
    int status = -1;
    std::string raw_head;

    // The pointers lead into presents, so they hold as long as this record lives and its list is
    // not changed.
    std::vector<const Present*> at(int32_t pos) const {
        std::vector<const Present*> v;
        for (const Present& p : presents)
            if (p.pos == pos) v.push_back(&p);
        return v;
    }
    const Advance* advance_to(int32_t pos) const {
        for (const Advance& a : advances)
            if (a.pos == pos) return &a;
        return nullptr;
    }
    // Main-loop passes spent at a position (up to the advance to the next one).
    int64_t passes_at(int32_t pos) const {
        // The pass in which the next position begins belongs to that next position. Advances at
        // passes 500 and 620 give 120 passes, 500 to 619. With no later advance, or none to this
        // position, the answer is 0.
        const Advance* a = advance_to(pos);
        const Advance* b = advance_to(pos + 1);
        if (!a) return 0;
        return (b ? b->pass : a->pass) - a->pass;
    }
};

// The first letter of a line picks its kind, and lines of another kind are skipped. The start of
// the text is kept so that a failed run can show its message in the assertion.
ShowRecord parse(const std::string& text) {
    ShowRecord run;
    run.raw_head = text.substr(0, 300);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        char kind = 0;
        f >> kind;
        if (kind == 'A') {
            Advance a{};
            f >> a.pass >> a.pos >> a.t;
            run.advances.push_back(a);
        } else if (kind == 'P') {
            Present p{};
            f >> p.pass >> p.waited >> p.t >> p.pos;
            for (int32_t& v : p.sv) f >> v;
            for (int a = 1; a <= 5; ++a) f >> p.x[a] >> p.y[a] >> p.frame[a];
            f >> p.clip4_left >> p.clip4_top;
            for (int32_t& v : p.box) f >> v;
            run.presents.push_back(p);
        } else if (kind == 'S') {
            f >> run.status;
        }
    }
    return run;
}

// Positions whose first pass presents two frames, a set-up frame and then the first regular one.
// The still positions below present one frame and then nothing more; the frames-per-pass check
// holds the run to both lists.
const std::set<int32_t> SET_UP_FRAME = {1, 19, 20, 22, 23, 24, 29, 30, 31, 32, 33};
const std::set<int32_t> STILL = {25, 26, 27};

// Each present with the position's pass number (0: the pass of the advance).
int64_t pass_in_position(const ShowRecord& run, const Present& p) {
    // The advance to the position must be in the record, as it is used without a test. A present
    // of pass 503 at a position begun in pass 500 gives 3.
    return p.pass - run.advance_to(p.pos)->pass;
}

// The per-frame presents of a position: all but the set-up frame.
std::vector<const Present*> regular(const ShowRecord& run, int32_t pos) {
    // One present is dropped, not the whole first pass: the second present of that pass stays and
    // becomes frame 0 of the result.
    std::vector<const Present*> v = run.at(pos);
    if (SET_UP_FRAME.count(pos) && !v.empty()) v.erase(v.begin());
    return v;
}

// Gives the distinct pictures an actor was drawn with. Order and repeats are lost, so a check on
// the set tells which pictures appeared, not how they alternated.
std::set<int32_t> frames_of(const std::vector<const Present*>& v, int actor) {
    std::set<int32_t> s;
    for (const Present* p : v) s.insert(p->frame[actor]);
    return s;
}

// An empty list passes without a check. That each position presented something is asserted in the
// frames-per-pass block.
void expect_actor_at(const std::vector<const Present*>& v, int actor, int32_t x, int32_t y) {
    for (const Present* p : v) {
        EXPECT_EQ(p->x[actor], x) << "actor " << actor << " at pass " << p->pass;
        EXPECT_EQ(p->y[actor], y) << "actor " << actor << " at pass " << p->pass;
    }
}

// Meant for measured boxes only: a box left at -2 counts as not empty here, so ask this just for
// the first two presents of a position or for position 28.
bool box_empty(const Present& p) { return p.box[0] == -1 && p.box[2] == -1; }

// One run of the show serves all the checks below; they are kept in one test
// so that it runs once whichever way the cases are scheduled.
TEST(FirstHalfShow, PositionsOneToThirtyThreeFollowTheScript) {
    const ShowRecord run = parse(run_show_here());
    ASSERT_EQ(run.status, 0) << run.raw_head;
    ASSERT_NE(run.advance_to(STOP_AT), nullptr) << "the run never reached position 34";

    {
        SCOPED_TRACE("positions follow one by one, each on the first tick past its bound");
        // The checks below index the timeline and look up advances without a test, so a record of
        // the wrong length ends the test here.
        ASSERT_EQ(run.advances.size(), size_t(STOP_AT));
        for (size_t i = 0; i < run.advances.size(); ++i) {
            const Advance& a = run.advances[i];
            EXPECT_EQ(a.pos, int32_t(i + 1));
            // timeline[p] is the last tick of position p. If timeline[4] were 900, position 5
            // would have to begin at 901, and no present of position 4 could carry a time above
            // 900.
            EXPECT_EQ(a.t, timeline[a.pos - 1] + 1) << "advance to " << a.pos;
        }
        int32_t last = 0;
        for (const Present& p : run.presents) {
            EXPECT_GE(p.pos, last);
            EXPECT_TRUE(p.pos >= 1 && p.pos < STOP_AT) << p.pos;
            EXPECT_LE(p.t, timeline[p.pos]) << "present after the position's bound";
            last = p.pos;
        }
    }

    {
        SCOPED_TRACE("frames per pass: set-up frames, still pictures, one frame per pass");
        for (int32_t pos = 1; pos < STOP_AT; ++pos) {
            SCOPED_TRACE("position " + std::to_string(pos));
            // Counts the presents by pass number within the position, with 0 for the pass of the
            // advance. A pass without a present has no entry, which lets the size of the map be
            // compared with the number of passes.
            std::map<int64_t, int> per_pass;
            for (const Present* p : run.at(pos)) per_pass[pass_in_position(run, *p)]++;
            ASSERT_TRUE(per_pass.count(0)) << "the first pass presented nothing";
            if (STILL.count(pos)) {
                EXPECT_EQ(run.at(pos).size(), 1u);
                // The main loop keeps turning while the picture stands. More than 100 passes
                // against a single present shows that the later passes draw nothing.
                EXPECT_GT(run.passes_at(pos), 100) << "later passes should return at once";
                EXPECT_TRUE(box_empty(*run.at(pos)[0]));
                continue;
            }
            EXPECT_EQ(per_pass[0], SET_UP_FRAME.count(pos) ? 2 : 1);
            EXPECT_EQ(int64_t(per_pass.size()), run.passes_at(pos)) << "a pass without a frame";
            for (const auto& [pass, n] : per_pass)
                if (pass != 0) {
                    EXPECT_EQ(n, 1) << "pass " << pass;
                }
        }
        // Which frames wait for the retrace before they go out.
        for (int32_t pos = 1; pos < STOP_AT; ++pos) {
            SCOPED_TRACE("position " + std::to_string(pos));
            // Three patterns of waiting. In the solo positions both first-pass frames wait, giving
            // a running count of 1 and 2. At 29 and 30 the set-up frame waits and the next follows
            // at once, giving 1 and 1. At most other set-up positions the first goes out at once
            // and the second waits, giving 0 and 1.
            const bool solo = pos == 19 || pos == 31 || pos == 33;
            const bool bare_waits = pos == 29 || pos == 30;
            const auto v = run.at(pos);
            std::vector<int64_t> first;
            for (const Present* p : v)
                if (pass_in_position(run, *p) == 0) first.push_back(p->waited);
            std::vector<int64_t> expected_first;
            if (solo)
                expected_first = {1, 2};
            else if (bare_waits)
                expected_first = {1, 1};
            // The retrace that came while position 0 spun is still signalled,
            // so the first wait of the main part returns at once.
            else if (pos == 1)
                expected_first = {0, 0};
            else if (SET_UP_FRAME.count(pos))
                expected_first = {0, 1};
            else
                expected_first = {0};
            EXPECT_EQ(first, expected_first);
            for (const Present* p : v)
                if (pass_in_position(run, *p) != 0) {
                    // In later passes a solo position waits for one retrace between the key test
                    // and the present; elsewhere none goes by in that stretch.
                    EXPECT_EQ(p->waited, solo ? 1 : 0);
                }
        }
        // The bare set-up frames: the new picture alone.
        for (int32_t pos : {20, 23, 24, 29, 30, 32}) {
            // Presents 0 and 1 of a position always have a measured box, so both tests here rest
            // on real comparisons.
            EXPECT_TRUE(box_empty(*run.at(pos)[0])) << "position " << pos;
            EXPECT_FALSE(box_empty(*run.at(pos)[1])) << "position " << pos;
        }
    }

    {
        SCOPED_TRACE("positions 1 and 2: actor 3 walks in and stands");
        const auto v = run.at(1);
        // The walk takes 105 steps, -200 + 2 * 105 = 10, so more than 110 presents are needed to
        // see actor 3 arrive and then stand.
        ASSERT_GT(v.size(), 110u);
        EXPECT_EQ(v[0]->sv_a(), -200);   // set-up frame
        EXPECT_EQ(v[0]->x[3], -200);
        for (size_t k = 1; k < v.size(); ++k) {
            // Present 0 is the set-up frame at -200 and present 1 the first step, at -198.
            EXPECT_EQ(v[k]->sv_a(), std::min<int32_t>(-200 + 2 * int32_t(k), 10)) << k;
            EXPECT_EQ(v[k]->x[3], v[k]->sv_a());
        }
        // Fresh animation from the set-up frame on: 8 draws of the first
        // picture, then 9 of each.
        for (size_t k = 0; k < 40; ++k) {
            // By this rule draws 0 to 7 show picture 20, 8 to 16 show 21, 17 to 25 show 20 again,
            // and so on. The set-up frame counts as a draw, so the index starts there.
            const int32_t expected = k < 8 ? 20 : ((k - 8) / 9) % 2 == 0 ? 21 : 20;
            EXPECT_EQ(v[k]->frame[3], expected) << "draw " << k;
        }
        EXPECT_EQ(frames_of(v, 2), std::set<int32_t>{18});
        EXPECT_EQ(frames_of(v, 1), (std::set<int32_t>{6, 7}));
        const auto w = run.at(2);
        for (const Present* p : w) EXPECT_EQ(p->sv_a(), 10);
        EXPECT_EQ(frames_of(w, 3), std::set<int32_t>{22});
        EXPECT_EQ(frames_of(w, 2), (std::set<int32_t>{15, 16}));
        for (int32_t pos = 1; pos <= 8; ++pos) {
            expect_actor_at(run.at(pos), 1, 635, 220);
            expect_actor_at(run.at(pos), 2, 200, 180);
        }
    }

    {
        SCOPED_TRACE("positions 3 to 8: actor 3's talk");
        EXPECT_EQ(frames_of(run.at(3), 2), std::set<int32_t>{15});
        for (const Present* p : run.at(3)) EXPECT_EQ(p->x[3], p->sv_a());
        // Actor 3 keeps the x of 10 where the walk of position 1 ended, though the talk changes
        // its pictures.
        for (int32_t pos = 3; pos <= 10; ++pos) expect_actor_at(run.at(pos), 3, 10, 200);
        EXPECT_EQ(frames_of(run.at(4), 3), (std::set<int32_t>{21, 22}));
        EXPECT_EQ(frames_of(run.at(5), 3), std::set<int32_t>{22});
        EXPECT_EQ(frames_of(run.at(6), 3), (std::set<int32_t>{21, 22}));
        EXPECT_EQ(frames_of(run.at(7), 3), std::set<int32_t>{22});
        EXPECT_EQ(frames_of(run.at(8), 3), (std::set<int32_t>{21, 22}));
        for (int32_t pos = 4; pos <= 10; ++pos)
            EXPECT_EQ(frames_of(run.at(pos), 2), std::set<int32_t>{15});
    }

    {
        SCOPED_TRACE("positions 9 and 10: actor 1 walks in to x 360");
        std::vector<const Present*> v = run.at(9);
        const auto w = run.at(10);
        // The walk runs on across the change of position, so the two lists are joined and one
        // index counts its frames.
        v.insert(v.end(), w.begin(), w.end());
        for (size_t k = 0; k < v.size(); ++k) {
            // The first frame is at 628 and the 39th at 362; the 40th would be at 355 and is held
            // at 360.
            EXPECT_EQ(v[k]->sv_b(), std::max<int32_t>(635 - 7 * int32_t(k + 1), 360)) << k;
            EXPECT_EQ(v[k]->x[1], v[k]->sv_b());
            EXPECT_EQ(v[k]->y[1], 220);
        }
        EXPECT_EQ(frames_of(w, 1), (std::set<int32_t>{6, 7}));
    }

    {
        SCOPED_TRACE("positions 11 to 13: the flyer and the sight");
        const auto v = run.at(11);
        for (size_t k = 0; k < v.size(); ++k) {
            // The first frame is at -148, and the 160th reaches 170, where the flyer stays.
            EXPECT_EQ(v[k]->sv_a(), std::min<int32_t>(-150 + 2 * int32_t(k + 1), 170)) << k;
            EXPECT_EQ(v[k]->x[5], v[k]->sv_a());
            EXPECT_EQ(v[k]->y[5], 50);
        }
        EXPECT_EQ(frames_of(v, 5), (std::set<int32_t>{30, 31}));
        EXPECT_EQ(frames_of(v, 1), std::set<int32_t>{8});
        for (int32_t pos = 11; pos <= 17; ++pos) {
            expect_actor_at(run.at(pos), 1, 360, 220);
            expect_actor_at(run.at(pos), 2, 200, 180);
            expect_actor_at(run.at(pos), 3, 10, 200);
        }
        const auto w = run.at(12);
        for (size_t k = 0; k < w.size(); ++k) {
            EXPECT_EQ(w[k]->sv_a(), 170);
            // sv_b starts at 2 and moves both coordinates of the sight, from 52, 156 to 100, 300
            // when it reaches 50 in the 49th frame. Position 13 then finds the sight at that end
            // point.
            EXPECT_EQ(w[k]->sv_b(), std::min<int32_t>(2 + int32_t(k), 50)) << k;
            EXPECT_EQ(w[k]->x[4], w[k]->sv_b() + 50);
            EXPECT_EQ(w[k]->y[4], 3 * w[k]->sv_b() + 150);
        }
        EXPECT_EQ(frames_of(w, 4), (std::set<int32_t>{35, 36}));
        const auto g = run.at(13);
        EXPECT_EQ(frames_of(g, 5), std::set<int32_t>{32});
        expect_actor_at(g, 4, 100, 300);
        expect_actor_at(g, 5, 170, 50);
    }

    {
        SCOPED_TRACE("positions 14 and 15: the dropping falls, the flyer leaves");
        std::vector<const Present*> v = run.at(14);
        // Marks where position 15 starts in the joined list: the fall is counted from the start of
        // position 14, the flyer's departure from this index.
        const size_t n14 = v.size();
        const auto w = run.at(15);
        v.insert(v.end(), w.begin(), w.end());
        for (size_t k = 0; k < v.size(); ++k) {
            // The fall starts at 103 and is at 298 in the 66th frame; the next step would give 301
            // and is held at 300.
            EXPECT_EQ(v[k]->sv_b(), std::min<int32_t>(100 + 3 * int32_t(k + 1), 300)) << k;
            EXPECT_EQ(v[k]->x[4], 170);
            EXPECT_EQ(v[k]->y[4], v[k]->sv_b());
        }
        expect_actor_at(run.at(14), 5, 170, 50);
        for (size_t k = n14; k < v.size(); ++k) {
            EXPECT_EQ(v[k]->sv_a(), std::min<int32_t>(170 + 2 * int32_t(k - n14 + 1), 650));
            EXPECT_EQ(v[k]->x[5], v[k]->sv_a());
        }
        EXPECT_EQ(frames_of(w, 5), (std::set<int32_t>{30, 31}));
    }

    {
        SCOPED_TRACE("positions 16 and 17: the splash");
        const auto v = run.at(16);
        ASSERT_GT(v.size(), 20u);
        // The flyer goes on from wherever position 15 left it, now 3 pixels a frame instead of 2,
        // so the start is taken from the record and not written as a number.
        const int32_t a0 = run.at(15).back()->sv_a();
        for (size_t k = 0; k < v.size(); ++k) {
            const int32_t i = int32_t(k + 1);
            EXPECT_EQ(v[k]->sv_a(), std::min(a0 + 3 * i, 650));
            EXPECT_EQ(v[k]->x[5], v[k]->sv_a());
            // The 17th frame brings x to 170 + 10 * 17 = 340. From the 18th on x stays there, the
            // picture becomes 37 and y goes from 300 to 250. The assertion on the size makes sure
            // both branches are reached.
            if (i < 18) {
                EXPECT_EQ(v[k]->sv_b(), 170 + 10 * i);
                EXPECT_EQ(v[k]->x[4], 170 + 10 * i);
                EXPECT_EQ(v[k]->y[4], 300);
                EXPECT_TRUE(v[k]->frame[4] == 35 || v[k]->frame[4] == 36);
                EXPECT_EQ(v[k]->sv_c(), 0);
            } else {
                EXPECT_EQ(v[k]->sv_b(), 340);
                EXPECT_EQ(v[k]->x[4], 340);
                EXPECT_EQ(v[k]->y[4], 250);
                EXPECT_EQ(v[k]->frame[4], 37) << "the splash from the 18th frame";
                EXPECT_EQ(v[k]->sv_c(), 50);
            }
        }
        EXPECT_EQ(frames_of(v, 1), std::set<int32_t>{7});
        EXPECT_EQ(frames_of(v, 3), std::set<int32_t>{20});
        const auto w = run.at(17);
        expect_actor_at(w, 4, 340, 250);
        EXPECT_EQ(frames_of(w, 4), std::set<int32_t>{37});
        EXPECT_EQ(frames_of(w, 1), (std::set<int32_t>{6, 7}));
        EXPECT_EQ(frames_of(w, 3), std::set<int32_t>{22});
        for (const Present* p : w) EXPECT_EQ(p->x[5], p->sv_a());
    }

    {
        SCOPED_TRACE("position 18: actor 1 and the splash jump and fall");
        const auto v = run.at(18);
        // The first 14 values of sv_b written out, so that the start of the jump is checked
        // against plain numbers as well as against the recurrence in the loop.
        const std::vector<int32_t> start = {-8, -14, -18, -20, -20, -18, -14,
                                            -8, 0,   10,  22,  36,  51,  66};
        ASSERT_GT(v.size(), start.size());
        int32_t b = 0, c = -10;
        for (size_t k = 0; k < v.size(); ++k) {
            // The speed changes before it is added: -10 becomes -8, so the first offset is -8 and
            // not -10. The speed stops at 15, and the offset meets its limit of 490 in the 43rd
            // frame.
            c = std::min(c + 2, 15);
            b = std::min(b + c, 490);
            if (k < start.size()) {
                EXPECT_EQ(v[k]->sv_b(), start[k]) << k;
            }
            EXPECT_EQ(v[k]->sv_b(), b) << k;
            EXPECT_EQ(v[k]->sv_c(), c) << k;
            EXPECT_EQ(v[k]->x[1], 360);
            // The offset is added to the heights where actor 1 and the splash stood in position
            // 17, 220 and 250, so the two move as one.
            EXPECT_EQ(v[k]->y[1], b + 220);
            EXPECT_EQ(v[k]->x[4], 340);
            EXPECT_EQ(v[k]->y[4], b + 250);
            EXPECT_EQ(v[k]->x[5], v[k]->sv_a());
        }
        // The last frame must have all three values at their limits, which shows that the position
        // lasts long enough for the jump and the flyer's exit to finish.
        EXPECT_EQ(v.back()->sv_a(), 650);
        EXPECT_EQ(v.back()->sv_b(), 490);
        EXPECT_EQ(v.back()->sv_c(), 15);
    }

    {
        SCOPED_TRACE("positions 19, 31, 33: actors 2 and 3 alone");
        for (int32_t pos : {19, 31, 33}) {
            const auto v = run.at(pos);
            expect_actor_at(v, 2, 200, 180);
            expect_actor_at(v, 3, 10, 200);
            EXPECT_EQ(frames_of(v, 3), std::set<int32_t>{20}) << pos;
            EXPECT_EQ(frames_of(v, 2), (std::set<int32_t>{15, 16})) << pos;
            // Unlike the bare set-up frames of positions such as 20 and 23, these already differ
            // from the background.
            EXPECT_FALSE(box_empty(*v[0])) << "the set-up frame shows the actors";
        }
    }

    {
        SCOPED_TRACE("positions 20 and 21: actor 1 slides in over the new set");
        const auto v = run.at(20);
        ASSERT_GT(v.size(), 10u);
        // 650 is the value sv_a had at the end of position 18.
        EXPECT_EQ(v[0]->sv_a(), 650) << "the set-up frame comes before sv_a is set";
        // Steps of 13 to the left: from 362 the next would be 349, which is held at 350. Index 0
        // belongs to present 1, as present 0 is the set-up frame.
        const std::vector<int32_t> xs = {427, 414, 401, 388, 375, 362, 350, 350, 350};
        for (size_t k = 1; k < v.size(); ++k) {
            const int32_t x = k <= xs.size() ? xs[k - 1] : 350;
            EXPECT_EQ(v[k]->sv_a(), x) << k;
            EXPECT_EQ(v[k]->x[1], x);
            EXPECT_EQ(v[k]->y[1], 250);
            EXPECT_EQ(v[k]->frame[1], 38);
        }
        const auto w = run.at(21);
        expect_actor_at(w, 1, 350, 250);
        EXPECT_EQ(frames_of(w, 1), (std::set<int32_t>{37, 38, 39, 40}));
    }

    {
        SCOPED_TRACE("position 22: actors 2 and 3 animate together");
        const auto v = run.at(22);
        expect_actor_at(v, 2, 200, 180);
        expect_actor_at(v, 3, 10, 200);
        EXPECT_EQ(frames_of(v, 2), (std::set<int32_t>{15, 16}));
        EXPECT_EQ(frames_of(v, 3), (std::set<int32_t>{21, 22}));
    }

    {
        SCOPED_TRACE("positions 23 and 24: the saucer behind the bars");
        // sv_a is checked on the set-up frame too, but the actors' places only on the regular
        // frames, since the set-up frame shows the picture alone.
        for (const Present* p : run.at(23)) EXPECT_EQ(p->sv_a(), 1);
        const auto v23 = regular(run, 23);
        ASSERT_FALSE(v23.empty());
        expect_actor_at(v23, 3, 95, 100);
        expect_actor_at(v23, 2, 66, 49);
        const auto v24 = run.at(24);
        ASSERT_GT(v24.size(), 300u);
        EXPECT_EQ(v24[0]->sv_a(), 2);   // set-up frame
        const auto r24 = regular(run, 24);
        for (size_t k = 0; k < r24.size(); ++k) {
            // The set-up frame and the first regular frame both have sv_a at 2; it then grows by
            // one a frame. The whole-number division moves actor 3 one pixel right and down every
            // four frames: 2 and 3 give x 95, 4 to 7 give 96.
            const int32_t a = 2 + int32_t(k);
            EXPECT_EQ(r24[k]->sv_a(), a) << k;
            EXPECT_EQ(r24[k]->x[3], 95 + a / 4);
            EXPECT_EQ(r24[k]->y[3], 100 + a / 4);
        }
        expect_actor_at(r24, 2, 66, 49);
        EXPECT_EQ(frames_of(r24, 3), std::set<int32_t>{31});
        EXPECT_EQ(frames_of(r24, 2), std::set<int32_t>{30});
    }

    {
        SCOPED_TRACE("position 28: the head peeks out past x 414");
        const auto v = run.at(28);
        ASSERT_GT(v.size(), 20u);
        EXPECT_EQ(v[0]->x[4], 365);
        for (size_t k = 0; k < v.size(); ++k) {
            // The first frame is at 365 and the 18th at 399; the 19th would be at 401 and is held
            // at 400.
            const int32_t x = std::min<int32_t>(363 + 2 * int32_t(k + 1), 400);
            EXPECT_EQ(v[k]->sv_b(), x);
            EXPECT_EQ(v[k]->x[4], x);
            EXPECT_EQ(v[k]->y[4], 140);
            EXPECT_EQ(v[k]->clip4_left, 414);
            ASSERT_FALSE(box_empty(*v[k])) << k;
            // The actor's x stays left of the clipping edge throughout, so a box starting at 414
            // or later shows that the hidden part was really cut off.
            EXPECT_GE(v[k]->box[0], 414) << "drawn left of the edge at pass " << k;
            EXPECT_LE(v[k]->box[2], x + 57);
            EXPECT_GE(v[k]->box[1], 140);
            EXPECT_LE(v[k]->box[3], 140 + 118);
        }
        // At x 365 the right edge can be at most 365 + 57 = 422, so no more than nine columns show
        // in the first frame.
        EXPECT_LE(v[0]->box[2], 422);
    }

    {
        SCOPED_TRACE("position 29: the figure rises");
        const auto v = regular(run, 29);
        ASSERT_GT(v.size(), 100u);
        for (size_t k = 0; k < v.size(); ++k) {
            EXPECT_EQ(v[k]->sv_a(), -1 - int32_t(k));
            EXPECT_EQ(v[k]->x[4], 100);
            // The figure rises one pixel a frame, with y equal to 300 plus sv_a: 299 at -1, 298 at
            // -2.
            EXPECT_EQ(v[k]->y[4], 299 - int32_t(k));
            // The left edge must be back at 1 here; with the 414 of position 28 kept, a figure at
            // x 100 would lose its left part.
            EXPECT_EQ(v[k]->clip4_left, 1);
            EXPECT_EQ(v[k]->clip4_top, 1);
        }
        EXPECT_EQ(frames_of(v, 4), (std::set<int32_t>{35, 36}));
    }

    {
        SCOPED_TRACE("position 30: actor 3 moves to x 400 and settles");
        const auto v = regular(run, 30);
        ASSERT_GT(v.size(), 200u);
        for (size_t k = 0; k < v.size(); ++k) {
            const int32_t pass = int32_t(k + 1);
            // After 101 the value swings between 100 and 101: pass 102 has 100, pass 103 has 101.
            // Halved in whole numbers both give 50, so x stays at 400 and the swing is not seen.
            const int32_t a = pass <= 101 ? pass : (pass % 2 == 0 ? 100 : 101);
            EXPECT_EQ(v[k]->sv_a(), a) << pass;
            EXPECT_EQ(v[k]->x[3], 450 - a / 2) << pass;
            EXPECT_EQ(v[k]->y[3], 160);
            if (pass >= 102) {
                EXPECT_EQ(v[k]->frame[3], 37) << pass;
            }
            if (pass >= 100) {
                EXPECT_EQ(v[k]->x[3], 400) << pass;
            }
        }
        // The 100 frames of the approach, in which the pictures alternate. The assertion on the
        // size above is what lets this range be taken.
        std::vector<const Present*> before(v.begin(), v.begin() + 100);
        EXPECT_EQ(frames_of(before, 3), (std::set<int32_t>{36, 37}));
        expect_actor_at(v, 5, 248, 123);
        expect_actor_at(v, 4, 198, 254);
        EXPECT_EQ(frames_of(v, 5), std::set<int32_t>{38});
        EXPECT_EQ(frames_of(v, 4), std::set<int32_t>{35});
        for (const Present* p : v) EXPECT_EQ(p->clip4_left, 1);
    }

    {
        SCOPED_TRACE("position 32: the Zafe set again");
        const auto v = regular(run, 32);
        expect_actor_at(v, 1, 350, 250);
        // The range check and the count of four together mean that pictures 37 to 40 all appear
        // and no other does, as in position 21.
        for (const Present* p : v) EXPECT_TRUE(p->frame[1] >= 37 && p->frame[1] <= 40);
        EXPECT_EQ(frames_of(v, 1).size(), 4u);
    }
}

}   // namespace
