// SPDX-License-Identifier: MIT
// Two things timed in turn at every iteration of a benchmark, each on its
// own, the best time of each kept: a burst of load from elsewhere spoils one
// sample of one side, not the ratio. The iteration time reported is the
// pair's.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/bench.h"

template <typename A, typename B>
PairTimes time_in_turn(benchmark::State& st, A a, B b) {
    using Clock = std::chrono::steady_clock;
    PairTimes best;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        a();
        const auto t1 = Clock::now();
        b();
        const auto t2 = Clock::now();
        best.a = std::min(best.a, std::chrono::duration<double>(t1 - t0).count());
        best.b = std::min(best.b, std::chrono::duration<double>(t2 - t1).count());
        st.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    return best;
}

// Keeps the best of `t` in `into` over all repetitions.
inline void keep_best(PairTimes& into, const PairTimes& t) {
    into.a = std::min(into.a, t.a);
    into.b = std::min(into.b, t.b);
}
