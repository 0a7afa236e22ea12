// SPDX-License-Identifier: MIT
// Bus scenes: the figures in front of "Busdeco.gif" that open the show and
// come back between the other sets.
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

// The DRU pictures into slots 15 to 18 (the same four files everywhere).
void load_dru() {
    load_sprite("DRU1.gif", 15, 174, 256);
    load_sprite("DRU2.gif", 16, 174, 256);
    load_sprite("DRU3.gif", 17, 174, 256);
    load_sprite("DRU4.gif", 18, 174, 256);
}

// Actor 2 at its place, actor 1 at x = sv_b, actor 3 at x = sv_a.
void compose_walk_in() {
    copy_background();
    draw_sprite(2, 200, 180);
    draw_sprite(1, sv_b, 220);
    draw_sprite(3, sv_a, 200);
}

// Actors 2 and 3 at their fixed places.
void compose_pair() {
    copy_background();
    draw_sprite(2, 200, 180);
    draw_sprite(3, 10, 200);
}

}   // namespace

// Position 1: the bus scene opens; actor 3 walks in from beyond the left edge.
void shot_bus_walk_in() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_background("Busdeco.gif");

        load_sprite("GUX6.gif", 6, 196, 233);
        load_sprite("GUX7.gif", 7, 197, 233);
        load_dru();
        load_sprite("VOLEM4.gif", 20, 190, 256);
        load_sprite("VOLEM5.gif", 21, 190, 256);
        load_sprite("VOLEM3.gif", 22, 185, 247);

        set_actor(1, 6, 7, 7);
        sprite_table[1]->frame = 0;
        sprite_table[1]->delay_count = 0;
        set_actor(2, 18, 18, 5);
        sprite_table[2]->frame = 0;
        sprite_table[2]->delay_count = 0;
        set_actor(3, 20, 21, 7);
        sprite_table[3]->frame = 0;
        sprite_table[3]->delay_count = 0;

        sv_b = 635;    // actor 1 waits at the right edge
        sv_a = -200;   // actor 3 starts off screen to the left

        // The new picture goes out once under the old colours.
        compose_walk_in();
        present_frame();
        wait_frame();
        upload_palette();
    }

    sv_a += 2;
    if (sv_a > 10) sv_a = 10;
    compose_walk_in();
    present_frame();
    wait_frame();
}

// Position 2: actor 2 changes its animation; actor 3 finishes its walk and
// stands still.
void shot_bus_stand() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        set_actor(2, 15, 16, 5);
    }

    sv_a += 2;
    if (sv_a > 10) {
        sprite_table[3]->first_frame = 22;
        sprite_table[3]->last_frame = 22;
        sv_a = 10;
    }
    compose_walk_in();
    present_frame();
    wait_frame();
}

// Positions 19, 31, 33, 38: actors 2 and 3 alone on the bus picture; every
// frame waits for the retrace before it goes out.
void shot_bus_solo() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        for (int32_t slot = 15; slot <= 18; ++slot) free_sprite_image(slot);
        load_dru();
        for (int32_t slot = 20; slot <= 22; ++slot) free_sprite_image(slot);
        load_sprite("VOLEM3.gif", 20, 185, 247);
        load_sprite("VOLEM4.gif", 21, 190, 256);
        load_sprite("VOLEM5.gif", 22, 190, 256);

        set_actor(3, 20, 20, 7);
        sprite_table[3]->frame = 0;
        sprite_table[3]->delay_count = 0;
        set_actor(2, 15, 16, 5);

        load_background("Busdeco.gif");

        compose_pair();
        wait_frame();
        present_frame();
        upload_palette();
    }

    compose_pair();
    wait_frame();
    present_frame();
}

// Positions 22, 40: actors 2 and 3 both animate on the bus picture.
void shot_bus_duo() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_background("Busdeco.gif");

        for (int32_t slot = 15; slot <= 18; ++slot) free_sprite_image(slot);
        for (int32_t slot = 20; slot <= 22; ++slot) free_sprite_image(slot);
        load_dru();
        load_sprite("VOLEM1.gif", 20, 185, 247);
        load_sprite("VOLEM2.gif", 21, 185, 247);
        load_sprite("VOLEM3.gif", 22, 185, 247);

        set_actor(2, 15, 16, 7);
        sprite_table[2]->delay_count = 0;
        set_actor(3, 21, 22, 7);
        sprite_table[3]->delay_count = 0;

        compose_pair();
        present_frame();
        wait_frame();
        upload_palette();
    }

    compose_pair();
    present_frame();
    wait_frame();
}
