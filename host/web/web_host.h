// SPDX-License-Identifier: MIT
// The web machine: the show in a browser page, compiled to WebAssembly. The
// page (page.js) hands its settings to main() as arguments and runs the
// picture, the keyboard and the sound; this side runs the show.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DisplaySnapshot;

struct WebOptions {
    int refresh = 60;              // emulated display rate (?refresh=R)
    bool ideal = false;            // the ideal machine's clock (?ideal)
    int64_t key_at_retrace = 0;    // ?key=N
    int64_t stop_after = 0;        // ?stop=N
    std::vector<int64_t> frames;   // ?frames=a,b,...: pause at these for a test to look
    double audio_seconds = 0;      // ?audio=S: keep S s of the mix from the first module played
    std::string dir = "/show";     // the directory the show reads
};

// Parses main()'s arguments (--name=value, as page.js writes them).
WebOptions web_options(int argc, char** argv);

// The two clocks; each returns the show's exit status.
int run_web_realtime(const WebOptions& options);
int run_web_ideal(const WebOptions& options);

// ---- shared with page.js ----------------------------------------------------------
// The picture's 256 colours as RGBA for the page (6-bit register values
// widened as v*255/63, rounded; all black outside the show's graphics mode):
// the page looks the display's palette indices up in them.
void web_palette(const DisplaySnapshot& s, uint8_t* rgba);
// Draws a picture on the page's canvas: its indices and colours.
void web_draw(const DisplaySnapshot& s);
// The show's console and error stream, shown in the page's text panel.
void web_console(const char* bytes, size_t n, bool error);
// Gives the browser its turn (events, drawing) and comes back as soon as it can.
void web_yield();
