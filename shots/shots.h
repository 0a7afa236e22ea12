// SPDX-License-Identifier: MIT
// Timeline, dispatcher and the shot routines.
#pragma once
#include <cstdint>

constexpr int TIMELINE_SIZE = 73;
// The position that ends the main part (it sets demo_over), and the first
// demo time past its bound, timeline[LAST_POSITION - 1] (9750).
constexpr int32_t LAST_POSITION = 71;
constexpr int32_t MAIN_PART_TICKS = 9751;
extern const int32_t timeline[TIMELINE_SIZE];
extern int32_t shot_index;
extern int32_t shot_ready;
extern int32_t demo_over;
extern int32_t sv_a, sv_b, sv_c, sv_d, sv_e, sv_f, sv_g;

void run_shot(int32_t demo_time);

// Bus scenes (bus_scenes.cpp)
void shot_bus_walk_in();
void shot_bus_stand();
void shot_bus_solo();
void shot_bus_duo();
// Bus scene, first act (bus_first_act.cpp)
void shot_bus_hold();
void shot_bus_volem_talks();
void shot_bus_volem_still();
void shot_bus_volem_chatters();
void shot_bus_gux_walks_in();
void shot_bus_gux_arrives();
// The flyer and the splash (bus_flyer.cpp)
void shot_oi_flies_in();
void shot_viseur_moves_in();
void shot_oi_glides();
void shot_crotte_falls();
void shot_oi_flies_off();
void shot_crotte_splash();
void shot_splash_hold();
void shot_gux_falls();
// Zafe decor arrival (zafe_arrival.cpp)
void shot_zafe_arrives();
void shot_zafe_anim();
// Car halt and bus stop wait (car_halt.cpp)
void shot_car_halt();
void shot_stop_b_waits();
// Saucer, still pictures and peeking head (saucer.cpp)
void shot_saucer_bars();
void shot_still_dessus();
void shot_still_bleu();
void shot_still_portech();
void shot_head_peek();
// Zafedeco scene (zafedeco.cpp)
void shot_zafe_deco();
// Rising figure and table scene (table_scene.cpp)
void shot_ping_rise();
void shot_table_op();
// Chefdeco and car scenes (chefdeco.cpp)
void shot_chef_deco();
void shot_car_arrives();
void shot_head_flight();
void shot_car_parked();
void shot_car_leaves();
// Bus stop scene (bus_stop.cpp)
void shot_stop_enter();
void shot_stop_b_anim();
void shot_stop_freeze();
void shot_stop_dru_anim();
void shot_stop_b_anim_fixed();
// Operating table scene (operating_table.cpp)
void shot_operating_table();
// Bus ride (bus_ride.cpp)
void shot_bus_arrives();
void shot_bus_boarding();
void shot_bus_seating();
void shot_bus_departs();
// Arrival at the house (house.cpp)
void shot_house_arrival();
void shot_house_drop_off();
// Computer scene (computer.cpp)
void shot_computer_still();
void shot_computer_arm_in();
void shot_computer_arm_out();
