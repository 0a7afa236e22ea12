// Zafedeco scene (position 32): the Zafe set once more, actor 1 cycling its
// pictures in place.
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

void shot_zafe_deco() {
    if (shot_ready == 0) {
        for (int32_t slot = 35; slot <= 40; ++slot) free_sprite_image(slot);
        load_sprite("ZAFE1.GIF", 35, 174, 228);
        load_sprite("ZAFE2.GIF", 36, 174, 228);
        load_sprite("ZAFE3.GIF", 37, 174, 228);
        load_sprite("ZAFE4.GIF", 38, 174, 228);
        load_sprite("ZAFE5.GIF", 39, 174, 228);
        load_sprite("ZAFE6.GIF", 40, 174, 228);

        shot_ready = 12345;
        SpriteSlot* a = sprite_table[1];
        a->first_frame = 37;
        a->last_frame = 40;
        a->frame_delay = 3;
        a->animate = ON;

        gif_width = 640;
        gif_height = 480;
        load_gif("Zafedeco.gif", background, BUFFER_BYTES, palette, &gif_width, &gif_height);

        // The bare picture first, under the old colours.
        copy_background();
        present_frame();
        wait_frame();
        upload_palette();
    }
    copy_background();
    draw_sprite(1, 350, 250);
    present_frame();
    wait_frame();
}
