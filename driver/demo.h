// SPDX-License-Identifier: MIT
// Demo driver: program run, configuration, demo clock, intro and finale.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/music.h"

extern MusicModule* main_module;
extern MusicModule* finale_module;
extern int32_t music_status;
extern uint32_t retrace_sync;

extern int32_t vblank_rate;
extern std::atomic<int32_t> frame_count;
extern std::atomic<uint32_t> frame_flag;
// Read by the retrace routine on the timer's thread while init_demo sets
// them: atomic bytes.
extern std::atomic<uint8_t> ON;
extern std::atomic<uint8_t> OFF;
extern char config_token[128];
extern int32_t config_found;

// The show's length: the intro runs until the demo clock reaches
// INTRO_TICKS; the finale shows its GREETINGS pictures FINALE_PASSES times,
// each held GREETING_HOLD frames (the last LAST_GREETING_HOLD).
constexpr int32_t TICKS_PER_SECOND = 50;
constexpr int32_t INTRO_TICKS = 500;
constexpr int32_t FINALE_PASSES = 24;
constexpr int32_t GREETING_HOLD = 400;
constexpr int32_t LAST_GREETING_HOLD = 500;
constexpr int32_t GREETINGS = 7;
constexpr int32_t FINALE_PASS_FRAMES = (GREETINGS - 1) * GREETING_HOLD + LAST_GREETING_HOLD;

// Demo time in ticks of 1/50 s: frame_count * 50 / vblank_rate in 32-bit
// arithmetic (the product wraps as it did on the 32-bit original).
int32_t demo_time();

// The show's entry (main on the original). Returns the exit status; the music
// system's error routine leaves it by throwing ShowExit.
int show_main();
// Every global above and those of the graphics engine and the timeline back
// to their state at program start (what they held before show_main first
// ran), with what they hold given back.
void show_reset();
void init_demo();
void retrace_callback();
void intro_frame();
void finale_pass();
