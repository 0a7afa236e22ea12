// SPDX-License-Identifier: MIT
// The timeline and the dispatcher of the main part.
#include "platform/observe.h"
#include "shots/shots.h"

// clang-format off
const int32_t timeline[TIMELINE_SIZE] = {
    0,    150,  250,  300,  325,  350,  400,  425,  500,  575,      //  0- 9
    850,  1100, 1250, 1350, 1400, 1500, 1600, 1650, 1750, 1850,     // 10-19
    1900, 2000, 2100, 2110, 2400, 2500, 2700, 2800, 2900, 3100,     // 20-29
    3550, 3700, 3850, 4200, 4375, 4425, 4700, 4775, 4950, 5350,     // 30-39
    // Entry 44 (5900) lies below entry 43 (5953): position 44 is current
    // for exactly one call, its bound already passed, and shot_stop_freeze
    // draws one frame there. The show's timing depends on it.
    5460, 5668, 5824, 5953, 5900, 6150, 6275, 6450, 6525, 6700,     // 40-49
    6800, 6975, 7150, 7250, 7400, 7550, 7600, 7700, 7900, 8100,     // 50-59
    8200, 8275, 8400, 8450, 8550, 8650, 8750, 9000, 9250, 9550,     // 60-69
    9750, 9999999, -1,                                              // 70-72
};
// clang-format on

int32_t shot_index;
// Zero asks the current shot to set itself up. shot_table_op, for one, then stores 12345 and loads
// its pictures, so later calls only move and draw.
int32_t shot_ready;
int32_t demo_over;
// Counters shared between shots and left alone when the position changes. A shot that counts from
// a fixed start must store it during set-up, as shot_zafe_arrives does with 440, or it goes on
// from an earlier value.
int32_t sv_a, sv_b, sv_c, sv_d, sv_e, sv_f, sv_g;

// Moves on by at most one position a call, then runs the shot of the position it is now at. A
// demo_time that jumps past several bounds is caught up one call at a time, so positions on the
// way still get a call each.
void run_shot(int32_t demo_time) {
    // Entry n is the last time at which position n is current. The -1 in entry 72 is never passed,
    // which keeps the index inside the table.
    const int32_t bound = timeline[shot_index];
    // The bound itself still belongs to the old position: with shot_index 1, time 150 stays there
    // and 151 moves to 2.
    if (bound != -1 && demo_time > bound) {
        // Cleared before the switch, so the new shot finds 0 in this same call, even where
        // neighbouring positions share a function, as 23 and 24 do.
        shot_ready = 0;
        shot_index += 1;
        observe_shot_advance(shot_index);
    }

    switch (shot_index) {
    case 1: shot_bus_walk_in(); break;
    case 2: shot_bus_stand(); break;
    case 3: shot_bus_hold(); break;
    case 4: shot_bus_volem_talks(); break;
    case 5: shot_bus_volem_still(); break;
    case 6: shot_bus_volem_chatters(); break;
    case 7: shot_bus_volem_still(); break;
    case 8: shot_bus_volem_chatters(); break;
    case 9: shot_bus_gux_walks_in(); break;
    case 10: shot_bus_gux_arrives(); break;
    case 11: shot_oi_flies_in(); break;
    case 12: shot_viseur_moves_in(); break;
    case 13: shot_oi_glides(); break;
    case 14: shot_crotte_falls(); break;
    case 15: shot_oi_flies_off(); break;
    case 16: shot_crotte_splash(); break;
    case 17: shot_splash_hold(); break;
    case 18: shot_gux_falls(); break;
    case 19: shot_bus_solo(); break;
    case 20: shot_zafe_arrives(); break;
    case 21: shot_zafe_anim(); break;
    case 22: shot_bus_duo(); break;
    case 23:
        // Position 24's steps after a reset: the saucer stands still at
        // position 23 (it always sees 1) and starts moving at 24.
        sv_a = 0;
        sv_a += 1;
        shot_saucer_bars();
        break;
    case 24:
        // No reset here: the count goes on from what position 23 left.
        sv_a += 1;
        shot_saucer_bars();
        break;
    case 25: shot_still_dessus(); break;
    case 26: shot_still_bleu(); break;
    case 27: shot_still_portech(); break;
    case 28: shot_head_peek(); break;
    case 29: shot_ping_rise(); break;
    case 30: shot_table_op(); break;
    case 31: shot_bus_solo(); break;
    case 32: shot_zafe_deco(); break;
    case 33: shot_bus_solo(); break;
    case 34: shot_chef_deco(); break;
    case 35: shot_car_arrives(); break;
    case 36: shot_head_flight(); break;
    case 37: shot_car_halt(); break;
    case 38: shot_bus_solo(); break;
    case 39: shot_car_parked(); break;
    case 40: shot_bus_duo(); break;
    case 41: shot_car_parked(); break;
    case 42: shot_stop_enter(); break;
    case 43: shot_stop_b_anim(); break;
    case 44: shot_stop_freeze(); break;
    case 45: shot_car_parked(); break;
    case 46: shot_stop_dru_anim(); break;
    case 47: shot_car_parked(); break;
    case 48: shot_stop_b_anim_fixed(); break;
    case 49: shot_operating_table(); break;
    case 50: shot_stop_b_waits(); break;
    case 51: shot_stop_b_anim(); break;
    case 52: shot_stop_dru_anim(); break;
    case 53: shot_stop_b_anim(); break;
    case 54: shot_car_parked(); break;
    case 55: shot_car_leaves(); break;
    case 56: shot_stop_b_anim(); break;
    case 57: shot_stop_freeze(); break;
    case 58:
        shot_stop_dru_anim();
        // Cleared after each draw, so position 59 begins with 0 whatever the shot left in it.
        sv_a = 0;
        break;
    case 59:
        shot_stop_b_anim();
        sv_a = 0;
        break;
    case 60: shot_stop_b_waits(); break;
    case 61: shot_stop_b_anim(); break;
    case 62: shot_bus_arrives(); break;
    case 63: shot_bus_boarding(); break;
    case 64: shot_bus_seating(); break;
    case 65: shot_bus_departs(); break;
    case 66: shot_house_arrival(); break;
    case 67: shot_house_drop_off(); break;
    case 68: shot_computer_still(); break;
    case 69: shot_computer_arm_in(); break;
    case 70: shot_computer_arm_out(); break;
    case 71: demo_over = -1; break;
    default: break;   // position 0 and 72: nothing at all
    }
}
