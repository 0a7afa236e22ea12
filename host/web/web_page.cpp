// SPDX-License-Identifier: MIT
// The page's side of the web machine: settings from main()'s arguments, the
// canvas, the text panel, the browser's turn, and the program's entry.
#include <emscripten.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "check/check.h"
#include "host/common/console.h"
#include "host/common/png_write.h"
#include "host/web/web_host.h"
#include "platform/host.h"

namespace {
// Filled again by each web_draw call and handed to the page by address, so its contents hold only
// until the next draw.
uint8_t canvas_palette[256 * 4];

// Accepts a decimal number only when it takes up the whole string and lies in lo..hi; anything
// else gives the fallback. With 1..1000 and fallback 60, "75" gives 75, while "75x", "0" and ""
// give 60.
int64_t number(const char* s, int64_t lo, int64_t hi, int64_t fallback) {
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || *end != '\0' || v < lo || v > hi) return fallback;
    return v;
}
}   // namespace

// clang-format off
EM_JS(void, js_draw, (const uint8_t* indices, const uint8_t* palette), {
    Module.vzPage.draw(indices, palette);
});
EM_JS(void, js_console, (const char* utf8, size_t n, int error), {
    Module.vzPage.consoleText(UTF8ToString(utf8, n), error != 0);
});
EM_JS(void, js_ended, (int status), { Module.vzPage.ended(status); });
EM_JS(void, js_missing, (const char* text), { Module.vzPage.checked(UTF8ToString(text)); });
// A message to ourselves comes back sooner than a zero timeout (no clamping).
EM_ASYNC_JS(void, js_yield, (), {
    await new Promise(resolve => {
        const c = new MessageChannel();
        c.port1.onmessage = () => resolve();
        c.port2.postMessage(0);
    });
});
// clang-format on

WebOptions web_options(int argc, char** argv) {
    WebOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        // Points into argv, just past the '='. An argument without one gets an empty value, which
        // number() turns into the fallback.
        const char* value = eq == std::string::npos ? "" : argv[i] + eq + 1;
        if (name == "--ideal")
            o.ideal = true;
        else if (name == "--refresh")
            o.refresh = int(number(value, 1, 1000, 60));
        else if (name == "--key")
            o.key_at_retrace = number(value, 1, INT64_MAX, 0);
        else if (name == "--stop")
            o.stop_after = number(value, 1, INT64_MAX, 0);
        else if (name == "--audio")
            o.audio_seconds = double(number(value, 1, 3600, 0));
        else if (name == "--dir")
            o.dir = value;
        else if (name == "--frames") {
            const std::string list = value;
            size_t p = 0;
            // The last item ends at the list's end, which puts p one past the size and stops the
            // loop. "5,9" has size 3: p goes 0, 2, 4 and gives 5 and 9. Empty or malformed items
            // come back as 0 and are dropped.
            while (p <= list.size()) {
                const size_t q = std::min(list.find(',', p), list.size());
                const int64_t n = number(list.substr(p, q - p).c_str(), 1, INT64_MAX, 0);
                if (n > 0) o.frames.push_back(n);
                p = q + 1;
            }
        }
    }
    return o;
}

void web_palette(const DisplaySnapshot& s, uint8_t* rgba) {
    for (int c = 0; c < 256; ++c) {
        const bool shown = s.mode == 0x101;
        rgba[c * 4] = shown ? widen6(s.dac[c * 3]) : 0;
        rgba[c * 4 + 1] = shown ? widen6(s.dac[c * 3 + 1]) : 0;
        rgba[c * 4 + 2] = shown ? widen6(s.dac[c * 3 + 2]) : 0;
        // Alpha stays full even when the colours are blanked, so the picture is opaque black
        // rather than transparent.
        rgba[c * 4 + 3] = 255;
    }
}

void web_draw(const DisplaySnapshot& s) {
    // The colours are worked out anew for every picture, since they can change while the indices
    // stay the same.
    web_palette(s, canvas_palette);
    js_draw(s.vram, canvas_palette);
}

void web_console(const char* bytes, size_t n, bool error) {
    const std::string text = cp437_to_utf8(bytes, n);
    // The length passed is the converted text's, not n: a character outside ASCII takes more than
    // one byte in UTF-8.
    js_console(text.data(), text.size(), error ? 1 : 0);
}

// The calling code is suspended here until the message arrives, so the page's handlers can run,
// and call exported functions, before this returns.
void web_yield() { js_yield(); }

// What the directory lacks or holds in a form the show cannot read, one
// "name: detail" line each, for the page to show before the show starts.
extern "C" EMSCRIPTEN_KEEPALIVE void web_check(const char* dir) {
    std::string text;
    for (const CheckRow& r : check_directory(dir)) {
        if (!r.ok) text += r.name + ": " + r.detail + "\n";
    }
    // Called even when every row is ok: the empty text tells the page that nothing is missing.
    js_missing(text.c_str());
}

int main(int argc, char** argv) {
    const WebOptions o = web_options(argc, argv);
    // Entered before either clock starts, so relative paths opened during the run resolve inside
    // the data directory. On failure the page gets the message and status 2, and no show runs.
    if (::chdir(o.dir.c_str()) != 0) {
        const std::string msg = "vzdemo: no data directory " + o.dir + "\n";
        web_console(msg.data(), msg.size(), true);
        js_ended(2);
        return 2;
    }
    const int status = o.ideal ? run_web_ideal(o) : run_web_realtime(o);
    js_ended(status);
    return status;
}
