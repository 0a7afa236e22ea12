// SPDX-License-Identifier: MIT
#include "host/realtime/realtime_machine.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/common/console.h"
#include "host/common/retrace_mix.h"
#include "host/realtime/pacing.h"
#include "host/realtime/terminal.h"
#include "platform/music.h"

RealtimeMachine::RealtimeMachine(const RealtimeOptions& o) : opt_(o) {
    period_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / opt_.refresh));
    utf8_out_ = console_wants_utf8(STDOUT_FILENO);
    utf8_err_ = console_wants_utf8(STDERR_FILENO);
    for (auto& f : frames_) f = std::make_unique<DisplaySnapshot>();
    if (const char* c = std::getenv("VZDEMO_AUDIO_CAPTURE"); c && *c) {
        audio_capture_path_ = c;
        audio_capture_ = std::fopen(c, "wb");
    }
}

RealtimeMachine::~RealtimeMachine() {
    stop_timer();
    if (audio_capture_) std::fclose(audio_capture_);
}

bool RealtimeMachine::key_waiting() {
    check_restart();
    if (virtual_clock()) {
        // The ideal machine's key test: a millisecond passes.
        if (timer_running_) {
            vtime_ += opt_.refresh;
            while (in_virtual_ && (int64_t(ticks_.load()) + 1) * 1000 <= vtime_) virtual_fire();
        }
        if (in_virtual_) return !replaying_.load() && key_.load();
    }
    fire_due();
    // A poll loop that asks again and again is paced at one test per ms.
    const auto now = Clock::now();
    if (now < next_key_test_) std::this_thread::sleep_until(next_key_test_);
    next_key_test_ = std::max(now, next_key_test_) + std::chrono::milliseconds(1);
    if (terminal_keys_ && !key_.load() && terminal_key_typed()) key_.store(true);
    if (opt_.key_after >= 0 && !key_.load() &&
        Clock::now() - start_ >= std::chrono::duration<double>(opt_.key_after))
        key_.store(true);
    return key_.load();
}

void RealtimeMachine::timer_start() {
    timer_running_ = true;
    {
        std::lock_guard<std::mutex> g(fire_lock_);
        last_fire_ = Clock::now();   // the first retrace is one period away
    }
    {
        std::lock_guard<std::mutex> g(due_lock_);
        due_ = Clock::now() + period_;
    }
    if (timer_on_.exchange(true)) return;
    backstop_.start();
    timer_ = std::thread([this] { timer_loop(); });
}

bool RealtimeMachine::audio_open(int rate) {
    if (audio_dev_) return true;   // still open from a run a jump ended
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audio_ahead_ = AudioAhead{opt_.refresh};
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = Uint16(AudioAhead::DEVICE_FRAMES);
    want.callback = [](void* self, Uint8* stream, int len) {
        auto* m = static_cast<RealtimeMachine*>(self);
        m->audio_ahead_.fill(reinterpret_cast<int16_t*>(stream), size_t(len) / 4);
        if (m->audio_capture_) std::fwrite(stream, 1, size_t(len), m->audio_capture_);
    };
    want.userdata = this;
    audio_dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_dev_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(audio_dev_, in_virtual_ ? 1 : 0);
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
            return {true, frames_[size_t(front_)].get(), unseen_[size_t(front_)]};
        }
        // The same picture as the one taken last: only the retrace's number.
        if (middle_.compare_exchange_weak(cur, cur & ~FRESH)) {
            shown_retrace_ = uint32_t(cur >> 32);
            return {true, nullptr, {}};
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
            if (locked_.load() && real_clock() && seconds_since_fire() > 2.5 * period_s)
                fire_retraces(1);
            std::lock_guard<std::mutex> g(due_lock_);
            due_ = Clock::now() + period_;   // timer pacing, should it take over
            continue;
        }
        // Paused or replaying: the show's thread fires the retraces.
        backstop_.set(real_clock() ? due() + BACKSTOP : Clock::now() + BACKSTOP);
        if (!backstop_.wait()) break;
        fire_due();
    }
}

RealtimeMachine::Clock::time_point RealtimeMachine::due() {
    std::lock_guard<std::mutex> g(due_lock_);
    return due_;
}

void RealtimeMachine::fire_due() {
    if (locked_.load() || !timer_on_.load() || !real_clock()) return;
    std::lock_guard<std::mutex> g(due_lock_);
    bool fired = false;
    while (timer_on_.load() && !locked_.load() && real_clock() && Clock::now() >= due_) {
        fire_retraces(1);
        // Fell far behind (suspended, debugger): do not race to catch up.
        if (Clock::now() - due_ > std::chrono::milliseconds(250)) due_ = Clock::now();
        due_ += period_;
        fired = true;
    }
    if (fired) backstop_.set(due_ + BACKSTOP);   // the retrace thread sleeps on
}

void RealtimeMachine::idle_until_tick(uint32_t ticket) {
    for (;;) {
        check_restart();
        if (virtual_clock()) {
            // The ideal machine's wait: on to the next retrace.
            if (ticks_.load() != ticket) return;
            vtime_ = (int64_t(ticket) + 1) * 1000;
            virtual_fire();
            if (in_virtual_) return;
            continue;   // resumed: the retrace comes in real time
        }
        if (ticks_.load() != ticket || !timer_on_.load()) return;
        if (locked_.load()) {
            // The vsync fires it.
            std::unique_lock<std::mutex> g(pause_lock_);
            pause_cv_.wait(g, [&] {
                return ticks_.load() != ticket || !locked_.load() || !timer_on_.load() ||
                       !real_clock() || restart_.load();
            });
            g.unlock();
            check_restart();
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
    if (!on) wake_show();   // a thread waiting for a vsync paces itself now
}

void RealtimeMachine::stop_timer() {
    if (timer_on_.exchange(false)) {
        ticks_.fetch_add(1);
        wake_show();
        backstop_.stop();
    }
    if (timer_.joinable() && timer_.get_id() != std::this_thread::get_id()) timer_.join();
}

double RealtimeMachine::seconds_since_fire() {
    std::lock_guard<std::mutex> g(fire_lock_);
    return std::chrono::duration<double>(Clock::now() - last_fire_).count();
}

void RealtimeMachine::fire_retraces(int count, bool timer_off_too) {
    std::unique_lock<std::mutex> g(fire_lock_);
    bool picture = false;
    for (int i = 0; i < count && (timer_off_too || timer_on_.load()); ++i) {
        const uint32_t n = ticks_.load() + 1;
        // A retrace whose display equals the last picture taken hands on
        // only its number: no copy, and nothing for the window to draw.
        DisplaySnapshot& back = *frames_[size_t(back_)];
        bool changed = true;
        DisplayChange change = DisplayChange::everything();
        if (!have_picture_)
            vga_snapshot(back);
        else
            changed = vga_snapshot_changes(back, *frames_[size_t(latest_)], behind_[size_t(back_)],
                                           change);
        if (changed) {
            have_picture_ = true;
            latest_ = back_;
            for (DisplayChange& b : behind_) b.add(change);
            behind_[size_t(back_)] = DisplayChange{};
            // A picture the window never took: the next one is drawn where
            // either differs from the one the window has.
            uint64_t cur = middle_.load();
            do {
                unseen_[size_t(back_)] = change;
                if (cur & PICTURE) unseen_[size_t(back_)].add(unseen_[size_t(cur & INDEX)]);
            } while (!middle_.compare_exchange_weak(
                cur, uint64_t(back_) | FRESH | PICTURE | uint64_t(n) << 32));
            back_ = int(cur & INDEX);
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
    }
    last_fire_ = Clock::now();
    g.unlock();
    wake_show();
    if (wake_event_ != 0 && !locked_.load() && (picture || wake_every_retrace_)) {
        SDL_Event e{};
        e.type = wake_event_;
        SDL_PushEvent(&e);
    }
}

void RealtimeMachine::show_finished() {
    show_done_.store(true);
    if (wake_event_ != 0) {
        SDL_Event e{};
        e.type = wake_event_;
        SDL_PushEvent(&e);
    }
}

void RealtimeMachine::vsync_returned() {
    if (!locked_.load() || !timer_on_.load() || !real_clock()) return;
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

// ---- pause, step and chapters ---------------------------------------------------------------

void RealtimeMachine::wake_show() {
    { std::lock_guard<std::mutex> g(pause_lock_); }
    pause_cv_.notify_all();
}

bool RealtimeMachine::busy() const {
    return restart_.load() || replaying_.load() ||
           (paused_.load() && steps_.load() != steps_seen_.load());
}

void RealtimeMachine::set_paused(bool on) {
    if (!on) {
        // The real clock goes on from now.
        {
            std::lock_guard<std::mutex> g(fire_lock_);
            last_fire_ = Clock::now();
        }
        std::lock_guard<std::mutex> g(due_lock_);
        due_ = Clock::now() + period_;
    }
    paused_.store(on);
    wake_show();
}

void RealtimeMachine::step() {
    if (!paused_.load()) return;
    steps_.fetch_add(1);
    wake_show();
}

void RealtimeMachine::jump(Jump j) {
    {
        std::lock_guard<std::mutex> g(chapter_lock_);
        if (!chapters_.aim(j, ticks_.load(), uint32_t(opt_.refresh), SHOW_LENGTH.finale_passes,
                           &jump_from_))
            return;
        jump_ = j;
    }
    restart_.store(true);
    wake_show();
}

void RealtimeMachine::begin_run() {
    stop_timer();   // the run that ended started it
    timer_running_ = false;
    Jump j;
    {
        std::lock_guard<std::mutex> g(chapter_lock_);
        j = jump_;
        chapters_.restart();
    }
    {
        std::lock_guard<std::mutex> g(fire_lock_);
        ticks_.store(0);
        have_picture_ = false;
    }
    key_.store(false);
    asked_.store(true);
    start_ = Clock::now();
    vtime_ = 0;
    samples_done_ = 0;
    replay_to_.store(-1);
    replaying_.store(j != Jump::start);
    in_virtual_ = replaying_.load() || paused_.load();
    if (audio_dev_ && in_virtual_) SDL_PauseAudioDevice(audio_dev_, 1);
    restart_.store(false);
}

bool RealtimeMachine::virtual_clock() {
    const bool want = replaying_.load() || paused_.load();
    if (want && !in_virtual_) {
        in_virtual_ = true;
        vtime_ = int64_t(ticks_.load()) * 1000;
        samples_done_ = music_frames_before(int64_t(ticks_.load()), opt_.refresh);
        if (audio_dev_) SDL_PauseAudioDevice(audio_dev_, 1);
        std::fprintf(stderr, "vzdemo: paused at retrace %u\n", unsigned(ticks_.load()));
    } else if (!want && in_virtual_) {
        in_virtual_ = false;
        resume_real_clock();
    }
    return in_virtual_;
}

void RealtimeMachine::resume_real_clock() {
    steps_seen_.store(steps_.load());
    if (audio_dev_) SDL_PauseAudioDevice(audio_dev_, 0);
}

void RealtimeMachine::virtual_fire() {
    const int64_t n = int64_t(ticks_.load()) + 1;
    if (replaying_.load()) {
        replay_audio(n);
        const int64_t to = replay_to_.load();
        if (to < 0 || n < to) {
            // On to the chosen retrace without a picture.
            music_timer_interrupt();
            ticks_.fetch_add(1);
            return;
        }
        finish_replay();
        fire_retraces(1, true);
        if (!paused_.load()) {
            in_virtual_ = false;
            resume_real_clock();
        }
        return;
    }
    // Paused: a retrace for each step.
    {
        // The show's key (a signal handler's too, which notifies nobody)
        // goes on playing, so that it can end the show.
        std::unique_lock<std::mutex> g(pause_lock_);
        while (!pause_cv_.wait_for(g, std::chrono::milliseconds(100), [&] {
            return steps_.load() != steps_seen_.load() || !paused_.load() || restart_.load() ||
                   key_.load();
        })) {}
    }
    check_restart();
    if (key_.load() && paused_.load() && steps_.load() == steps_seen_.load()) {
        set_paused(false);
        std::fprintf(stderr, "vzdemo: playing\n");
    }
    if (!paused_.load()) {
        in_virtual_ = false;
        resume_real_clock();
        return;
    }
    replay_audio(n);
    fire_retraces(1, true);
    std::fprintf(stderr, "vzdemo: retrace %u\n", unsigned(ticks_.load()));
    steps_seen_.fetch_add(1);
}

// The music mixed up to retrace n, as the ideal machine mixes it, for nobody.
void RealtimeMachine::replay_audio(int64_t n) {
    const int64_t upto = music_frames_before(n, opt_.refresh);
    const size_t frames = size_t(upto - samples_done_);
    samples_done_ = upto;
    if (frames == 0) return;
    replay_samples_.resize(frames * 2);
    audio_lock();
    music_render(replay_samples_.data(), frames);
    audio_unlock();
}

void RealtimeMachine::finish_replay() {
    replaying_.store(false);
    audio_lock();
    // The device goes on from the music's place now.
    audio_ahead_ = AudioAhead{opt_.refresh, int64_t(ticks_.load())};
    if (audio_capture_) {
        std::fclose(audio_capture_);
        audio_capture_ = std::fopen(audio_capture_path_.c_str(), "wb");
    }
    audio_unlock();
    std::string where;
    {
        std::lock_guard<std::mutex> g(chapter_lock_);
        where = Chapters::name(chapters_.current());
    }
    std::fprintf(stderr, "vzdemo: %s, retrace %lld\n", where.c_str(),
                 static_cast<long long>(ticks_.load()) + 1);
}

void RealtimeMachine::phase_reached(const ShowPhase& p) {
    const int64_t key = Chapters::key(p);
    const uint32_t first = ticks_.load() + 1;   // the first retrace of the chapter
    std::lock_guard<std::mutex> g(chapter_lock_);
    chapters_.reached(key, first, replaying_.load());
    if (replaying_.load() && replay_to_.load() < 0 && key > jump_from_) replay_to_.store(first);
}
