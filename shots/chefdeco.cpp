// SPDX-License-Identifier: MIT
// The Chefdeco set: the figure, the car driving in, the heads flying off, the
// parked car and the car driving away.
#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

namespace {

// The figure's six pictures, slots 40-45.
void load_figure() {
    static const char* const names[] = {"B1C.GIF", "B2C.GIF", "B3C.GIF",
                                        "B4C.GIF", "B5C.GIF", "B6C.GIF"};
    for (int i = 0; i < 6; ++i) load_sprite(names[i], 40 + i, 174, 228);
}

// The car into slot 35 and its passenger into slots 36-38.
void load_car_pictures() {
    load_sprite("Voituref.gif", 35, 847, 374);
    load_sprite("CT1.gif", 36, 116, 164);
    load_sprite("CT2.gif", 37, 116, 164);
    load_sprite("CT3.gif", 38, 116, 164);
}

// The same, each slot released first.
void load_car() {
    for (int slot = 35; slot <= 38; ++slot) free_sprite_image(slot);
    load_car_pictures();
}

// The car at sv_a with its passenger 300 pixels to the right, under the car.
void draw_moving_car() {
    draw_sprite(2, sv_a + 300, 235);
    draw_sprite(1, sv_a, 200);
}

void draw_parked_car() {
    draw_sprite(2, 240, 235);
    draw_sprite(1, -60, 200);
}

}   // namespace

// Position 34: the figure animates in front of the Chefdeco picture.
void shot_chef_deco() {
    if (shot_ready == 0) {
        for (int slot = 40; slot <= 45; ++slot) free_sprite_image(slot);
        load_figure();
        shot_ready = 12345;
        set_actor_frames(3, 43, 45, 8);
        load_background("Chefdeco.gif");
        copy_background();
        draw_sprite(3, 300, 300);
        end_frame_present_first();
        upload_palette();
    }
    copy_background();
    draw_sprite(3, 300, 300);
    end_frame_present_first();
}

// Position 35: the car drives in from the right, the figure stands still.
void shot_car_arrives() {
    if (shot_ready == 0) {
        for (int slot = 35; slot <= 38; ++slot) free_sprite_image(slot);
        for (int slot = 40; slot <= 45; ++slot) free_sprite_image(slot);   // 39 stays
        load_figure();
        load_car_pictures();
        set_actor_frames(1, 35, 35, 3);
        set_actor_frames(2, 36, 36, 3);
        set_actor_frames(3, 43, 43, 5);
        shot_ready = 12345;
        load_background("Chefdeco.gif");
        // The set-up frame shows the car wherever the earlier shots left sv_a.
        copy_background();
        draw_moving_car();
        draw_sprite(3, 300, 300);
        end_frame_present_first();
        upload_palette();
        sv_a = 640;
    }
    if (sv_a > -60) sv_a -= 10;
    copy_background();
    draw_moving_car();
    draw_sprite(3, 300, 300);
    end_frame_present_first();
}

// Position 36: head and body fly off to the left in arcs while the car comes
// to rest at -60.
void shot_head_flight() {
    if (shot_ready == 0) {
        for (int slot = 40; slot <= 43; ++slot) free_sprite_image(slot);
        free_sprite_image(45);   // 44 stays
        load_sprite("TETEBA.GIF", 40, 174, 228);
        load_sprite("TETEBA2.GIF", 41, 174, 228);
        load_sprite("TETEBA3.GIF", 42, 174, 228);
        load_sprite("TETEBA4.GIF", 43, 174, 228);
        load_sprite("CORPS.GIF", 45, 174, 228);
        set_actor_frames(3, 45, 45, 3);
        set_actor_frames(4, 40, 43, 5);
        shot_ready = 12345;
        load_background("Chefdeco.gif");
        // Set-up frame with whatever displacements the earlier shots left.
        copy_background();
        draw_moving_car();
        draw_sprite(3, sv_e + 300, sv_f + 300);
        draw_sprite(4, sv_e + 300, sv_c + 82);
        end_frame_present_first();
        upload_palette();
        sv_d = -20;
        sv_g = -30;
        sv_c = 0;
        sv_f = 0;
        sv_e = 0;
    }
    if (sv_a > -60) sv_a -= 10;
    sv_d += 1;   // the head climbs ever slower, then falls
    if (sv_d > 20) sv_d = 20;
    sv_c += sv_d;
    sv_g += 1;   // and so does the body
    if (sv_g > 20) sv_g = 20;
    sv_f += sv_g;
    sv_e -= 20;   // both drift left
    copy_background();
    draw_moving_car();
    draw_sprite(3, sv_e + 300, sv_f + 300);
    draw_sprite(4, sv_e + 300, sv_c + 82);
    end_frame_present_first();
}

// Positions 39, 41, 45, 47, 54: the car stands, the passenger animates.
void shot_car_parked() {
    if (shot_ready == 0) {
        load_car();
        set_actor_frames(2, 36, 38, 1);
        set_actor_frames(1, 35, 35, 1);
        shot_ready = 12345;
        load_background("Chefdeco.gif");
        copy_background();
        draw_parked_car();
        end_frame_present_first();
        upload_palette();
    }
    copy_background();
    draw_parked_car();
    end_frame_present_first();
}

// Position 55: the car drives off to the left, on the picture and colours the
// parked car left behind.
void shot_car_leaves() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_car();
        set_actor_frames(1, 35, 35, 3);
        sv_a = -60;
    }
    if (sv_a > -800) sv_a -= 10;
    copy_background();
    draw_moving_car();
    end_frame_present_first();
}
