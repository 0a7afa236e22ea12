#include "host/realtime/realtime_host.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
#include "platform/host.h"
#include "platform/music.h"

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
// Read by the handler on whichever thread the signal lands.
std::atomic<std::atomic<bool>*> signal_key{nullptr};

void on_signal(int sig) {
    if (signal_seen.exchange(sig) != 0) {
        // A second signal: leave at once.
        restore_terminal();
        ::_exit(128 + sig);
    }
    if (std::atomic<bool>* k = signal_key.load()) k->store(true);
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
        {
            std::lock_guard<std::mutex> g(fire_lock_);
            last_fire_ = Clock::now();   // the first retrace is one period away
        }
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

    // What the window gets of the retraces since it last asked (main thread).
    struct Taken {
        bool any = false;                          // a retrace happened
        const DisplaySnapshot* picture = nullptr;  // its picture, when it is a new one
    };
    Taken take_retraces() {
        uint64_t cur = middle_.load();
        for (;;) {
            if (!(cur & FRESH)) return {};
            if (cur & PICTURE) {
                const uint64_t old = middle_.exchange(uint64_t(front_));
                front_ = int(old & INDEX);
                shown_retrace_ = uint32_t(old >> 32);
                return {true, frames_[size_t(front_)].get()};
            }
            // The same picture as the one taken last: only the retrace's number.
            if (middle_.compare_exchange_weak(cur, cur & ~FRESH)) {
                shown_retrace_ = uint32_t(cur >> 32);
                return {true, nullptr};
            }
        }
    }
    // The picture of the latest retrace taken.
    const DisplaySnapshot* last_frame() const { return frames_[size_t(front_)].get(); }
    // Wake the window at every retrace, not only at new pictures.
    void wake_every_retrace(bool on) { wake_every_retrace_ = on; }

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
        const double period_s = 1.0 / opt_.refresh;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(period_s));
        auto next = Clock::now();
        while (timer_on_.load()) {
            if (locked_.load()) {
                // The presentation loop fires the retraces at each vsync; stand
                // in for it only when it stalls (window hidden, compositor busy).
                std::this_thread::sleep_for(period);
                if (!timer_on_.load()) break;
                if (locked_.load() && seconds_since_fire() > 2.5 * period_s) fire_retraces(1);
                next = Clock::now();
                continue;
            }
            next += period;
            std::this_thread::sleep_until(next);
            if (!timer_on_.load()) break;
            fire_retraces(1);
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

    double seconds_since_fire() {
        std::lock_guard<std::mutex> g(fire_lock_);
        return std::chrono::duration<double>(Clock::now() - last_fire_).count();
    }

public:
    // Emulated retraces: the picture of each is handed to the window, then
    // the music system's timer interrupt runs.
    void fire_retraces(int count) {
        std::lock_guard<std::mutex> g(fire_lock_);
        bool picture = false;
        for (int i = 0; i < count && timer_on_.load(); ++i) {
            const uint32_t n = ticks_.load() + 1;
            // A retrace whose display equals the last picture taken hands on
            // only its number: no copy, and nothing for the window to draw.
            DisplaySnapshot& back = *frames_[size_t(back_)];
            bool changed = true;
            if (!have_picture_) vga_snapshot(back);
            else changed = vga_snapshot_if_changed(back, *frames_[size_t(latest_)]);
            if (changed) {
                have_picture_ = true;
                latest_ = back_;
                const uint64_t old = middle_.exchange(uint64_t(back_) | FRESH | PICTURE | uint64_t(n) << 32);
                back_ = int(old & INDEX);
                picture = true;
            } else {
                uint64_t cur = middle_.load();
                while (!middle_.compare_exchange_weak(
                    cur, (cur & (INDEX | PICTURE)) | FRESH | uint64_t(n) << 32)) {
                }
            }
            music_timer_interrupt();
            ticks_.fetch_add(1);
            ticks_.notify_all();
        }
        last_fire_ = Clock::now();
        if (wake_event != 0 && !locked_.load() && (picture || wake_every_retrace_)) {
            SDL_Event e{};
            e.type = wake_event;
            SDL_PushEvent(&e);
        }
    }
    // Vsync pacing: a presentation returned at the monitor's vsync.
    void vsync_returned() {
        if (!locked_.load() || !timer_on_.load()) return;
        const double period = 1.0 / opt_.refresh;
        const int k = retraces_for_vsync(seconds_since_fire(), period);
        if (k == 0) {
            // Presentations that return early over and over: no vsync to lock to.
            if (++early_ >= 8) locked_.store(false);
            return;
        }
        early_ = 0;
        fire_retraces(k);
    }
    void set_locked(bool on) { locked_.store(on); }
    bool locked() const { return locked_.load(); }
    uint32_t shown_retrace() const { return shown_retrace_; }

private:
    RealtimeOptions opt_;
    bool utf8_out_ = false, utf8_err_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point next_key_test_ = Clock::now();
    std::atomic<uint32_t> ticks_{0};
    std::atomic<bool> timer_on_{false};
    std::thread timer_;
    SDL_AudioDeviceID audio_dev_ = 0;
    // Triple buffer of retrace pictures: the window holds front_, the timer
    // writes back_, middle_ is the latest retrace handed on: its number
    // (bits 32-63), FRESH while the window has not taken it, PICTURE while
    // its picture (in buffer INDEX) is a new one the window has not taken.
    // latest_ is the newest picture: in the middle or at the front, never
    // the back.
    static constexpr uint64_t INDEX = 3, FRESH = 4, PICTURE = 8;
    std::unique_ptr<DisplaySnapshot> frames_[3];
    int latest_ = 1;
    bool have_picture_ = false;
    uint32_t shown_retrace_ = 0;
    bool wake_every_retrace_ = false;
    std::mutex fire_lock_;
    Clock::time_point last_fire_ = Clock::now();
    std::atomic<bool> locked_{false};
    int early_ = 0;
    int front_ = 0;
    std::atomic<uint64_t> middle_{1};
    int back_ = 2;
};

// ---- the window ---------------------------------------------------------------
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool fullscreen = false;
    bool vsync = false;
    double emulated_vsync = 0;     // stand-in monitor rate, Hz (0: none)
    Clock::time_point vsync_origin = Clock::now();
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
        SDL_SetWindowMinimumSize(window, 160, 120);
        fullscreen = o.fullscreen;
        emulated_vsync = o.host_vsync;
        // With a stand-in monitor rate the presentations must not wait for the real one.
        const Uint32 rflags = emulated_vsync > 0 ? 0 : SDL_RENDERER_PRESENTVSYNC;
        // Without a GPU (no DRM device: a server, a container, a CI machine)
        // OpenGL would be drawn by the CPU: SDL's software renderer on a
        // plain window surface, before any OpenGL library is loaded.
        const bool gpu = has_gpu();
        if (!gpu) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (gpu) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | rflags);
        else renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (renderer && renders_in_software()) {
            // An OpenGL drawn by the CPU (Mesa's llvmpipe: no GPU, as under
            // Xvfb) costs a quarter of a core and 90 MB for this 640x480
            // picture; SDL's own software renderer on a plain window surface
            // does the same for a twentieth of that.
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, rflags);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) return false;
        SDL_RendererInfo info;
        vsync = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    640, 480);
        if (!texture) return false;
        // Black until the first picture.
        std::memset(pixels, 0, sizeof pixels);
        SDL_UpdateTexture(texture, nullptr, pixels, 640 * 4);
        return true;
    }
    static bool has_gpu() {
#ifdef __linux__
        return ::access("/dev/dri", F_OK) == 0;
#else
        return true;
#endif
    }
    // True when the renderer just made is OpenGL on a software rasteriser.
    bool renders_in_software() {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
            return false;
        using GetString = const unsigned char* (*)(unsigned);
        auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
        if (!name) return false;
        const char* n = reinterpret_cast<const char*>(name);
        return std::strstr(n, "llvmpipe") || std::strstr(n, "softpipe") || std::strstr(n, "swrast") ||
               std::strstr(n, "Software Rasterizer");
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
    // Converts a picture into the texture: straight into its memory when
    // that is laid out like ours, else through `pixels`.
    void convert(const DisplaySnapshot& s) {
        void* texels = nullptr;
        int pitch = 0;
        const bool locked = SDL_LockTexture(texture, nullptr, &texels, &pitch) == 0;
        if (locked && pitch == 640 * 4) {
            snapshot_to_argb(s, static_cast<uint32_t*>(texels));
            SDL_UnlockTexture(texture);
            return;
        }
        if (locked) SDL_UnlockTexture(texture);
        snapshot_to_argb(s, pixels);
        SDL_UpdateTexture(texture, nullptr, pixels, 640 * 4);
    }
    // Shows the texture; returns when the monitor has taken it (at its vsync).
    void present() {
        int w = 640, h = 480;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        const PictureRect r = picture_rect(w, h);
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        if (r.w != w || r.h != h) {
            // Black around the picture.
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
        }
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
        SDL_RenderPresent(renderer);
        if (emulated_vsync > 0) {
            // The stand-in monitor refreshes on a fixed grid from the window's
            // opening; a presentation waits for its next refresh.
            const double period = 1.0 / emulated_vsync;
            const double since = std::chrono::duration<double>(Clock::now() - vsync_origin).count();
            const double next = (std::floor(since / period) + 1) * period;
            std::this_thread::sleep_until(vsync_origin + std::chrono::duration_cast<Clock::duration>(
                                                             std::chrono::duration<double>(next)));
        }
    }
    void toggle_fullscreen() {
        fullscreen = !fullscreen;
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    // The monitor's rate as the presentations see it (0: no steady vsync).
    double measure_refresh() {
        if (!vsync && emulated_vsync <= 0) return 0;
        std::vector<double> t;
        for (int i = 0; i < 36; ++i) {
            present();
            t.push_back(std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
        }
        t.erase(t.begin(), t.begin() + 6);   // the first ones fill the queue
        return measured_refresh(t);
    }
};

// Where each presented picture came from, for measuring the pacing.
struct PacingLog {
    std::FILE* f = nullptr;
    Clock::time_point start = Clock::now();
    explicit PacingLog(const std::string& path) {
        if (!path.empty()) {
            f = std::fopen(path.c_str(), "w");
            if (!f) std::fprintf(stderr, "vzdemo: cannot write %s\n", path.c_str());
            else std::setvbuf(f, nullptr, _IOLBF, 0);   // readable while the show runs
        }
    }
    ~PacingLog() {
        if (f) std::fclose(f);
    }
    void note(uint32_t retrace, bool locked) {
        if (!f) return;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        std::fprintf(f, "%lld %u %c\n", static_cast<long long>(us), retrace, locked ? 'v' : 't');
    }
};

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

PictureRect picture_rect(int out_w, int out_h) {
    if (out_w <= 0 || out_h <= 0) return {0, 0, 0, 0};
    const int k = std::min(out_w / 640, out_h / 480);
    int w, h;
    if (k >= 1) {
        w = 640 * k;
        h = 480 * k;
    } else if (out_w * 3 <= out_h * 4) {
        w = out_w;
        h = out_w * 3 / 4;
    } else {
        h = out_h;
        w = out_h * 4 / 3;
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

double measured_refresh(const std::vector<double>& t) {
    if (t.size() < 8) return 0;
    std::vector<double> d;
    for (size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
    std::vector<double> sorted = d;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    if (!(median > 0.002) || median > 0.1) return 0;   // no vsync, or none worth the name
    // Most presentations must come one vsync apart; a late one or a missed
    // vsync here and there is fine.
    size_t steady = 0;
    for (double x : d) steady += x > 0.75 * median && x < 1.25 * median;
    if (steady * 4 < d.size() * 3) return 0;
    // The period is the slope of the least-squares line through the
    // presentations against their vsync numbers: far less sensitive to the
    // jitter of single presentations than the mean interval.
    const double n = double(t.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0, x = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const double y = t[i] - t.front();
        if (i > 0) x += std::max(1.0, std::floor(d[i - 1] / median + 0.5));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double den = n * sxx - sx * sx;
    if (!(den > 0)) return 0;
    const double period = (n * sxy - sx * sy) / den;
    return period > 0 ? 1.0 / period : 0;
}

bool locks_to_vsync(double monitor_hz, int emulated_hz) {
    if (!(monitor_hz > 0) || emulated_hz <= 0) return false;
    return std::fabs(monitor_hz - emulated_hz) <= 0.005 * emulated_hz;
}

int retraces_for_vsync(double elapsed, double period) {
    if (!(period > 0)) return 0;
    const double k = std::floor(elapsed / period + 0.5);
    if (k < 1) return 0;
    return k > 8 ? 8 : int(k);
}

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
    auto read_double = [](const char* name, double lo, double hi, double& out) {
        const char* s = std::getenv(name);
        if (!s || !*s) return;
        char* end = nullptr;
        const double v = std::strtod(s, &end);
        if (*end != '\0' || !std::isfinite(v) || v < lo || v > hi) {
            std::fprintf(stderr, "vzdemo: ignoring %s=%s\n", name, s);
            return;
        }
        out = v;
    };
    read_int("VZDEMO_REFRESH", 1, 1000, o.refresh);
    read_int("VZDEMO_SCALE", 1, 16, o.scale);
    int fs = 0;
    read_int("VZDEMO_FULLSCREEN", 0, 1, fs);
    o.fullscreen = fs == 1;
    read_double("VZDEMO_KEY_AFTER", 0, 1e9, o.key_after);
    read_double("VZDEMO_HOST_VSYNC", 1, 1000, o.host_vsync);
    if (const char* s = std::getenv("VZDEMO_PACING"); s && *s) {
        const std::string v = s;
        if (v == "auto") o.pacing = Pacing::automatic;
        else if (v == "vsync") o.pacing = Pacing::vsync;
        else if (v == "timer") o.pacing = Pacing::timer;
        else std::fprintf(stderr, "vzdemo: ignoring VZDEMO_PACING=%s (auto, vsync or timer)\n", s);
    }
    if (const char* s = std::getenv("VZDEMO_PACING_LOG")) o.pacing_log = s;
    return o;
}

int run_realtime(const RealtimeOptions& options) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(0);
    auto m = std::make_unique<RealtimeMachine>(options);
    install_machine(m.get());
    vga_reset();

    // The handlers go in before the terminal is put in raw mode, so that a
    // signal never leaves it that way.
    signal_key.store(&m->key);
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    Window win;
    const bool windowed = win.open(options);
    if (!windowed) {
        win.close();
        m->terminal_keys = enter_raw_terminal();
    } else {
        m->wake_event = SDL_RegisterEvents(1);
        bool lock = false;
        if (options.pacing == Pacing::vsync) {
            lock = win.vsync || win.emulated_vsync > 0;
        } else if (options.pacing == Pacing::automatic) {
            lock = locks_to_vsync(win.measure_refresh(), options.refresh);
        }
        m->set_locked(lock);
    }
    PacingLog pacing_log(options.pacing_log);
    m->wake_every_retrace(pacing_log.f != nullptr);   // the log notes every retrace

    int status = 0;
    std::thread show([&] {
        status = run_show(show_main);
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
        bool redraw = true;   // the window needs the picture again (shown, resized, exposed)
        auto handle = [&](const SDL_Event& e) {
            if (e.type == SDL_WINDOWEVENT) {
                redraw = true;
            } else if (e.type == SDL_QUIT) {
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
                    if (!k.repeat) {
                        const std::string f = save_screenshot(*m->last_frame());
                        if (!f.empty()) std::fprintf(stderr, "vzdemo: screenshot saved as %s\n", f.c_str());
                        else std::fprintf(stderr, "vzdemo: cannot save a screenshot here\n");
                    }
                } else if (!is_player_key(k)) {
                    m->key.store(true);
                }
            }
        };
        while (!m->show_done.load()) {
            SDL_Event e;
            if (m->locked()) {
                // Vsync pacing: each presentation waits for the monitor, and
                // each vsync is one emulated retrace.
                while (SDL_PollEvent(&e)) handle(e);
                if (const DisplaySnapshot* f = m->take_retraces().picture) win.convert(*f);
                win.present();
                pacing_log.note(m->shown_retrace(), true);
                m->vsync_returned();
                continue;
            }
            // Timer pacing: show the latest retrace at the next vsync. The
            // timer wakes the window for new pictures; a retrace that shows
            // the picture of the one before is left on screen as it is.
            if (SDL_WaitEventTimeout(&e, 100)) {
                do handle(e);
                while (SDL_PollEvent(&e));
            }
            const RealtimeMachine::Taken t = m->take_retraces();
            if (t.picture) win.convert(*t.picture);
            if (t.picture || redraw) {
                win.present();
                redraw = false;
            }
            if (t.any) pacing_log.note(m->shown_retrace(), false);
        }
    }
    show.join();
    signal_key.store(nullptr);
    win.close();
    restore_terminal();
    install_machine(nullptr);
    m.reset();
    SDL_Quit();
    std::fflush(stdout);
    if (const int sig = signal_seen.load()) return 128 + sig;
    return status;
}
