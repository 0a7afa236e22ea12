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
    {"greets.gif", 400}, {"tarvel~1.gif", 400}, {"poubhd.gif", 400}, {"bosdru.gif", 400},
    {"amigagux.gif", 400}, {"volem.gif", 400}, {"ressembl.gif", 500},
};
}  // namespace

void finale_pass() {
    gif_width = 640;
    gif_height = 480;
    for (const Greeting& g : greetings) {
        load_gif(g.file, background, BUFFER_BYTES, palette, &gif_width, &gif_height);
        std::memcpy(back_buffer, background, SCREEN_BYTES);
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
