// SPDX-License-Identifier: MIT
// Finale: the seven greetings pictures.
#include <cstring>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "platform/dos.h"

namespace {
struct Greeting {
    const char* file;
    int32_t hold;
};
const Greeting greetings[GREETINGS] = {
    {"greets.gif", GREETING_HOLD},        {"tarvel~1.gif", GREETING_HOLD},
    {"poubhd.gif", GREETING_HOLD},        {"bosdru.gif", GREETING_HOLD},
    {"amigagux.gif", GREETING_HOLD},      {"volem.gif", GREETING_HOLD},
    {"ressembl.gif", LAST_GREETING_HOLD},
};
}   // namespace

void finale_pass() {
    for (const Greeting& g : greetings) {
        // The size words are set for every picture rather than once per pass:
        // the decoder never reads them, so the pictures are the same.
        load_background(g.file);
        copy_background();
        upload_palette();
        present_frame();
        int32_t counter = 0;
        do {
            wait_frame();
            if (dos_kbhit()) break;
            ++counter;
        } while (counter < g.hold);
    }
}
