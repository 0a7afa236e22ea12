// SPDX-License-Identifier: MIT
// The music system's module load on arbitrary bytes: load the file, play a
// moment of it, stop and free it.
//
// Checked: no crash, no overrun, no leak (a module either loads and is freed,
// or the load fails with one of the music system's own status codes and
// leaves the handle untouched).
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_machine.h"
#include "platform/music.h"

namespace {
QuietMachine quiet;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quiet.keep_output = false;
    install_machine(&quiet);
    enter_scratch_dir("music");
    music_set_defaults();
    music_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    put_file("Ruziv1.xm", data, size);
    MusicModule* sentinel = reinterpret_cast<MusicModule*>(uintptr_t(0x10));
    MusicModule* m = sentinel;
    const int32_t status = music_load_module("Ruziv1.xm", 1, nullptr, &m);
    if (status != MUSIC_OK) {
        FUZZ_CHECK(status == MUSIC_ERR_FORMAT || status == MUSIC_ERR_TRUNCATED ||
                   status == MUSIC_ERR_MEMORY);
        FUZZ_CHECK(m == sentinel);
        return 0;
    }
    FUZZ_CHECK(m != nullptr && m != sentinel);
    music_play_module(m, 0);
    int16_t samples[2 * 256];
    music_render(samples, 256);
    music_stop_module(m);
    FUZZ_CHECK(music_free_module(m) == MUSIC_OK);
    // Freed once: a second free is refused, not a double release.
    FUZZ_CHECK(music_free_module(m) == MUSIC_ERR_HANDLE);
    return 0;
}
