// SPDX-License-Identifier: MIT
// The bus stop's cast, shared by the bus stop shots and the bus stop wait.
#pragma once

enum class Volem { talking, turned };   // VOLEM1-3, or VOLEM3-5

// B1-B6 into slots 40-45, DRU1-4 into 15-18, three VOLEM pictures into 20-22,
// each slot released first.
void load_stop_cast(Volem variant);
