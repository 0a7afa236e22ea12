// SPDX-License-Identifier: MIT
// The real-time host under SDL's dummy video and audio drivers.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/show_fixture.h"

namespace {

TEST(RealtimeHost, PlaysAndShutsDownAfterAKey) {
    const std::string d = temp_dir("rt");
    copy_dir(kit_dir(), d);
    const auto start = std::chrono::steady_clock::now();
    const ProcResult r = run_program(
        {VZ_DEMO_BIN}, d, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VZDEMO_KEY_AFTER=3"});
    const double after_key =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - 3;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string head = empty_entries(100) + SIGN_OFF_TEXT;
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    // The key came during the intro: the main part was skipped, the finale
    // cut to one quick pass: the time counted is at most what passed after
    // the key (the intro alone lasts ten seconds).
    const std::string tail = r.out.substr(head.size());
    ASSERT_EQ(tail.rfind("Temps calcul\x82 de l'execution: ", 0), 0u) << tail;
    const int seconds = std::stoi(tail.substr(tail.find(": ") + 2));
    EXPECT_LE(seconds, 1 + long(after_key)) << after_key << " s after the key";
    EXPECT_EQ(tail, time_lines(seconds));
}

}   // namespace
