// SPDX-License-Identifier: MIT
// The bus stop: DRU (actor 2), VOLEM (actor 3) and B (actor 4) in front of the
// Busdeco picture, in five variants.
#include "shots/bus_stop.h"

#include "gfx/gfx.h"
#include "shots/shots.h"
#include "shots/skeleton.h"

void load_stop_cast(Volem variant) {
    for (int slot = 15; slot <= 18; ++slot) free_sprite_image(slot);
    for (int slot = 40; slot <= 45; ++slot) free_sprite_image(slot);
    static const char* const b_names[] = {"B1.GIF", "B2.GIF", "B3.GIF",
                                          "B4.GIF", "B5.GIF", "B6.GIF"};
    for (int i = 0; i < 6; ++i) load_sprite(b_names[i], 40 + i, 174, 228);
    static const char* const dru_names[] = {"DRU1.gif", "DRU2.gif", "DRU3.gif", "DRU4.gif"};
    for (int i = 0; i < 4; ++i) load_sprite(dru_names[i], 15 + i, 174, 256);
    for (int slot = 20; slot <= 22; ++slot) free_sprite_image(slot);
    if (variant == Volem::talking) {
        load_sprite("VOLEM1.gif", 20, 185, 247);
        load_sprite("VOLEM2.gif", 21, 185, 247);
        load_sprite("VOLEM3.gif", 22, 185, 247);
    } else {
        load_sprite("VOLEM3.gif", 20, 185, 247);
        load_sprite("VOLEM4.gif", 21, 190, 256);
        load_sprite("VOLEM5.gif", 22, 190, 256);
    }
}

namespace {

// Actor 4's animation, actor 3 from VOLEM slot 21 to volem_last, actor 2 on
// DRU1. Actor 4's animate switch is left as it is.
void set_cast(int32_t b_first, int32_t b_last, int32_t b_delay, int32_t volem_last) {
    set_actor_frames(4, b_first, b_last, b_delay);
    set_actor(3, 21, volem_last, 7);
    set_actor(2, 15, 15, 5);
}

// B walks in from the right, 10 pixels a frame, and stops at 400.
void step_b() {
    sv_a -= 10;
    if (sv_a < 400) sv_a = 400;
}

// DRU and VOLEM at their places, then B at (b_x, 210).
void compose(int32_t b_x) {
    copy_background();
    draw_sprite(2, 200, 180);
    draw_sprite(3, 10, 200);
    draw_sprite(4, b_x, 210);
}

}   // namespace

// Position 42: B slides in from the right while VOLEM talks.
void shot_stop_enter() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_stop_cast(Volem::talking);
        set_cast(41, 41, 5, 22);   // VOLEM talks
        load_background("Busdeco.gif");
        compose(10);   // B drawn once at the left, under the old colours
        end_frame_wait_first();
        upload_palette();
        sv_a = 640;
    }
    step_b();
    compose(sv_a);
    end_frame_wait_first();
}

// Positions 43, 51, 53, 56, 59, 61: B animates, going on from where sv_a
// stands.
void shot_stop_b_anim() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_stop_cast(Volem::talking);
        set_cast(42, 45, 3, 21);
        step_b();
        load_background("Busdeco.gif");
        compose(sv_a);
        wait_frame();
        upload_palette();   // the new colours go out while the old frame shows
        present_frame();
    }
    step_b();
    compose(sv_a);
    end_frame_wait_first();
}

// Positions 44 and 57: the stage loaded by the B animation before, held on B4.
void shot_stop_freeze() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        set_cast(43, 43, 3, 21);
    }
    compose(400);
    end_frame_wait_first();
}

// Positions 46, 52, 58: DRU animates, VOLEM turned, B standing.
void shot_stop_dru_anim() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_stop_cast(Volem::turned);
        set_actor_frames(4, 41, 41, 5);
        set_actor(3, 21, 21, 7);
        sprite_table[3]->delay_count = 0;   // VOLEM starts on its first picture
        sprite_table[3]->frame = 0;
        set_actor(2, 15, 16, 5);
        load_background("Busdeco.gif");
        // Set-up frame without B.
        copy_background();
        draw_sprite(2, 200, 180);
        draw_sprite(3, 10, 200);
        end_frame_wait_first();
        upload_palette();
    }
    compose(400);
    end_frame_wait_first();
}

// Position 48: B animates standing at 400; sv_a is left alone.
void shot_stop_b_anim_fixed() {
    if (shot_ready == 0) {
        shot_ready = 12345;
        load_stop_cast(Volem::talking);
        set_cast(42, 45, 3, 21);
        load_background("Busdeco.gif");
        compose(400);
        end_frame_wait_first();
        upload_palette();
    }
    compose(400);
    end_frame_wait_first();
}
