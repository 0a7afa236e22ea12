// SPDX-License-Identifier: MIT
// Program run: music start-up, the three show loops, shut-down.
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "platform/dos.h"
#include "platform/observe.h"
#include "shots/shots.h"

// Runs the show from music start-up through intro, main part and finale to shut-down. The timer's
// retrace_callback advances frame_count, from which demo_time ends the intro and tells run_shot
// where the main part stands. The finale counts passes instead. A waiting key breaks off each of
// the three loops.
MusicModule* main_module;
MusicModule* finale_module;
int32_t music_status;
uint32_t retrace_sync;

const ShowLength SHOW_LENGTH = {TICKS_PER_SECOND, INTRO_TICKS,   MAIN_PART_TICKS,
                                LAST_POSITION,    FINALE_PASSES, FINALE_PASS_FRAMES,
                                GREETINGS};

// At a rate of 60, 600 frames give 30000 / 60 = 500 ticks, the intro's length. The rate is 0 until
// init_demo sets it, so no call may come earlier.
int32_t demo_time() { return int32_t(uint32_t(frame_count.load()) * 50u) / vblank_rate; }

int show_main() {
    music_set_defaults();
    music_init();

    music_status = music_load_module("Ruziv1.xm", 1, nullptr, &main_module);
    if (music_status != 0) {
        close_demo();
        dos_printf("T'as chi\x82 dans la pate!\n");
        music_error(music_status);
    }

    music_status = music_measure_retrace(&retrace_sync);
    if (music_status != 0) music_error(music_status);

    // The callback may run from here on, before init_demo has finished.
    music_status = music_sync_timer(retrace_sync, retrace_callback, nullptr, nullptr);
    if (music_status != 0) music_error(music_status);

    init_demo();
    observe_refresh_rate(vblank_rate);
    observe_intro();

    for (;;) {
        if (dos_kbhit()) break;
        if (demo_time() >= INTRO_TICKS) break;
        intro_frame();
    }

    // Restarts the clock with the main module, so the main part begins at tick 0 instead of
    // carrying on from the intro's 500.
    frame_count.store(0);
    music_play_module(main_module, 0);
    demo_over = 0;
    observe_main_part();

    for (;;) {
        if (dos_kbhit()) break;
        if (demo_over != 0) break;
        run_shot(demo_time());
    }

    music_stop_module(main_module);

    music_status = music_load_module("conspir.xm", 1, nullptr, &finale_module);
    if (music_status != 0) {
        close_demo();
        dos_printf("Bouillie: le code a plat\x82 a cause de midas!\n");
        music_error(music_status);
    }
    music_play_module(finale_module, 0);

    int32_t pass = 1;
    do {
        observe_finale_pass(pass);
        finale_pass();
        if (dos_kbhit()) break;
        ++pass;
    } while (pass <= FINALE_PASSES);

    music_stop_module(finale_module);

    close_demo();

    music_status = music_free_module(main_module);
    if (music_status != 0) {
        close_demo();
        dos_printf("T'as chi\x82 dans la pate!\n");
        music_error(music_status);
    }

    // The intro's frames are missing from this figure, since the count was zeroed after it; the
    // division drops any part of a second.
    dos_printf("Temps calcul\x82 de l'execution: %i seconds..\n", frame_count.load() / vblank_rate);
    dos_printf(" si le temps est incorrect,editez le fichier config\n");
    dos_printf("\n");

    music_close();
    return 0;
}
