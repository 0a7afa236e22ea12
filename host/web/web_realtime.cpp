// The page in real time. The page's animation frames keep the emulated
// retrace: each one adds the time since the one before to an accumulator and
// fires the retraces that fell due (page.js, whatever the monitor's rate),
// one at a time with the show's work for each in between, then draws the
// newest picture. The show's waits give the browser its turn until the next
// retrace (or key).
#include <emscripten.h>

#include <memory>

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

    bool key_waiting() override {
        // A loop that asks again within one retrace waits for the next
        // animation frame instead of spinning.
        if (!key && ticks_ == last_key_test_) wait();
        last_key_test_ = ticks_;
        return key;
    }
    uint32_t timer_ticks() override { return ticks_; }
    void idle_until_tick(uint32_t ticket) override {
        while (ticks_ == ticket && timer_on_) wait();
    }
    void timer_start() override;
    void timer_stop() override { timer_on_ = false; }
    int refresh_rate() override { return opt_.refresh; }

    bool audio_open(int rate) override;
    void audio_close() override;
    void audio_lock() override {}
    void audio_unlock() override {}

    void console_write(const char* b, size_t n) override { web_console(b, n, false); }
    void error_write(const char* b, size_t n) override { web_console(b, n, true); }

    // Fires `count` retraces; returns the picture of the last one when it
    // differs from the one returned before, else nullptr.
    const DisplaySnapshot* fire(int count) {
        bool changed = false;
        for (int i = 0; i < count && timer_on_; ++i) {
            DisplaySnapshot& back = *frames_[1 - front_];
            bool now_changed = true;
            if (!have_picture_)
                vga_snapshot(back);
            else
                now_changed = vga_snapshot_if_changed(back, *frames_[front_]);
            if (now_changed) {
                have_picture_ = true;
                front_ = 1 - front_;
                changed = true;
            }
            music_timer_interrupt();
            ++ticks_;
            if (opt_.key_at_retrace == int64_t(ticks_)) key = true;
        }
        return changed ? frames_[front_].get() : nullptr;
    }

    const DisplaySnapshot& picture() const { return *frames_[front_]; }

private:
    void wait();

    WebOptions opt_;
    uint32_t ticks_ = 0;
    uint32_t last_key_test_ = ~0u;
    bool timer_on_ = false;
    bool have_picture_ = false;
    int front_ = 0;
    std::unique_ptr<DisplaySnapshot> frames_[2];
};

WebMachine* web = nullptr;
int16_t mix[8192 * 2];

}   // namespace

// clang-format off
EM_ASYNC_JS(void, js_wait, (), { await Module.vzPage.nextFrame(); });
EM_JS(void, js_timer, (int on, int rate), { Module.vzPage.timer(on != 0, rate); });
EM_JS(int, js_audio, (int on, int rate), { return Module.vzPage.audio(on != 0, rate) ? 1 : 0; });
// clang-format on

void WebMachine::wait() { js_wait(); }
void WebMachine::timer_start() {
    if (timer_on_) return;
    timer_on_ = true;
    js_timer(1, opt_.refresh);
}
bool WebMachine::audio_open(int rate) { return js_audio(1, rate) != 0; }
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
extern "C" EMSCRIPTEN_KEEPALIVE void web_key() {
    if (web) web->key = true;
}
// The next `frames` stereo frames of the mix (48 kHz, 16 bit), at most 8192.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* web_mix(int frames) {
    if (frames > 8192) frames = 8192;
    music_render(mix, size_t(frames));
    return mix;
}

int run_web_realtime(const WebOptions& options) {
    auto m = std::make_unique<WebMachine>(options);
    install_machine(m.get());
    web = m.get();
    const int status = run_show();
    music_close();
    js_timer(0, 0);
    web = nullptr;
    install_machine(nullptr);
    return status;
}
