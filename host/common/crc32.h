// SPDX-License-Identifier: MIT
// CRC-32 as zlib, PNG and gzip compute it (the reflected polynomial
// 0xEDB88320, all ones in and out), and the combination of two CRCs: the
// trace's picture checksums on every host.
#pragma once
#include <cstddef>
#include <cstdint>

// The CRC of data continued from crc: crc32_update(0, data, n) is the CRC of
// data alone, and crc32_update(crc32_update(0, a, n), b, m) that of a then b.
uint32_t crc32_update(uint32_t crc, const void* data, size_t n);

// The CRC of A then B from the CRCs of A and of B and B's length. The shift
// for a length is worked out once (crc32_shift) and applied as often as
// needed (crc32_combine).
uint32_t crc32_shift(size_t length);
uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint32_t shift);

// Whether crc32_update may use libdeflate's CRC (vector instructions) where
// the build has it; returns whether it uses it now. For tests that compare it
// with the portable form, the one the page runs.
bool crc32_library(bool allowed);
