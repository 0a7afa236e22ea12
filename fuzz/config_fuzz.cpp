// SPDX-License-Identifier: MIT
// Start-up on an arbitrary configuration file: the bytes become
// "Vz_defs._Vz", init_demo reads it and sets up buffers and sprite slots,
// close_demo releases them.
//
// Checked: no overrun of the token buffer or anything else (sanitizers), no
// leak across runs, a positive refresh rate (the clock divides by it), the
// token buffer stays a terminated string, and a file that is there prints
// nothing before the shut-down listing.
#include <cstdint>
#include <cstring>

#include "driver/demo.h"
#include "fuzz/fuzz_machine.h"
#include "gfx/gfx.h"

namespace {
QuietMachine quiet;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quiet.keep_output = false;
    install_machine(&quiet);
    enter_scratch_dir("config");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    put_file("Vz_defs._Vz", data, size);
    quiet.console_bytes = 0;
    init_demo();
    FUZZ_CHECK(vblank_rate > 0);
    FUZZ_CHECK(config_found == 0 || config_found == 1);
    FUZZ_CHECK(std::memchr(config_token, '\0', sizeof config_token) != nullptr);
    FUZZ_CHECK(quiet.console_bytes == 0);
    FUZZ_CHECK(ON == 1 && OFF == 255);
    for (int i = 0; i < SPRITE_SLOTS; ++i) FUZZ_CHECK(sprite_table[i] != nullptr);
    // The clock at the configured rate, as the main loop computes it.
    frame_count.store(12345);
    (void)demo_time();
    frame_count.store(0);
    close_demo();
    // The next run starts from a clean slate, as a fresh program would.
    program_reset();
    return 0;
}
