// SPDX-License-Identifier: MIT
// Interrupt 33h function 0: mouse reset. No mouse is used; reports success.
#pragma once
#include <cstdint>
int32_t mouse_reset();
