// SPDX-License-Identifier: MIT
// The host face of the platform layer: what the machines that run the show
// (the real-time player, the ideal machine, test and fuzz machines) see and
// provide. Show code (driver/, gfx/, shots/) never includes this header; it
// sees only the services in dos.h, vga.h, mouse.h, music.h and observe.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/schedule.h"
#include "platform/vga.h"

// ---- the machine ---------------------------------------------------------------------------

// What a host provides. The DOS, display and music stand-ins call into it for
// everything that depends on time, input or output. A host that does not care
// about an event or has no sound keeps the defaults.
class Machine {
public:
    virtual ~Machine() = default;

    // DOS keyboard test: is a key waiting? Never consumes it.
    virtual bool key_waiting() { return false; }
    // Timer interrupts (retraces) seen so far.
    virtual uint32_t timer_ticks() = 0;
    // Sleep until the timer has fired once more than `ticket` says (returns at
    // once if it already has).
    virtual void idle_until_tick(uint32_t ticket) = 0;

    // The music system's timer: from timer_start on, the host runs
    // music_timer_interrupt() once per emulated retrace.
    virtual void timer_start() {}
    virtual void timer_stop() {}
    // Emulated display refresh rate in Hz.
    virtual int refresh_rate() { return 60; }

    // Sound output. audio_open returns false when no device is there.
    virtual bool audio_open(int sample_rate) {
        (void)sample_rate;
        return false;
    }
    virtual void audio_close() {}
    virtual void audio_lock() {}
    virtual void audio_unlock() {}

    // Console output of the show (CP437 bytes) and its error stream.
    virtual void console_write(const char* bytes, size_t n) { (void)bytes, (void)n; }
    virtual void error_write(const char* bytes, size_t n) { (void)bytes, (void)n; }

    // Events for the trace.
    virtual void on_mode_set(int mode) { (void)mode; }
    virtual void on_music_event(const std::string& what, const std::string& file, int ok) {
        (void)what, (void)file, (void)ok;
    }
};

// The machine the show runs on; set by the host before the show starts
// (nullptr after it).
void install_machine(Machine* m);
// The machine installed now (for a test that wraps it in its own).
Machine* installed_machine();

// Thrown to leave the show: by the music system's error routine, by the DOS
// exit, and by hosts that end a run early from inside a service call.
struct ShowExit {
    int status;
};

// ---- the show ------------------------------------------------------------------------------

// The show's entry (main on the original), defined by the show itself
// (driver/): it returns the exit status and is left early by throwing
// ShowExit. A host starts it through run_show.
int show_main();

// Every global of the show and of the platform layer (display memory, colour
// registers and mode; the music system, its modules and its timer routine)
// back to its state at program start, with what they hold given back. The
// machine and the observer a host installed stay.
void program_reset();

// Starts the show from the beginning on the calling thread (program_reset,
// then show_main) and returns its exit status (a ShowExit's status when the
// show was left that way). Whatever way the show ends, its display write
// burst is closed, so that other threads can take snapshots again. A host
// runs the show as often as it likes, one run at a time.
int run_show();

// ---- observers -----------------------------------------------------------------------------

// Tests and tools follow the show through one observer (none by default).
// The show's length for a progress display is SHOW_LENGTH (schedule.h).
class ShowObserver {
public:
    virtual ~ShowObserver() = default;
    // At the end of every presentation of a frame.
    virtual void on_present() {}
    // When the dispatcher moves to timeline position `position`.
    virtual void on_shot_advance(int32_t position) { (void)position; }
    // When the show has read the refresh rate its clock counts at (the
    // configuration file's, or the default), before the intro.
    virtual void on_refresh_rate(int32_t rate) { (void)rate; }
    // When the show moves on: the intro begins; the main part begins (at
    // position 0) or moves to a position (after on_shot_advance); a pass of
    // the finale begins.
    virtual void on_phase(const ShowPhase& phase) { (void)phase; }
    // When the show asks for a file, by the name it asks for.
    virtual void on_file_open(const char* name) { (void)name; }
};
void set_show_observer(ShowObserver* o);

// ---- the display ---------------------------------------------------------------------------

struct DisplaySnapshot {
    uint8_t vram[640 * 480];
    uint8_t dac[DAC_BYTES];
    uint16_t mode;
};
int vga_current_mode();
// Copy what the display shows now (first 307,200 bytes and the registers).
// Waits for a presentation in progress on the show thread to finish.
void vga_snapshot(DisplaySnapshot& out);
// Like vga_snapshot, but copies only when the display differs from `last`;
// returns whether it copied. `last` must be what the display showed at the
// previous call (the picture it copied then, or the one it matched): a call
// with nothing written since returns false without comparing, and only the
// blocks written since are compared (it takes the marks vga_take_written_blocks
// hands on, so a host uses one of the two). The first call after
// vga_reset always compares.
bool vga_snapshot_if_changed(DisplaySnapshot& out, const DisplaySnapshot& last);
// Where a picture differs from the one before: display memory's 4 KB blocks
// (a bit each; a block with its bit clear is byte for byte the same) and the
// colour registers or the mode (any of them: all of the picture may differ).
constexpr size_t VGA_BLOCK_WORDS = VRAM_BYTES / VGA_BLOCK_BYTES / 64;
struct DisplayChange {
    uint64_t blocks[VGA_BLOCK_WORDS] = {};
    bool registers = false;

    static DisplayChange everything() {
        DisplayChange c;
        for (uint64_t& w : c.blocks) w = ~uint64_t(0);
        c.registers = true;
        return c;
    }
    bool block(size_t b) const { return (blocks[b / 64] >> (b % 64) & 1) != 0; }
    void add(const DisplayChange& o) {
        for (size_t i = 0; i < VGA_BLOCK_WORDS; ++i) blocks[i] |= o.blocks[i];
        registers = registers || o.registers;
    }
};
// vga_snapshot_if_changed for a host that keeps several pictures and writes
// each anew in turn: `out` is an older picture, which may differ from `last`
// only where `out_behind` says. When the display differs from `last`, it
// copies into `out` only the blocks where the two may differ, says in
// `changed` where the display differs from `last`, and returns true; else it
// leaves both as they are.
bool vga_snapshot_changes(DisplaySnapshot& out, const DisplaySnapshot& last,
                          const DisplayChange& out_behind, DisplayChange& changed);
// Reset display memory, colour registers and mode to power-on state.
void vga_reset();
// True (and cleared) when display memory or colour registers were written
// since the last call. It reads the same write flag as
// vga_snapshot_if_changed: a host uses one of the two.
bool vga_take_dirty();
// Display memory in 4 KB blocks: a bit for each, set when a write may have
// changed the block (always when it did) since the last call, which hands
// them on and clears them. For the single-threaded host; a host that does
// not call it leaves them to gather.
void vga_take_written_blocks(uint64_t out[VGA_BLOCK_WORDS]);
// Ends the calling thread's display write burst (a test or benchmark that
// writes the display itself, outside any service call).
void vga_end_burst();
// Direct access for tests and the single-threaded host.
const uint8_t* vga_vram();
const uint8_t* vga_dac();

// ---- the music system ----------------------------------------------------------------------

// The timer interrupt: runs the routine given to music_sync_timer.
void music_timer_interrupt();
constexpr int MUSIC_SAMPLE_RATE = 48000;
// Mix `frames` stereo frames of 16-bit samples at MUSIC_SAMPLE_RATE (silence
// when nothing plays). Called from the audio device or the capture.
void music_render(int16_t* out, size_t frames);
// Counts the changes of what music_render mixes (a module played, stopped or
// freed, the system closed). A host that mixes ahead of its device throws away
// what it mixed before the count moved. Read it under the audio lock.
uint32_t music_changes();
// Name of the module playing now (empty: none).
std::string music_playing_name();
