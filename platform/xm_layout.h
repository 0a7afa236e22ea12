// SPDX-License-Identifier: MIT
// The layout an XM module's headers state: every pattern, instrument and
// sample says how many bytes it takes, so the headers alone tell how long the
// whole module is.
#pragma once
#include <cstddef>
#include <cstdint>

struct XmLayout {
    bool understood = false;    // an XM file (of any version) whose headers could be walked
    uint64_t stated_size = 0;   // the bytes its headers announce, up to the last sample
};

// Walks the headers of `size` bytes of an XM file (which may be cut short:
// then stated_size exceeds size).
XmLayout xm_layout(const uint8_t* data, size_t size);

// How many bytes of its stated content `size` bytes of an XM file lack (0:
// complete, or not an XM file whose headers could be walked).
uint64_t xm_missing_bytes(const uint8_t* data, size_t size);
