// SPDX-License-Identifier: MIT
// Start-up, the configuration file and the demo clock.
#include <cstdlib>
#include <cstring>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "platform/dos.h"
#include "platform/mouse.h"
#include "platform/vga.h"

int32_t vblank_rate;
std::atomic<int32_t> frame_count;
std::atomic<uint32_t> frame_flag;
std::atomic<uint8_t> ON;
std::atomic<uint8_t> OFF;
char config_token[128];
int32_t config_found;

namespace {

// A decimal number as "%d" reads it (blanks, an optional sign, digits); a
// number beyond the 32-bit range is held at its end instead of being
// undefined. No digits: the value is left alone.
void read_number(FILE* f, int32_t& value) {
    std::fscanf(f, " ");
    int c = std::fgetc(f);
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = std::fgetc(f);
    }
    int64_t v = 0;
    bool digits = false;
    while (c >= '0' && c <= '9') {
        digits = true;
        if (v <= int64_t(INT32_MAX) + 1) v = v * 10 + (c - '0');
        c = std::fgetc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    if (!digits) return;
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    value = int32_t(v);
}

void read_config(FILE* f) {
    config_found = 0;
    for (;;) {
        if (std::fgetc(f) == EOF) break;
        if (config_found != 0) break;
        // One blank-delimited token; an over-long one is cut to the buffer
        // and the rest of it skipped, so it stays one token.
        if (std::fscanf(f, "%127s", config_token) != 1) break;
        std::fscanf(f, "%*[^ \t\n\v\f\r]");
        if (std::strcmp(config_token, "Vblank_rate:") == 0) {
            read_number(f, vblank_rate);
            config_found = 1;
        }
    }
}

}   // namespace

void init_demo() {
    vblank_rate = 60;
    FILE* f = dos_fopen("Vz_defs._Vz", "r");
    if (f) {
        read_config(f);
        std::fclose(f);
        // The clock divides by the rate: a rate that is not positive falls
        // back to the default.
        if (vblank_rate <= 0) vblank_rate = 60;
        vesa_set_mode(0x101);
        mouse_reset();
    } else {
        dos_printf("Error: config file 'Vz_defs._Vz' not find! \n");
        dos_printf("\n");
        dos_printf("\n");
        dos_printf("ce fichier texte contient une ligne \n");
        dos_printf(" 'Vblank_rate: ' suivie de votre frequence  \n");
        dos_printf(" d'affichage necessaire,pour la synchronisation! \n");
        dos_printf("\n");
        dos_printf("\n");
        dos_printf(
            "Si ce fichier n'existe pas,cr\x82"
            "ez le!\n");
        dos_printf("\n");
        dos_printf("\n");
        dos_printf(" Processus en attente d'une tappiotte!\n");
    }

    back_buffer = static_cast<uint8_t*>(std::malloc(BUFFER_BYTES));
    background = static_cast<uint8_t*>(std::malloc(BUFFER_BYTES));
    gif_scratch = static_cast<uint8_t*>(std::malloc(BUFFER_BYTES));
    palette = static_cast<uint8_t*>(std::malloc(768));
    if (!back_buffer || !background || !gif_scratch || !palette) {
        dos_printf("Pas assez de m\x82moire!\n");
        dos_exit(1);
    }
    // Fresh buffers hold zeros here (what a freshly started DOS program
    // usually found), so that a missing picture shows black.
    std::memset(back_buffer, 0, BUFFER_BYTES);
    std::memset(background, 0, BUFFER_BYTES);
    std::memset(gif_scratch, 0, BUFFER_BYTES);
    std::memset(palette, 0, 768);
    frame_marks_reset();

    for (int i = 0; i < SPRITE_SLOTS; ++i) {
        SpriteSlot* s = static_cast<SpriteSlot*>(std::calloc(1, sizeof(SpriteSlot)));
        sprite_table[i] = s;
        if (!s) continue;
        // OFF is still 0 here (it gets its value at the end of init_demo), so
        // every slot starts with both switches at 0, as it always did.
        s->animate = OFF;
        s->visible = OFF;
        s->pixels = nullptr;
        s->offset_x = 0;
        s->offset_y = 0;
        s->clip_left = 0;
        s->clip_top = 0;
        s->clip_right = 640;
        s->clip_bottom = 480;
        s->delay_count = 0;
        s->first_frame = 0;
        s->frame_delay = 0;
        s->last_frame = 0;
    }

    ON = 1;
    OFF = 255;
}

void retrace_callback() {
    frame_flag.store(uint32_t(ON));
    frame_count.fetch_add(1);
}
