#include "host/realtime/realtime_machine.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/realtime/console.h"
#include "host/realtime/pacing.h"
#include "host/realtime/terminal.h"
#include "platform/music.h"

RealtimeMachine::RealtimeMachine(const RealtimeOptions& o) : opt_(o) {
    utf8_out_ = console_wants_utf8(STDOUT_FILENO);
    utf8_err_ = console_wants_utf8(STDERR_FILENO);
    for (auto& f : frames_) f = std::make_unique<DisplaySnapshot>();
}

bool RealtimeMachine::key_waiting() {
    // A poll loop that asks again and again is paced at one test per ms.
    const auto now = Clock::now();
    if (now < next_key_test_) std::this_thread::sleep_until(next_key_test_);
    next_key_test_ = std::max(now, next_key_test_) + std::chrono::milliseconds(1);
    if (terminal_keys && !key.load() && terminal_key_typed()) key.store(true);
    if (opt_.key_after >= 0 && !key.load() &&
        Clock::now() - start_ >= std::chrono::duration<double>(opt_.key_after))
        key.store(true);
    return key.load();
}

void RealtimeMachine::timer_start() {
    {
        std::lock_guard<std::mutex> g(fire_lock_);
        last_fire_ = Clock::now();   // the first retrace is one period away
    }
    if (timer_on_.exchange(true)) return;
    timer_ = std::thread([this] { timer_loop(); });
}

bool RealtimeMachine::audio_open(int rate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audio_ahead_ = AudioAhead{};
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = [](void* ahead, Uint8* stream, int len) {
        static_cast<AudioAhead*>(ahead)->fill(reinterpret_cast<int16_t*>(stream), size_t(len) / 4);
    };
    want.userdata = &audio_ahead_;
    audio_dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_dev_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(audio_dev_, 0);
    return true;
}

void RealtimeMachine::audio_close() {
    if (audio_dev_) {
        SDL_CloseAudioDevice(audio_dev_);
        audio_dev_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

RealtimeMachine::Taken RealtimeMachine::take_retraces() {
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

void RealtimeMachine::write_to(std::FILE* f, bool utf8, const char* b, size_t n) {
    if (utf8) {
        const std::string s = cp437_to_utf8(b, n);
        std::fwrite(s.data(), 1, s.size(), f);
    } else {
        std::fwrite(b, 1, n, f);
    }
    std::fflush(f);
}

void RealtimeMachine::timer_loop() {
    pthread_setname_np(pthread_self(), "vzdemo-retrace");
    const double period_s = 1.0 / opt_.refresh;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period_s));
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

void RealtimeMachine::stop_timer() {
    if (timer_on_.exchange(false)) {
        ticks_.fetch_add(1);
        ticks_.notify_all();
    }
    if (timer_.joinable() && timer_.get_id() != std::this_thread::get_id()) timer_.join();
}

double RealtimeMachine::seconds_since_fire() {
    std::lock_guard<std::mutex> g(fire_lock_);
    return std::chrono::duration<double>(Clock::now() - last_fire_).count();
}

void RealtimeMachine::fire_retraces(int count) {
    std::lock_guard<std::mutex> g(fire_lock_);
    bool picture = false;
    for (int i = 0; i < count && timer_on_.load(); ++i) {
        const uint32_t n = ticks_.load() + 1;
        // A retrace whose display equals the last picture taken hands on
        // only its number: no copy, and nothing for the window to draw.
        DisplaySnapshot& back = *frames_[size_t(back_)];
        bool changed = true;
        if (!have_picture_)
            vga_snapshot(back);
        else
            changed = vga_snapshot_if_changed(back, *frames_[size_t(latest_)]);
        if (changed) {
            have_picture_ = true;
            latest_ = back_;
            const uint64_t old =
                middle_.exchange(uint64_t(back_) | FRESH | PICTURE | uint64_t(n) << 32);
            back_ = int(old & INDEX);
            picture = true;
        } else {
            uint64_t cur = middle_.load();
            while (!middle_.compare_exchange_weak(
                cur, (cur & (INDEX | PICTURE)) | FRESH | uint64_t(n) << 32)) {}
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

void RealtimeMachine::vsync_returned() {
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
