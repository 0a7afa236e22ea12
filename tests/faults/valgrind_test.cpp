// SPDX-License-Identifier: MIT
// The whole show on the ideal machine under valgrind's memcheck: no invalid
// access, no use of uninitialised values, no leak.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/common/find_program.h"
#include "tests/support/need_tool.h"
#include "tests/support/show_fixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

TEST(Valgrind, WholeShowHasNoMemoryErrorAndNoLeak) {
    if (sanitized) GTEST_SKIP() << "the programs are built with a sanitizer";
    const std::string valgrind = find_program("valgrind");
    NEED_TOOL(!valgrind.empty(), "valgrind");
    const std::string d = temp_dir("valgrind");
    copy_dir(kit_dir(), d);
    // Intro, the main part up to a key at retrace 2000, one finale pass.
    const ProcResult r =
        run_program({valgrind, "--quiet", "--error-exitcode=1", "--leak-check=full",
                     "--errors-for-leak-kinds=definite,indirect", "--track-origins=yes",
                     VZ_RENDER_BIN, "--key-at-retrace", "2000"},
                    d);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string head = empty_entries(100) + SIGN_OFF_TEXT;
    EXPECT_EQ(r.out.substr(0, head.size()), head);
}

}   // namespace
