// SPDX-License-Identifier: MIT
#include "platform/mouse.h"

// The show resets the mouse driver and never uses the mouse: report a
// successful reset (AX = FFFFh, two buttons) and do nothing else.
int32_t mouse_reset() { return -1; }
