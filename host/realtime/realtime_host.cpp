#include "host/realtime/realtime_host.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/demo.h"
#include "host/common/png_write.h"
#include "host/realtime/console.h"
#include "platform/machine.h"
#include "platform/music.h"
#include "platform/vga.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- terminal (no display) -------------------------------------------------
struct termios saved_termios;
std::atomic<bool> termios_saved{false};

void restore_terminal() {
    if (termios_saved.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
}

bool enter_raw_terminal() {
    if (!::isatty(STDIN_FILENO)) return false;
    struct termios t;
    if (::tcgetattr(STDIN_FILENO, &t) != 0) return false;
    saved_termios = t;
    termios_saved.store(true);
    t.c_lflag &= ~tcflag_t(ICANON | ECHO);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
    std::atexit(restore_terminal);
    return true;
}

// ---- signals ----------------------------------------------------------------
std::atomic<int> signal_seen{0};
std::atomic<bool>* signal_key = nullptr;

void on_signal(int sig) {
    if (signal_seen.exchange(sig) != 0) {
        // A second signal: leave at once.
        restore_terminal();
        ::_exit(128 + sig);
    }
    if (signal_key) signal_key->store(true);
}

// ---- the machine ------------------------------------------------------------
class RealtimeMachine final : public Machine {
public:
    explicit RealtimeMachine(const RealtimeOptions& o) : opt_(o) {
        utf8_out_ = console_wants_utf8(STDOUT_FILENO);
        utf8_err_ = console_wants_utf8(STDERR_FILENO);
        for (auto& f : frames_) f = std::make_unique<DisplaySnapshot>();
    }
    ~RealtimeMachine() override { stop_timer(); }

    std::atomic<bool> key{false};
    bool terminal_keys = false;
    std::atomic<bool> show_done{false};
    Uint32 wake_event = 0;

    bool key_waiting() override {
        // A poll loop that asks again and again is paced at one test per ms.
        const auto now = Clock::now();
        if (now < next_key_test_) std::this_thread::sleep_until(next_key_test_);
        next_key_test_ = std::max(now, next_key_test_) + std::chrono::milliseconds(1);
        if (terminal_keys && !key.load()) {
            struct pollfd p{STDIN_FILENO, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) key.store(true);
        }
        if (opt_.key_after >= 0 && !key.load() &&
            Clock::now() - start_ >= std::chrono::duration<double>(opt_.key_after))
            key.store(true);
        return key.load();
    }
    uint32_t timer_ticks() override { return ticks_.load(); }
    void idle_until_tick(uint32_t ticket) override {
        while (ticks_.load() == ticket && timer_on_.load()) ticks_.wait(ticket);
    }
    void timer_start() override {
        if (timer_on_.exchange(true)) return;
        timer_ = std::thread([this] { timer_loop(); });
    }
    void timer_stop() override { stop_timer(); }
    int refresh_rate() override { return opt_.refresh; }

    bool audio_open(int rate) override {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{}, have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = [](void*, Uint8* stream, int len) {
            music_render(reinterpret_cast<int16_t*>(stream), size_t(len) / 4);
        };
        audio_dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_dev_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        SDL_PauseAudioDevice(audio_dev_, 0);
        return true;
    }
    void audio_close() override {
        if (audio_dev_) {
            SDL_CloseAudioDevice(audio_dev_);
            audio_dev_ = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    void audio_lock() override {
        if (audio_dev_) SDL_LockAudioDevice(audio_dev_);
    }
    void audio_unlock() override {
        if (audio_dev_) SDL_UnlockAudioDevice(audio_dev_);
    }

    void console_write(const char* b, size_t n) override { write_to(stdout, utf8_out_, b, n); }
    void error_write(const char* b, size_t n) override { write_to(stderr, utf8_err_, b, n); }

    // Latest retrace picture for the window (main thread); nullptr when no
    // retrace happened since the last call.
    const DisplaySnapshot* take_new_frame() {
        if (!(middle_.load() & FRESH)) return nullptr;
        front_ = middle_.exchange(front_) & ~FRESH;
        return frames_[size_t(front_)].get();
    }
    const DisplaySnapshot* last_frame() const { return frames_[size_t(front_)].get(); }

private:
    static void write_to(std::FILE* f, bool utf8, const char* b, size_t n) {
        if (utf8) {
            const std::string s = cp437_to_utf8(b, n);
            std::fwrite(s.data(), 1, s.size(), f);
        } else {
            std::fwrite(b, 1, n, f);
        }
        std::fflush(f);
    }

    void timer_loop() {
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / opt_.refresh));
        auto next = Clock::now();
        while (timer_on_.load()) {
            next += period;
            std::this_thread::sleep_until(next);
            if (!timer_on_.load()) break;
            // The picture of this retrace, handed to the window.
            vga_snapshot(*frames_[size_t(back_)]);
            back_ = middle_.exchange(back_ | FRESH) & ~FRESH;
            music_timer_interrupt();
            ticks_.fetch_add(1);
            ticks_.notify_all();
            if (wake_event != 0) {
                SDL_Event e{};
                e.type = wake_event;
                SDL_PushEvent(&e);
            }
            // Fell far behind (suspended, debugger): do not race to catch up.
            if (Clock::now() - next > std::chrono::milliseconds(250)) next = Clock::now();
        }
    }
    void stop_timer() {
        if (timer_on_.exchange(false)) {
            ticks_.fetch_add(1);
            ticks_.notify_all();
        }
        if (timer_.joinable() && timer_.get_id() != std::this_thread::get_id()) timer_.join();
    }

    RealtimeOptions opt_;
    bool utf8_out_ = false, utf8_err_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point next_key_test_ = Clock::now();
    std::atomic<uint32_t> ticks_{0};
    std::atomic<bool> timer_on_{false};
    std::thread timer_;
    SDL_AudioDeviceID audio_dev_ = 0;
    // Triple buffer of retrace pictures: the window shows front_, the timer
    // writes back_, middle_ is the latest finished one (FRESH: not shown yet).
    static constexpr int FRESH = 4;
    std::unique_ptr<DisplaySnapshot> frames_[3];
    int front_ = 0;
    std::atomic<int> middle_{1};
    int back_ = 2;
};

// ---- the window ---------------------------------------------------------------
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool fullscreen = false;
    uint32_t pixels[640 * 480];

    bool open(const RealtimeOptions& o) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        int scale = o.scale;
        if (scale <= 0) {
            SDL_Rect usable;
            scale = 1;
            if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
                while (640 * (scale + 1) <= usable.w && 480 * (scale + 1) <= usable.h - 40) ++scale;
            }
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window = SDL_CreateWindow("vzdemo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  640 * scale, 480 * scale, flags);
        if (!window) return false;
        fullscreen = o.fullscreen;
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) return false;
        SDL_RenderSetLogicalSize(renderer, 640, 480);
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    640, 480);
        if (!texture) return false;
        std::memset(pixels, 0, sizeof pixels);
        return true;
    }
    void close() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        texture = nullptr;
        renderer = nullptr;
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void convert(const DisplaySnapshot& s) {
        if (s.mode != 0x101) {
            std::memset(pixels, 0, sizeof pixels);
            return;
        }
        uint32_t lut[256];
        for (int i = 0; i < 256; ++i)
            lut[i] = 0xFF000000u | uint32_t(widen6(s.dac[i * 3])) << 16 |
                     uint32_t(widen6(s.dac[i * 3 + 1])) << 8 | widen6(s.dac[i * 3 + 2]);
        for (size_t i = 0; i < 640 * 480; ++i) pixels[i] = lut[s.vram[i]];
    }
    void present() {
        SDL_UpdateTexture(texture, nullptr, pixels, 640 * 4);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    void toggle_fullscreen() {
        fullscreen = !fullscreen;
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
};

// F12: the picture on screen as a PNG in the current directory, never
// overwriting a file.
void save_screenshot(const DisplaySnapshot& s) {
    for (int i = 1; i < 100000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "vzdemo-%04d.png", i);
        if (::access(name, F_OK) == 0) continue;
        std::vector<uint8_t> rgb(640 * 480 * 3);
        snapshot_to_rgb(s, rgb.data());
        if (write_png_rgb(name, rgb.data(), 640, 480))
            std::fprintf(stderr, "vzdemo: screenshot saved as %s\n", name);
        return;
    }
}

bool is_player_key(const SDL_KeyboardEvent& k) {
    const SDL_Keycode sym = k.keysym.sym;
    if (sym == SDLK_F11 || sym == SDLK_F12) return true;
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (k.keysym.mod & KMOD_ALT)) return true;
    // Modifier keys alone are part of a player shortcut being typed.
    switch (sym) {
    case SDLK_LALT: case SDLK_RALT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LGUI: case SDLK_RGUI:
        return true;
    default:
        return false;
    }
}

}  // namespace

RealtimeOptions realtime_options_from_env() {
    RealtimeOptions o;
    auto read_int = [](const char* name, int lo, int hi, int& out) {
        const char* s = std::getenv(name);
        if (!s || !*s) return;
        char* end = nullptr;
        const long v = std::strtol(s, &end, 10);
        if (*end != '\0' || v < lo || v > hi) {
            std::fprintf(stderr, "vzdemo: ignoring %s=%s (expected %d to %d)\n", name, s, lo, hi);
            return;
        }
        out = int(v);
    };
    read_int("VZDEMO_REFRESH", 1, 1000, o.refresh);
    read_int("VZDEMO_SCALE", 1, 16, o.scale);
    int fs = 0;
    read_int("VZDEMO_FULLSCREEN", 0, 1, fs);
    o.fullscreen = fs == 1;
    if (const char* s = std::getenv("VZDEMO_KEY_AFTER"); s && *s) {
        char* end = nullptr;
        const double v = std::strtod(s, &end);
        if (*end == '\0' && v >= 0 && std::isfinite(v)) o.key_after = v;
        else std::fprintf(stderr, "vzdemo: ignoring VZDEMO_KEY_AFTER=%s\n", s);
    }
    return o;
}

int run_realtime(const RealtimeOptions& options) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(0);
    auto m = std::make_unique<RealtimeMachine>(options);
    machine = m.get();
    vga_reset();

    Window win;
    const bool windowed = win.open(options);
    if (!windowed) {
        win.close();
        m->terminal_keys = enter_raw_terminal();
    } else {
        m->wake_event = SDL_RegisterEvents(1);
    }

    signal_key = &m->key;
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    int status = 0;
    std::thread show([&] {
        try {
            status = show_main();
        } catch (const ShowExit& e) {
            status = e.status;
        }
        vga_end_burst();
        music_close();
        m->show_done.store(true);
        if (m->wake_event) {
            SDL_Event e{};
            e.type = m->wake_event;
            SDL_PushEvent(&e);
        }
    });

    if (windowed) {
        bool hidden = false;
        while (!m->show_done.load()) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 100)) {
                do {
                    if (e.type == SDL_QUIT) {
                        m->key.store(true);
                        if (!hidden) SDL_HideWindow(win.window);
                        hidden = true;
                    } else if (e.type == SDL_KEYDOWN) {
                        const SDL_KeyboardEvent& k = e.key;
                        if (k.keysym.sym == SDLK_F11 ||
                            ((k.keysym.sym == SDLK_RETURN || k.keysym.sym == SDLK_KP_ENTER) &&
                             (k.keysym.mod & KMOD_ALT))) {
                            if (!k.repeat) win.toggle_fullscreen();
                        } else if (k.keysym.sym == SDLK_F12) {
                            if (!k.repeat) save_screenshot(*m->last_frame());
                        } else if (!is_player_key(k)) {
                            m->key.store(true);
                        }
                    }
                } while (SDL_PollEvent(&e));
            }
            if (const DisplaySnapshot* f = m->take_new_frame()) {
                win.convert(*f);
                win.present();
            }
        }
    }
    show.join();
    signal_key = nullptr;
    win.close();
    restore_terminal();
    machine = nullptr;
    m.reset();
    SDL_Quit();
    std::fflush(stdout);
    if (const int sig = signal_seen.load()) return 128 + sig;
    return status;
}
