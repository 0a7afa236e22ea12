#include "host/realtime/realtime_machine.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/common/console.h"
#include "host/realtime/pacing.h"
#include "host/realtime/terminal.h"
#include "platform/music.h"

RealtimeMachine::RealtimeMachine(const RealtimeOptions& o) : opt_(o) {
    period_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / opt_.refresh));
    utf8_out_ = console_wants_utf8(STDOUT_FILENO);
    utf8_err_ = console_wants_utf8(STDERR_FILENO);
    for (auto& f : frames_) f = std::make_unique<DisplaySnapshot>();
}

bool RealtimeMachine::key_waiting() {
    fire_due();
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
    {
        std::lock_guard<std::mutex> g(due_lock_);
        due_ = Clock::now() + period_;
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
    want.samples = Uint16(AudioAhead::DEVICE_FRAMES);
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
    while (timer_on_.load()) {
        if (locked_.load()) {
            // The presentation loop fires the retraces at each vsync; stand
            // in for it only when it stalls (window hidden, compositor busy).
            std::this_thread::sleep_for(period_);
            if (!timer_on_.load()) break;
            if (locked_.load() && seconds_since_fire() > 2.5 * period_s) fire_retraces(1);
            std::lock_guard<std::mutex> g(due_lock_);
            due_ = Clock::now() + period_;   // timer pacing, should it take over
            continue;
        }
        {
            std::unique_lock<std::mutex> g(stop_lock_);
            stop_cv_.wait_until(g, due() + BACKSTOP, [this] { return !timer_on_.load(); });
        }
        fire_due();
    }
}

RealtimeMachine::Clock::time_point RealtimeMachine::due() {
    std::lock_guard<std::mutex> g(due_lock_);
    return due_;
}

void RealtimeMachine::fire_due() {
    if (locked_.load() || !timer_on_.load()) return;
    std::lock_guard<std::mutex> g(due_lock_);
    while (timer_on_.load() && !locked_.load() && Clock::now() >= due_) {
        fire_retraces(1);
        // Fell far behind (suspended, debugger): do not race to catch up.
        if (Clock::now() - due_ > std::chrono::milliseconds(250)) due_ = Clock::now();
        due_ += period_;
    }
}

void RealtimeMachine::idle_until_tick(uint32_t ticket) {
    while (ticks_.load() == ticket && timer_on_.load()) {
        if (locked_.load()) {
            ticks_.wait(ticket);   // the vsync fires it
            continue;
        }
        // Timer pacing: this thread sleeps until the retrace is due and fires
        // it itself.
        std::this_thread::sleep_until(due());
        fire_due();
    }
}

void RealtimeMachine::set_locked(bool on) {
    locked_.store(on);
    if (!on) ticks_.notify_all();   // a thread waiting for a vsync paces itself now
}

void RealtimeMachine::stop_timer() {
    if (timer_on_.exchange(false)) {
        ticks_.fetch_add(1);
        ticks_.notify_all();
        std::lock_guard<std::mutex> g(stop_lock_);
        stop_cv_.notify_all();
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
        // The show waits for its frame's retrace by asking for the time
        // (wait_frame); a retrace before it asked again is its frame's second.
        if (!asked_.exchange(false)) late_.fetch_add(1);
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
        if (++early_ >= 8) set_locked(false);
        return;
    }
    early_ = 0;
    fire_retraces(k);
}
