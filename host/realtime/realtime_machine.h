// SPDX-License-Identifier: MIT
// The real-time machine: the show's services on today's computer. The
// emulated retraces come at the emulated rate (the show's thread fires each
// one it waits for, a retrace thread those that come due while the show is
// busy), or the window's vsyncs fire them (vsync_returned) with the retrace
// thread standing in when they stall; each retrace's picture goes to the
// window through a triple buffer; the music plays through SDL audio; the
// console goes to standard output and error.
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/common/chapters.h"
#include "host/realtime/alarm.h"
#include "host/realtime/audio_ahead.h"
#include "host/realtime/options.h"
#include "platform/host.h"

class RealtimeMachine final : public Machine {
    using Clock = std::chrono::steady_clock;

public:
    explicit RealtimeMachine(const RealtimeOptions& o);
    ~RealtimeMachine() override;

    // Set up before the show starts (main thread): the key also comes from
    // the raw terminal; the SDL event that wakes the window (none: no window).
    void take_terminal_keys(bool on) { terminal_keys_ = on; }
    void set_wake_event(Uint32 type) { wake_event_ = type; }
    // The show's key is waiting from now on (the window's thread).
    void press_key() {
        key_.store(true);
        wake_show();
    }
    // The key's flag, for a signal handler to set (a lock-free store).
    std::atomic<bool>* key_flag() { return &key_; }
    // The show's thread: the show has ended; wakes the window.
    void show_finished();
    // The window's thread: whether the show has ended.
    bool show_done() const { return show_done_.load(); }

    // ---- pause, step and chapters ----
    // A jump ends the running show (the show's thread leaves it with Restart)
    // and replays it on the ideal clock from its start: to the start itself,
    // to the beginning of the chapter before (or of this one, when it began
    // more than a second ago), or to the beginning of the next one.
    using Jump = Chapters::Jump;
    struct Restart {};
    // The window's thread.
    void jump(Jump j);
    void set_paused(bool on);
    bool paused() const { return paused_.load(); }
    // One retrace while paused.
    void step();
    // A jump or a step not carried out yet.
    bool busy() const;
    // The show's thread: after Restart, set up the replay and run the show again.
    void begin_run();
    // Records the chapters as the show passes them; the host installs it.
    ShowObserver* chapter_observer() { return &chapter_observer_; }
    // Retraces fired so far.
    uint32_t retraces() const { return ticks_.load(); }

    bool key_waiting() override;
    uint32_t timer_ticks() override {
        check_restart();
        if (virtual_clock()) return ticks_.load();
        asked_.store(true);
        fire_due();
        return ticks_.load();
    }
    void idle_until_tick(uint32_t ticket) override;
    void timer_start() override;
    void timer_stop() override {
        timer_running_ = false;
        stop_timer();
    }
    int refresh_rate() override { return opt_.refresh; }

    bool audio_open(int rate) override;
    void audio_close() override;
    void audio_lock() override {
        if (audio_dev_) SDL_LockAudioDevice(audio_dev_);
    }
    void audio_unlock() override {
        if (audio_dev_) SDL_UnlockAudioDevice(audio_dev_);
    }

    // Not written again while the show replays.
    void console_write(const char* b, size_t n) override {
        if (!replaying_.load()) write_to(stdout, utf8_out_, b, n);
    }
    void error_write(const char* b, size_t n) override {
        if (!replaying_.load()) write_to(stderr, utf8_err_, b, n);
    }

    // What the window gets of the retraces since it last asked (main thread).
    struct Taken {
        bool any = false;                           // a retrace happened
        const DisplaySnapshot* picture = nullptr;   // its picture, when it is a new one
        DisplayChange change;   // where that picture differs from the one taken before it
    };
    Taken take_retraces();
    // The picture of the latest retrace taken.
    const DisplaySnapshot* last_frame() const { return frames_[size_t(front_)].get(); }
    // Wake the window at every retrace, not only at new pictures.
    void wake_every_retrace(bool on) { wake_every_retrace_ = on; }

    // Emulated retraces: the picture of each is handed to the window, then
    // the music system's timer interrupt runs.
    void fire_retraces(int count, bool timer_off_too = false);
    // Vsync pacing: a presentation returned at the monitor's vsync.
    void vsync_returned();
    void set_locked(bool on);
    bool locked() const { return locked_.load(); }
    uint32_t shown_retrace() const { return shown_retrace_; }
    // Retraces so far that came before the show had asked for the time since
    // the one before: two retraces in one of its frames, so the show fell
    // behind (its frames then differ from an ideal machine's).
    uint32_t late_retraces() const { return late_.load(); }

private:
    struct ChapterObserver final : ShowObserver {
        RealtimeMachine* m;
        explicit ChapterObserver(RealtimeMachine* machine) : m(machine) {}
        void on_phase(const ShowPhase& p) override { m->phase_reached(p); }
    };
    void phase_reached(const ShowPhase& p);
    void check_restart() {
        if (restart_.load()) throw Restart{};
    }
    // The show's thread: whether the ideal clock runs the show now (a replay
    // or a pause), switching clocks where that changed.
    bool virtual_clock();
    void virtual_fire();
    void replay_audio(int64_t n);
    void finish_replay();
    void resume_real_clock();
    void wake_show();
    static void write_to(std::FILE* f, bool utf8, const char* b, size_t n);
    void timer_loop();
    bool real_clock() const { return !replaying_.load() && !paused_.load(); }
    void stop_timer();
    // Timer pacing: fires the retraces due by now (none when locked to vsync).
    void fire_due();
    Clock::time_point due();
    double seconds_since_fire();

    RealtimeOptions opt_;
    std::atomic<bool> key_{false};   // the show's key is waiting
    bool terminal_keys_ = false;
    std::atomic<bool> show_done_{false};
    Uint32 wake_event_ = 0;
    bool utf8_out_ = false, utf8_err_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point next_key_test_ = Clock::now();
    std::atomic<uint32_t> ticks_{0};
    std::atomic<bool> asked_{true};   // the show asked for the time since the last retrace
    std::atomic<uint32_t> late_{0};
    std::atomic<bool> timer_on_{false};
    std::thread timer_;
    // Timer pacing: when the next retrace is due. The show's thread fires it
    // when it waits for it (or asks for the time) past that moment; the
    // retrace thread fires only the retraces the show is too busy to: it
    // sleeps until BACKSTOP past the due time, which each retrace the show
    // fires puts off, so that it wakes only when the show was busy that long.
    static constexpr std::chrono::milliseconds BACKSTOP{50};
    std::mutex due_lock_;
    Clock::time_point due_;
    Clock::duration period_{};
    Alarm backstop_;   // the retrace thread's sleep; a stop ends it
    SDL_AudioDeviceID audio_dev_ = 0;
    AudioAhead audio_ahead_;   // the device's callback mixes through it
    // Triple buffer of retrace pictures: the window holds front_, the thread
    // that fires a retrace writes back_, middle_ is the latest retrace handed
    // on: its number (bits 32-63), FRESH while the window has not taken it,
    // PICTURE while its picture (in buffer INDEX) is a new one the window has
    // not taken. latest_ is the newest picture: in the middle or at the
    // front, never the back.
    static constexpr uint64_t INDEX = 3, FRESH = 4, PICTURE = 8;
    std::unique_ptr<DisplaySnapshot> frames_[3];
    // Where each buffer's picture may differ from the newest one (so that a
    // new picture is copied into the back only where it must be), and where
    // it differs from the picture the window had taken before it was handed
    // on (so that the window draws only that). The thread that fires a
    // retrace writes both; the window reads the latter of a picture it took.
    DisplayChange behind_[3];
    DisplayChange unseen_[3];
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

    // Pause, step and jumps.
    ChapterObserver chapter_observer_{this};
    mutable std::mutex chapter_lock_;
    Chapters chapters_;
    Jump jump_ = Jump::start;
    int64_t jump_from_ = -1;   // the replay goes to the first chapter whose key is past this
    std::atomic<bool> restart_{false}, paused_{false}, replaying_{false};
    std::atomic<int64_t> replay_to_{-1};    // the retrace the replay shows (-1: not known yet)
    std::atomic<uint32_t> steps_{0};        // steps asked for
    std::atomic<uint32_t> steps_seen_{0};   // steps carried out (or let go at a resume)
    std::mutex pause_lock_;
    std::condition_variable pause_cv_;
    // The show's thread's ideal clock: time in 1/(1000*refresh) s, retrace n
    // due at n*1000; the music mixed per retrace up to n*48000/refresh.
    bool in_virtual_ = false;
    bool timer_running_ = false;
    int64_t vtime_ = 0;
    int64_t samples_done_ = 0;
    std::vector<int16_t> replay_samples_;
    std::FILE* audio_capture_ = nullptr;   // VZDEMO_AUDIO_CAPTURE: what the device gets
    std::string audio_capture_path_;
};
