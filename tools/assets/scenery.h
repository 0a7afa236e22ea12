// Helpers shared by the pictures still painted in code.
#pragma once

#include <cstdint>
#include <vector>

#include "draw.h"

namespace vzassets {

// Deterministic pseudo-random numbers for scattering details.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
};

// Cloth folds: curved creases (dark line, lit edge) across a shape already painted in `ramp`,
// three points a crease.
void folds(Canvas& c, const std::vector<Pt>& creases, int ramp);

}   // namespace vzassets
