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
const Greeting greetings[7] = {
    {"greets.gif", 400},   {"tarvel~1.gif", 400}, {"poubhd.gif", 400},   {"bosdru.gif", 400},
    {"amigagux.gif", 400}, {"volem.gif", 400},    {"ressembl.gif", 500},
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
