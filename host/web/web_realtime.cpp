// SPDX-License-Identifier: MIT
// The page in real time. The page's timer keeps the emulated retrace on the
// real clock: it fires the retraces as they fall due (page.js, whatever the
// monitor's rate), one at a time with the show's work for each in between,
// and an animation frame draws the newest picture. The show's waits give the
// browser its turn until the next retrace (or key). Paused, the show runs on
// the ideal machine's clock, a retrace for each step. The music is mixed one
// retrace's samples at a time, as the ideal machine mixes it (RetraceMix),
// and the page's sound takes it from there in the amounts it needs.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/common/chapters.h"
#include "host/common/retrace_mix.h"
#include "host/web/web_host.h"
#include "platform/host.h"
#include "platform/music.h"

namespace {

class WebMachine final : public Machine {
public:
    explicit WebMachine(const WebOptions& o) : opt_(o) {
        frames_[0] = std::make_unique<DisplaySnapshot>();
        frames_[1] = std::make_unique<DisplaySnapshot>();
    }

    bool key = false;
    // Thrown from a service to leave the show for a jump.
    struct Restart {};

    bool key_waiting() override {
        check_restart();
        if (replaying_) {
            // The ideal machine's key test: a millisecond passes.
            if (timer_on_) {
                vtime_ += opt_.refresh;
                while (replaying_ && (int64_t(ticks_) + 1) * 1000 <= vtime_) replay_fire();
            }
            if (replaying_) return false;
            // Arrived and paused: this was the ideal clock's key test too.
            if (in_ideal_) return key;
        }
        if (ideal_clock()) {
            // Paused: the ideal machine's key test, a millisecond, and the
            // next retrace when a step comes.
            vtime_ += opt_.refresh;
            while (in_ideal_ && (int64_t(ticks_) + 1) * 1000 <= vtime_) step_fire();
            if (in_ideal_) return key;
        }
        // A loop that asks again within one retrace waits for the next
        // animation frame instead of spinning.
        if (!key && ticks_ == last_key_test_) wait();
        check_restart();
        last_key_test_ = ticks_;
        return key;
    }
    uint32_t timer_ticks() override { return ticks_; }
    void idle_until_tick(uint32_t ticket) override {
        check_restart();
        if (replaying_) {
            // The ideal machine's wait: on to the next retrace.
            if (ticks_ != ticket) return;
            vtime_ = (int64_t(ticket) + 1) * 1000;
            replay_fire();
            if (ticks_ != ticket) return;
        }
        // In real time until a pause, then a step fires the retrace.
        while (ticks_ == ticket && timer_on_) {
            if (ideal_clock()) {
                vtime_ = (int64_t(ticket) + 1) * 1000;
                step_fire();
                if (ticks_ != ticket) return;
            }
            wait();
            check_restart();
        }
    }
    void timer_start() override;
    void timer_stop() override { timer_on_ = false; }
    int refresh_rate() override { return opt_.refresh; }

    bool audio_open(int rate) override;
    void audio_close() override;
    void audio_lock() override {}
    void audio_unlock() override {}

    // Not written again while the show replays.
    void console_write(const char* b, size_t n) override {
        if (!replaying_) web_console(b, n, false);
    }
    void error_write(const char* b, size_t n) override {
        if (!replaying_) web_console(b, n, true);
    }

    // Fires `count` retraces; returns the picture of the last one when it
    // differs from the one returned before, else nullptr.
    const DisplaySnapshot* fire(int count) {
        bool changed = false;
        for (int i = 0; i < count && timer_on_ && !replaying_; ++i) changed |= fire_one();
        return changed ? frames_[front_].get() : nullptr;
    }

    // A jump (the page's controls): ends the run at the show's next service
    // call; false when there is nowhere to go.
    bool jump(Chapters::Jump j) {
        if (!chapters_.aim(j, ticks_, uint32_t(opt_.refresh), SHOW_LENGTH.finale_passes,
                           &jump_from_))
            return false;
        jump_ = j;
        restart_ = true;
        return true;
    }
    // A jump to the chapter of this key (Chapters::key).
    bool jump_to(int64_t chapter) {
        if (chapter <= 0) return jump(Chapters::Jump::start);
        jump_from_ = chapter - 1;
        jump_ = Chapters::Jump::next;
        restart_ = true;
        return true;
    }
    // Pause (the show goes on on the ideal clock, a retrace at each step)
    // and go on; a step while paused.
    void pause(bool on) { paused_ = on; }
    void step() {
        if (paused_) ++steps_;
    }
    // The page's sound: the mix's next frames.
    void mix(int16_t* out, size_t frames) { mix_.take(out, frames); }

    // After Restart: the show from its start, replayed on the ideal clock to
    // the chapter the jump aims at.
    void begin_run();
    void phase_reached(const ShowPhase& p);

    const DisplaySnapshot& picture() const { return *frames_[front_]; }

private:
    void wait();
    void check_restart() const {
        if (restart_) throw Restart{};
    }
    bool fire_one() {
        DisplaySnapshot& back = *frames_[1 - front_];
        bool changed = true;
        if (!have_picture_)
            vga_snapshot(back);
        else
            changed = vga_snapshot_if_changed(back, *frames_[front_]);
        if (changed) {
            have_picture_ = true;
            front_ = 1 - front_;
        }
        music_timer_interrupt();
        ++ticks_;
        if (opt_.key_at_retrace == int64_t(ticks_)) key = true;
        return changed;
    }
    void replay_fire();
    // Whether the show runs on the ideal clock for a pause (while the timer
    // runs: without it no retrace comes); from real time it starts at the
    // current retrace.
    bool ideal_clock() {
        const bool want = paused_ && timer_on_;
        if (want && !in_ideal_) vtime_ = int64_t(ticks_) * 1000;
        in_ideal_ = want;
        return in_ideal_;
    }
    // Paused, the retrace due: waits for a step and fires it. The show's key
    // goes on playing, so that it can end the show.
    void step_fire();

    WebOptions opt_;
    uint32_t ticks_ = 0;
    uint32_t last_key_test_ = ~0u;
    bool timer_on_ = false;
    bool have_picture_ = false;
    int front_ = 0;
    std::unique_ptr<DisplaySnapshot> frames_[2];
    // Jumps: the chapters passed, the jump asked for, the replay's aim and
    // its ideal clock (time in 1/(1000*refresh) s; the music mixed per
    // retrace up to n*48000/refresh, for nobody).
    Chapters chapters_;
    Chapters::Jump jump_ = Chapters::Jump::start;
    int64_t jump_from_ = -1;
    bool restart_ = false, replaying_ = false;
    bool paused_ = false, in_ideal_ = false;
    int steps_ = 0;   // asked for and not yet fired
    RetraceMix mix_;
    int64_t replay_to_ = -1;
    int64_t vtime_ = 0, samples_done_ = 0;
    uint32_t since_yield_ = 0;
    std::vector<int16_t> replay_samples_;
};

struct ChapterObserver final : ShowObserver {
    WebMachine* m = nullptr;
    void on_phase(const ShowPhase& p) override {
        if (m) m->phase_reached(p);
    }
} chapter_observer;

WebMachine* web = nullptr;
int16_t mix_out[8192 * 2];

}   // namespace

// clang-format off
EM_ASYNC_JS(void, js_wait, (), { await Module.vzPage.nextFrame(); });
EM_JS(void, js_timer, (int on, int rate), { Module.vzPage.timer(on != 0, rate); });
EM_JS(int, js_audio, (int on, int rate), { return Module.vzPage.audio(on != 0, rate) ? 1 : 0; });
EM_JS(void, js_chapter, (const char* name, int replaying), {
    Module.vzPage.chapter(UTF8ToString(name), replaying != 0);
});
EM_JS(void, js_jumped, (int retrace), { Module.vzPage.jumped(retrace); });
EM_JS(void, js_stepped, (int retrace, int changed), { Module.vzPage.stepped(retrace, changed != 0); });
// clang-format on

void WebMachine::wait() { js_wait(); }
void WebMachine::timer_start() {
    if (timer_on_) return;
    timer_on_ = true;
    if (!replaying_) js_timer(1, opt_.refresh);
}

void WebMachine::begin_run() {
    restart_ = false;
    ticks_ = 0;
    last_key_test_ = ~0u;
    timer_on_ = false;
    have_picture_ = false;
    key = false;
    vtime_ = 0;
    samples_done_ = 0;
    chapters_.restart();
    replay_to_ = -1;
    in_ideal_ = false;
    steps_ = 0;
    replaying_ = jump_ != Chapters::Jump::start;
    if (!replaying_) js_jumped(0);
}

void WebMachine::replay_fire() {
    const int64_t n = int64_t(ticks_) + 1;
    const int64_t upto = music_frames_before(n, opt_.refresh);
    if (upto > samples_done_) {
        replay_samples_.resize(size_t(upto - samples_done_) * 2);
        music_render(replay_samples_.data(), size_t(upto - samples_done_));
        samples_done_ = upto;
    }
    if (replay_to_ < 0 || n < replay_to_) {
        music_timer_interrupt();
        ++ticks_;
        if (++since_yield_ % 120 == 0) web_yield();   // the page stays responsive
        return;
    }
    replaying_ = false;
    fire_one();
    mix_.restart(ticks_, opt_.refresh);   // the music goes on from this retrace's samples
    // Paused, the ideal clock goes on from where the replay is.
    in_ideal_ = paused_ && timer_on_;
    js_jumped(int(ticks_));
}

void WebMachine::step_fire() {
    while (steps_ == 0 && paused_ && !key) {
        wait();
        check_restart();
    }
    if (key || !paused_) {
        paused_ = paused_ && !key;   // the page goes on playing with the key
        in_ideal_ = false;
        return;
    }
    --steps_;
    const bool changed = fire_one();
    js_stepped(int(ticks_), changed ? 1 : 0);
}

void WebMachine::phase_reached(const ShowPhase& p) {
    const int64_t k = Chapters::key(p);
    chapters_.reached(k, ticks_ + 1, replaying_);
    if (replaying_ && replay_to_ < 0 && k > jump_from_) replay_to_ = int64_t(ticks_) + 1;
    js_chapter(Chapters::name(k).c_str(), replaying_ && replay_to_ < 0 ? 1 : 0);
}
bool WebMachine::audio_open(int rate) {
    mix_.restart(ticks_, opt_.refresh);
    return js_audio(1, rate) != 0;
}
void WebMachine::audio_close() { js_audio(0, 0); }

// The page's clock: fires `count` retraces; returns 1 when the picture
// changed since the one returned before.
extern "C" EMSCRIPTEN_KEEPALIVE int web_retraces(int count) {
    return web && web->fire(count) ? 1 : 0;
}
// The newest picture for the canvas: its 640x480 palette indices, and its
// 256 colours as RGBA (web_palette).
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* web_picture() {
    return web ? web->picture().vram : nullptr;
}
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* web_picture_palette() {
    static uint8_t rgba[256 * 4];
    if (!web) return nullptr;
    web_palette(web->picture(), rgba);
    return rgba;
}
// The page's controls: 0 the start, 1 the chapter before, 2 the next; 1 when
// the show jumps.
extern "C" EMSCRIPTEN_KEEPALIVE int web_jump(int to) {
    const Chapters::Jump j = to == 1   ? Chapters::Jump::previous
                             : to == 2 ? Chapters::Jump::next
                                       : Chapters::Jump::start;
    return web && web->jump(j) ? 1 : 0;
}
// A jump to a chapter of web_chapter_list; 1 when the show jumps.
extern "C" EMSCRIPTEN_KEEPALIVE int web_jump_to(int chapter) {
    return web && web->jump_to(chapter) ? 1 : 0;
}
// The chapters to pick from, in the show's order, a line each: the key for
// web_jump_to, a tab, the name.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_chapter_list() {
    static std::string list;
    list.clear();
    const auto add = [](int64_t k) { list += std::to_string(k) + '\t' + Chapters::name(k) + '\n'; };
    add(0);
    for (int32_t p = 0; p <= SHOW_LENGTH.last_position; ++p) add(1 + p);
    for (int32_t q = 1; q <= SHOW_LENGTH.finale_passes; ++q) add(Chapters::FINALE + q);
    return list.c_str();
}
// 1: pause, the show on the ideal clock; 0: go on in real time.
extern "C" EMSCRIPTEN_KEEPALIVE void web_pause(int on) {
    if (web) web->pause(on != 0);
}
// One retrace on while paused: the page hears of it through stepped().
extern "C" EMSCRIPTEN_KEEPALIVE void web_step() {
    if (web) web->step();
}
extern "C" EMSCRIPTEN_KEEPALIVE void web_key() {
    if (web) web->key = true;
}
// The next `frames` stereo frames of the mix (48 kHz, 16 bit), at most 8192,
// for the speakers or to be left out.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* web_mix(int frames) {
    if (frames > 8192) frames = 8192;
    if (frames < 0) frames = 0;
    if (web)
        web->mix(mix_out, size_t(frames));
    else
        music_render(mix_out, size_t(frames));
    return mix_out;
}

int run_web_realtime(const WebOptions& options) {
    auto m = std::make_unique<WebMachine>(options);
    install_machine(m.get());
    web = m.get();
    chapter_observer.m = m.get();
    set_show_observer(&chapter_observer);
    int status = 0;
    for (;;) {
        try {
            status = run_show();
            break;
        } catch (const WebMachine::Restart&) {
            m->begin_run();
        }
    }
    set_show_observer(nullptr);
    chapter_observer.m = nullptr;
    music_close();
    js_timer(0, 0);
    web = nullptr;
    install_machine(nullptr);
    return status;
}
