// SPDX-License-Identifier: MIT
// Bus scene, first act: short changes of animation while actor 1 walks in
// from the right (positions 3 to 10).
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

// The frame every shot of this act shows: actor 2 at its place, actor 1 at
// x = sv_b, actor 3 at column x3.
void show_bus(int32_t x3) {
    copy_background();
    draw_sprite(2, 200, 180);
    draw_sprite(1, sv_b, 220);
    draw_sprite(3, x3, 200);
    present_frame();
    wait_frame();
}

// Actor 1 walks left, 7 pixels a frame, and stops at x 360.
void walk_gux() {
    sv_b -= 7;
    if (sv_b < 360) sv_b = 360;
}

}   // namespace

// Position 3: actor 2 holds its first picture. Written on every call.
void shot_bus_hold() {
    sprite_table[2]->first_frame = 15;
    sprite_table[2]->last_frame = 15;
    shot_ready = 12345;

    show_bus(sv_a);
}

// Position 4: actor 3 gets its talking pictures.
void shot_bus_volem_talks() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(20);
        free_sprite_image(21);
        free_sprite_image(22);
        load_sprite("VOLEM1.gif", 20, 185, 247);
        load_sprite("VOLEM2.gif", 21, 185, 247);
        load_sprite("VOLEM3.gif", 22, 185, 247);
        set_actor(3, 21, 22, 5);
        set_actor(2, 15, 15, 5);
    }
    show_bus(10);
}

// Positions 5 and 7: actor 3 keeps quiet.
void shot_bus_volem_still() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        set_actor(3, 22, 22, 2);
    }
    show_bus(10);
}

// Positions 6 and 8: actor 3 chatters.
void shot_bus_volem_chatters() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        set_actor(3, 21, 22, 2);
    }
    show_bus(10);
}

// Position 9: actor 1 walks in from the right edge.
void shot_bus_gux_walks_in() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        set_actor(3, 22, 22, 5);
        set_actor(2, 15, 15, 5);
    }
    walk_gux();
    show_bus(10);
}

// Position 10: actor 1 gets its new pictures and walks on to x 360.
void shot_bus_gux_arrives() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(6);
        free_sprite_image(7);
        load_sprite("GUX1.gif", 6, 198, 219);
        load_sprite("GUX2.gif", 7, 198, 219);
        load_sprite("GUX3.gif", 8, 198, 219);
        load_sprite("GUX4.gif", 9, 198, 219);
        load_sprite("GUX5.gif", 10, 198, 219);
        set_actor(3, 22, 22, 7);
        sprite_table[1]->frame_delay = 2;   // frames stay 6 to 7
    }
    walk_gux();
    show_bus(10);
}
