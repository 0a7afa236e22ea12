// SPDX-License-Identifier: MIT
// Tests that need a program or library of the test set (scripts/setup.sh
// test installs them all; make test runs it first).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

// Whether the tests run under CI (the environment variable CI set and not
// empty, as .ci/run sets it), where a missing tool is a broken set-up.
inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

// At the top of a test (or its SetUp) that needs `what` (its name, as the
// messages give it): when `present` is false the test fails under CI and is
// skipped elsewhere, saying which tool is missing either way.
#define NEED_TOOL(present, what)                                                           \
    do {                                                                                   \
        if (!(present)) {                                                                  \
            if (under_ci()) FAIL() << what << " is not installed (scripts/setup.sh test)"; \
            GTEST_SKIP() << what << " is not installed";                                   \
        }                                                                                  \
    } while (0)
