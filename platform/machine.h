// The machine the show runs on: implemented by each host (real-time, ideal).
// The DOS, display and music stand-ins call into it for everything that
// depends on time, input or output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class Machine {
public:
    virtual ~Machine() = default;

    // DOS keyboard test: is a key waiting? Never consumes it.
    virtual bool key_waiting() = 0;
    // Timer interrupts (retraces) seen so far.
    virtual uint32_t timer_ticks() = 0;
    // Sleep until the timer has fired once more than `ticket` says (returns at
    // once if it already has).
    virtual void idle_until_tick(uint32_t ticket) = 0;

    // The music system's timer: from timer_start on, the host runs
    // music_timer_interrupt() once per emulated retrace.
    virtual void timer_start() = 0;
    virtual void timer_stop() = 0;
    // Emulated display refresh rate in Hz.
    virtual int refresh_rate() = 0;

    // Sound output. audio_open returns false when no device is there.
    virtual bool audio_open(int sample_rate) = 0;
    virtual void audio_close() = 0;
    virtual void audio_lock() = 0;
    virtual void audio_unlock() = 0;

    // Console output of the show (CP437 bytes) and its error stream.
    virtual void console_write(const char* bytes, size_t n) = 0;
    virtual void error_write(const char* bytes, size_t n) = 0;

    // Events for the trace.
    virtual void on_mode_set(int mode) { (void)mode; }
    virtual void on_music_event(const std::string& what, const std::string& file, int ok) {
        (void)what; (void)file; (void)ok;
    }
};

// The machine the show is running on; set by the host before the show starts.
extern Machine* machine;

// Thrown by the music system's error routine (and by hosts that end a run
// early) to leave the show; caught at the show thread's entry.
struct ShowExit {
    int status;
};
