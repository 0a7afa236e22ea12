// SPDX-License-Identifier: MIT
// The Zafe figure's six pictures, shared by the two Zafe decor scenes.
#pragma once

// ZAFE1-6 into slots 35-40 at 174x228 (the slots must be empty).
void load_zafe_cast();
