// SPDX-License-Identifier: MIT
// The retrace thread's sleep: it ends at the time set last, however often
// that was moved on, or at a stop. Every time that must not be waited for is
// an hour away: a wait that missed its wake-up would hold the test until
// its time limit.
#include "host/realtime/alarm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = Alarm::Clock;
constexpr std::chrono::hours HOUR{1};

TEST(Alarm, WakesAtTheTimeSetLast) {
    struct Case {
        const char* what;
        std::chrono::milliseconds first, last;   // from now
    };
    const Case CASES[] = {
        {"past", std::chrono::milliseconds(-5), std::chrono::milliseconds(-5)},
        {"put off", std::chrono::milliseconds(5), std::chrono::milliseconds(30)},
        {"brought forward from an hour", std::chrono::milliseconds(3600000),
         std::chrono::milliseconds(10)},
        {"brought forward to the past", std::chrono::milliseconds(3600000),
         std::chrono::milliseconds(-1)},
    };
    Alarm a;
    for (const Case& c : CASES) {
        const Clock::time_point now = Clock::now();
        a.set(now + c.first);
        a.set(now + c.last);
        EXPECT_TRUE(a.wait()) << c.what;
        EXPECT_GE(Clock::now(), now + c.last) << c.what;
    }
}

TEST(Alarm, AStopEndsTheWaitUntilAStart) {
    Alarm a;
    a.set(Clock::now() + HOUR);
    std::thread stopper([&] { a.stop(); });
    EXPECT_FALSE(a.wait());   // whether the stop came before the wait or during it
    stopper.join();
    a.set(Clock::now() - std::chrono::milliseconds(1));
    EXPECT_FALSE(a.wait()) << "a stop holds until a start";
    a.stop();   // twice, as a machine's shut-down may
    a.start();
    a.set(Clock::now() + std::chrono::milliseconds(5));
    EXPECT_TRUE(a.wait());
    // Put off from another thread while it waits: a stop still ends it.
    a.set(Clock::now() + HOUR);
    std::thread mover([&] {
        a.set(Clock::now() + 2 * HOUR);
        a.stop();
    });
    EXPECT_FALSE(a.wait());
    mover.join();
}

}   // namespace
