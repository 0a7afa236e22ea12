// SPDX-License-Identifier: MIT
// Bus scene, the flyer and the splash (positions 11 to 18): the flyer crosses
// the top of the picture, drops something that splashes, and actor 1 falls out
// of the picture with the splash.
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

void clamp_at_most(int32_t& value, int32_t limit) {
    if (value > limit) value = limit;
}

// The three bus figures that stay in place while the flyer is about.
void compose_bus() {
    copy_background();
    draw_sprite(2, 200, 180);
    draw_sprite(1, 360, 220);
    draw_sprite(3, 10, 200);
}

// The sight drifts down towards the bus while the flyer moves (positions 12, 13).
void show_sight() {
    compose_bus();
    draw_sprite(5, sv_a, 50);
    draw_sprite(4, sv_b + 50, 3 * sv_b + 150);
    end_frame_present_first();
}

void load_sight() {
    load_sprite("VISEUR1.GIF", 35, 22, 22);
    load_sprite("VISEUR2.GIF", 36, 22, 22);
}

}   // namespace

// Position 11: the flyer enters from the left and stops at x 170.
void shot_oi_flies_in() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(30);
        free_sprite_image(31);
        free_sprite_image(32);
        load_sprite("OI1.gif", 30, 84, 93);
        load_sprite("OI2.gif", 31, 84, 93);
        load_sprite("OI3.gif", 32, 83, 93);
        set_actor(5, 30, 31, 3);
        set_actor(1, 8, 8, 7);
        sv_a = -150;
    }
    sv_a += 2;
    clamp_at_most(sv_a, 170);
    compose_bus();
    draw_sprite(5, sv_a, 50);
    end_frame_present_first();
}

// Position 12: the sight appears and moves in.
void shot_viseur_moves_in() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_sight();
        set_actor(4, 35, 36, 8);
        sv_b = 1;
    }
    sv_a += 2;
    clamp_at_most(sv_a, 170);
    sv_b += 1;
    clamp_at_most(sv_b, 50);
    show_sight();
}

// Position 13: the flyer glides; the sight blinks faster.
void shot_oi_glides() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(35);
        free_sprite_image(36);
        load_sight();
        set_actor(5, 32, 32, 3);
        set_actor(4, 35, 36, 3);
    }
    sv_a += 1;
    clamp_at_most(sv_a, 170);
    sv_b += 1;
    clamp_at_most(sv_b, 50);
    show_sight();
}

// Position 14: the dropping falls from under the flyer.
void shot_crotte_falls() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        free_sprite_image(35);
        free_sprite_image(36);
        load_sprite("CROTTE.GIF", 35, 22, 34);
        load_sprite("CROTTE2.GIF", 36, 22, 34);
        load_sprite("SPLASH.GIF", 37, 198, 219);
        set_actor(4, 35, 36, 3);
        sv_b = 100;
    }
    sv_b += 3;
    clamp_at_most(sv_b, 300);
    compose_bus();
    draw_sprite(5, 170, 50);
    draw_sprite(4, 170, sv_b);
    end_frame_present_first();
}

// Position 15: the flyer flaps off to the right; the dropping lands.
void shot_oi_flies_off() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        set_actor(5, 30, 31, 3);
    }
    sv_b += 3;
    clamp_at_most(sv_b, 300);
    sv_a += 2;
    clamp_at_most(sv_a, 650);
    compose_bus();
    draw_sprite(5, sv_a, 50);
    draw_sprite(4, 170, sv_b);
    end_frame_present_first();
}

// Position 16: the dropping slides right and turns into the splash at x 340.
void shot_crotte_splash() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        set_actor(1, 7, 7, 7);
        set_actor(3, 20, 20, 3);
        sv_c = 0;
        sv_b = 170;
    }
    sv_b += 10;
    if (sv_b > 340) {
        sv_b = 340;
        set_actor(4, 37, 37, 3);
        sv_c = 50;   // the splash sits 50 pixels higher
    }
    sv_a += 3;
    clamp_at_most(sv_a, 650);
    compose_bus();
    draw_sprite(5, sv_a, 50);
    draw_sprite(4, sv_b, 300 - sv_c);
    end_frame_present_first();
}

// Position 17: the splash stays; actor 1 alternates again.
void shot_splash_hold() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        set_actor(3, 22, 22, 3);
        set_actor(1, 6, 7, 3);
        set_actor(4, 37, 37, 3);
    }
    sv_a += 2;
    clamp_at_most(sv_a, 650);
    compose_bus();
    draw_sprite(5, sv_a, 50);
    draw_sprite(4, 340, 250);
    end_frame_present_first();
}

// Position 18: actor 1 and the splash jump up, then fall out of the picture.
void shot_gux_falls() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        sv_b = 0;     // how far they have fallen
        sv_c = -10;   // fall speed, upwards at first
    }
    sv_a += 2;
    clamp_at_most(sv_a, 650);
    sv_c += 2;
    clamp_at_most(sv_c, 15);
    sv_b += sv_c;
    clamp_at_most(sv_b, 490);

    copy_background();
    draw_sprite(2, 200, 180);
    draw_sprite(1, 360, sv_b + 220);
    draw_sprite(3, 10, 200);
    draw_sprite(5, sv_a, 50);
    draw_sprite(4, 340, sv_b + 250);
    end_frame_present_first();
}
