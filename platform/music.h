// SPDX-License-Identifier: MIT
// The music system: XM playback (through libopenmpt) and the retrace timer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct MusicModule;

enum MusicStatus : int32_t {
    MUSIC_OK = 0,
    MUSIC_ERR_OPEN = 1,
    MUSIC_ERR_READ = 2,
    MUSIC_ERR_FORMAT = 3,
    MUSIC_ERR_MEMORY = 4,
    MUSIC_ERR_HANDLE = 5,
    MUSIC_ERR_NOT_INIT = 6,
    MUSIC_ERR_TIMER = 7,
    MUSIC_ERR_PLAYING = 8,
    MUSIC_ERR_TOO_LARGE = 9,
    MUSIC_ERR_TRUNCATED = 10,
};

// The largest module file the music system loads (32 MB; XM modules of the
// period are well below 1 MB).
constexpr size_t MUSIC_MODULE_LIMIT = size_t(32) << 20;

void music_set_defaults();
void music_init();
int32_t music_load_module(const char* file, int32_t samples_to_output, void (*sample_callback)(),
                          MusicModule** handle);
int32_t music_measure_retrace(uint32_t* retrace_sync);
int32_t music_sync_timer(uint32_t retrace_sync, void (*before_retrace)(), void (*at_retrace)(),
                         void (*in_retrace)());
void music_play_module(MusicModule* module, int32_t effect_channels);
void music_stop_module(MusicModule* module);
int32_t music_free_module(MusicModule* module);
void music_close();
[[noreturn]] void music_error(int32_t status);
const char* music_error_text(int32_t status);
