// SPDX-License-Identifier: MIT
// The page on the ideal machine's clock: the ideal host runs the show (the
// same time model, trace and mix as vzdemo-render), and the page takes each
// retrace's picture and sound as it goes, giving the browser its turn often
// enough to stay responsive.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/ideal/ideal_host.h"
#include "host/web/web_host.h"
#include "platform/host.h"
#include "platform/music.h"

namespace {
constexpr const char* TRACE_PATH = "/tmp/vzdemo.trace";

std::vector<int16_t> kept_audio;   // the mix from the first module played on
size_t audio_wanted = 0;           // frames to keep
bool audio_started = false;
}   // namespace

// clang-format off
EM_JS(void, js_retrace, (double n), { Module.vzPage.retrace(n); });
// Pauses the run at a retrace a test asked for, until it says to go on.
EM_ASYNC_JS(void, js_frame_reached, (double n), { await Module.vzPage.frameReached(n); });
EM_JS(void, js_ideal_done, (const char* trace, const int16_t* audio, size_t frames), {
    Module.vzPage.idealDone(UTF8ToString(trace), HEAP16.slice(audio >> 1, (audio >> 1) + frames * 2));
});
// clang-format on

int run_web_ideal(const WebOptions& w) {
    IdealOptions o;
    o.refresh = w.refresh;
    o.trace_path = TRACE_PATH;
    o.max_retraces = w.stop_after;
    o.key_at_retrace = w.key_at_retrace;
    std::string console, errors;
    o.console = &console;
    o.errors = &errors;
    double last_turn = emscripten_get_now();
    int64_t last_retrace = 0;
    o.on_retrace = [&](int64_t n, const DisplaySnapshot& shown) {
        last_retrace = n;
        const bool asked = std::find(w.frames.begin(), w.frames.end(), n) != w.frames.end();
        const double now = emscripten_get_now();
        if (asked || n == 1 || n == w.stop_after || now - last_turn >= 25) {
            web_draw(shown);
            js_retrace(double(n));
            if (asked)
                js_frame_reached(double(n));
            else
                web_yield();
            last_turn = emscripten_get_now();
        }
    };
    if (w.audio_seconds > 0) {
        audio_wanted = size_t(w.audio_seconds * MUSIC_SAMPLE_RATE);
        kept_audio.reserve(audio_wanted * 2);
        o.on_audio = [](const int16_t* samples, size_t frames) {
            // The first retrace's samples with a module playing start its part.
            if (!audio_started && music_playing_name().empty()) return;
            audio_started = true;
            const size_t take = std::min(frames, audio_wanted - kept_audio.size() / 2);
            kept_audio.insert(kept_audio.end(), samples, samples + take * 2);
        };
    }
    const int status = run_ideal(o);
    js_retrace(double(last_retrace));
    web_console(console.data(), console.size(), false);
    web_console(errors.data(), errors.size(), true);
    std::string trace;
    if (std::FILE* f = std::fopen(TRACE_PATH, "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) trace.append(buf, n);
        std::fclose(f);
    }
    js_ideal_done(trace.c_str(), kept_audio.data(), kept_audio.size() / 2);
    return status;
}
