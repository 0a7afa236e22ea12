// SPDX-License-Identifier: MIT
// The sound and display libraries that SDL tries in turn print their own
// complaints while they look for a device (ALSA: "cannot find card '0'",
// Wayland: "XDG_RUNTIME_DIR is invalid"); the player says in one line what
// it found. ALSA is kept quiet from the first call on (SDL reports what
// fails); Wayland while `quiet`, its messages pass again afterwards.
#pragma once

void quiet_library_probes(bool quiet);
