// SPDX-License-Identifier: MIT
// The music system: XM modules played through libopenmpt, and the timer
// that runs the show's retrace routine once per display frame.
#include "platform/music.h"

#include <libopenmpt/libopenmpt.hpp>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "platform/dos.h"
#include "platform/service.h"
#include "platform/xm_layout.h"

struct MusicModule {
    std::string file;
    std::unique_ptr<openmpt::module> player;
};

namespace {
bool initialised = false;
bool audio_ok = false;
bool said_silent = false;
MusicModule* playing = nullptr;     // guarded by the audio lock
std::atomic<uint32_t> changes{0};   // moved under the audio lock with `playing`
std::vector<MusicModule*> loaded;   // every module not yet freed
std::atomic<void (*)()> before_retrace_routine{nullptr};
bool timer_running = false;

// Every service reaches the machine through service_machine and checks it:
// without one the system is not initialised, plays nothing and tells
// nobody.
struct AudioGuard {
    Machine* host = service_machine();
    AudioGuard() {
        if (host) host->audio_lock();
    }
    ~AudioGuard() {
        if (host) host->audio_unlock();
    }
    AudioGuard(const AudioGuard&) = delete;
    AudioGuard& operator=(const AudioGuard&) = delete;
};

void forget(MusicModule* m) {
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
        if (*it == m) {
            loaded.erase(it);
            return;
        }
}
}   // namespace

const char* music_error_text(int32_t status) {
    switch (status) {
    case MUSIC_OK: return "OK";
    case MUSIC_ERR_OPEN: return "Unable to open module file";
    case MUSIC_ERR_READ: return "Unable to read module file";
    case MUSIC_ERR_FORMAT: return "Invalid or unsupported module";
    case MUSIC_ERR_MEMORY: return "Not enough memory";
    case MUSIC_ERR_HANDLE: return "Invalid module handle";
    case MUSIC_ERR_NOT_INIT: return "Music system not initialised";
    case MUSIC_ERR_TIMER: return "Timer synchronisation failed";
    case MUSIC_ERR_PLAYING: return "Module is playing";
    case MUSIC_ERR_TOO_LARGE: return "Module file larger than the 32 MB limit";
    case MUSIC_ERR_TRUNCATED: return "Module file is truncated";
    default: return "Unknown error";
    }
}

void music_set_defaults() {
    // The defaults are the system's own: 48 kHz, 16-bit stereo.
}

void music_init() {
    Machine* host = service_machine();
    if (initialised || !host) return;
    initialised = true;
    audio_ok = host->audio_open(MUSIC_SAMPLE_RATE);
    if (!audio_ok && !said_silent) {
        said_silent = true;
        const char msg[] = "vzdemo: no sound device, the music plays silently\n";
        host->error_write(msg, sizeof msg - 1);
    }
}

namespace {
// Reads and parses a module file into a player; the status says why not.
int32_t open_player(const char* file, std::unique_ptr<openmpt::module>& player) {
    std::vector<uint8_t> bytes;
    bool cut = false;
    if (!dos_read_file(file, bytes, MUSIC_MODULE_LIMIT, &cut)) return MUSIC_ERR_OPEN;
    if (cut) return MUSIC_ERR_TOO_LARGE;
    if (bytes.empty()) return MUSIC_ERR_FORMAT;
    // The player would make do with what is there (silence where the samples
    // were); a module without its stated content is not loaded.
    if (xm_missing_bytes(bytes.data(), bytes.size()) > 0) return MUSIC_ERR_TRUNCATED;
    try {
        std::ostringstream log;   // libopenmpt's own messages stay out of the console
        player = std::make_unique<openmpt::module>(bytes, log);
        player->set_repeat_count(-1);   // loop at the end until stopped
        // No dither: its noise is seeded at random, and every run must mix
        // the same samples (the capture, the page and the player alike).
        player->ctl_set_integer("dither", 0);
    } catch (const openmpt::exception&) {
        return MUSIC_ERR_FORMAT;
    } catch (const std::bad_alloc&) {
        return MUSIC_ERR_MEMORY;
    }
    return MUSIC_OK;
}
}   // namespace

int32_t music_load_module(const char* file, int32_t samples_to_output, void (*sample_callback)(),
                          MusicModule** handle) {
    (void)samples_to_output;
    (void)sample_callback;
    Machine* host = service_machine();
    if (!initialised || !host) return MUSIC_ERR_NOT_INIT;
    std::unique_ptr<openmpt::module> player;
    const int32_t status = open_player(file, player);
    host->on_music_event("load", file, status == MUSIC_OK);
    if (status != MUSIC_OK) return status;
    auto* m = new (std::nothrow) MusicModule{file, std::move(player)};
    if (!m) return MUSIC_ERR_MEMORY;
    try {
        loaded.push_back(m);
    } catch (const std::bad_alloc&) {
        delete m;
        return MUSIC_ERR_MEMORY;
    }
    *handle = m;
    return MUSIC_OK;
}

int32_t music_measure_retrace(uint32_t* retrace_sync) {
    Machine* host = service_machine();
    if (!initialised || !host) return MUSIC_ERR_NOT_INIT;
    const int rate = host->refresh_rate();
    if (rate <= 0) return MUSIC_ERR_TIMER;
    *retrace_sync = uint32_t(1000000 / rate);   // microseconds per display frame
    return MUSIC_OK;
}

int32_t music_sync_timer(uint32_t retrace_sync, void (*before_retrace)(), void (*at_retrace)(),
                         void (*in_retrace)()) {
    (void)at_retrace;
    (void)in_retrace;
    Machine* host = service_machine();
    if (!initialised || !host) return MUSIC_ERR_NOT_INIT;
    if (retrace_sync == 0) return MUSIC_ERR_TIMER;
    before_retrace_routine.store(before_retrace);
    if (!timer_running) {
        timer_running = true;
        host->timer_start();
    }
    return MUSIC_OK;
}

void music_play_module(MusicModule* module, int32_t effect_channels) {
    (void)effect_channels;
    Machine* host = service_machine();
    if (!initialised || !host) music_error(MUSIC_ERR_NOT_INIT);
    if (!module) music_error(MUSIC_ERR_HANDLE);
    // A module stopped before gave back its player: read it again. Not
    // playing, it is touched by this thread alone.
    if (!module->player && open_player(module->file.c_str(), module->player) != MUSIC_OK) {
        host->on_music_event("play", module->file, 0);   // it stays silent
        return;
    }
    {
        AudioGuard g;
        module->player->set_position_seconds(0.0);
        playing = module;
        changes.fetch_add(1);
    }
    host->on_music_event("play", module->file, 1);
}

void music_stop_module(MusicModule* module) {
    Machine* host = service_machine();
    if (!initialised || !host) music_error(MUSIC_ERR_NOT_INIT);
    if (!module) music_error(MUSIC_ERR_HANDLE);
    {
        AudioGuard g;
        if (playing == module) playing = nullptr;
        changes.fetch_add(1);
    }
    // A stopped module gives back what its player holds (the mixer's state
    // and the samples, some 2 MB): the finale's module would otherwise be
    // loaded beside the main part's, which is freed only at the end.
    module->player.reset();
    host->on_music_event("stop", module->file, 1);
}

int32_t music_free_module(MusicModule* module) {
    Machine* host = service_machine();
    bool known = false;
    for (MusicModule* m : loaded) known = known || m == module;
    if (!host) return MUSIC_ERR_NOT_INIT;
    if (!initialised || !module || !known) {
        host->on_music_event("free", module && known ? module->file : std::string("?"), 0);
        return MUSIC_ERR_HANDLE;
    }
    {
        AudioGuard g;
        if (playing == module) playing = nullptr;
        changes.fetch_add(1);
    }
    const std::string file = module->file;
    forget(module);
    delete module;
    host->on_music_event("free", file, 1);
    return MUSIC_OK;
}

void music_close() {
    Machine* host = service_machine();
    if (!initialised) return;
    if (timer_running) {
        if (host) host->timer_stop();
        timer_running = false;
    }
    before_retrace_routine.store(nullptr);
    {
        AudioGuard g;
        playing = nullptr;
        changes.fetch_add(1);
    }
    if (audio_ok && host) host->audio_close();
    audio_ok = false;
    for (MusicModule* m : loaded) delete m;   // modules never freed by the program
    loaded.clear();
    initialised = false;
}

void music_reset() {
    // No host is called: the machine of a run that was not closed may be gone.
    // Nobody mixes now (a host opens its device in music_init), so the
    // modules go without the audio lock.
    before_retrace_routine.store(nullptr);
    playing = nullptr;
    changes.fetch_add(1);   // what a host mixed before is of no use
    for (MusicModule* m : loaded) delete m;
    loaded.clear();
    initialised = false;
    audio_ok = false;
    said_silent = false;
    timer_running = false;
}

void music_error(int32_t status) {
    music_close();
    std::string line = "MIDAS Error: ";
    line += music_error_text(status);
    line += "\n";
    if (Machine* host = service_machine()) host->error_write(line.data(), line.size());
    throw ShowExit{255};
}

void music_timer_interrupt() {
    if (void (*routine)() = before_retrace_routine.load()) routine();
}

void music_render(int16_t* out, size_t frames) {
    size_t done = 0;
    if (playing) {
        while (done < frames) {
            const size_t got = playing->player->read_interleaved_stereo(
                MUSIC_SAMPLE_RATE, frames - done, out + done * 2);
            if (got == 0) break;
            done += got;
        }
    }
    std::memset(out + done * 2, 0, (frames - done) * 2 * sizeof(int16_t));
}

uint32_t music_changes() { return changes.load(); }

std::string music_playing_name() {
    AudioGuard g;
    return playing ? playing->file : std::string();
}
