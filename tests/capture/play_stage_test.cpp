// `make play`'s stages: a line each, and all a failing stage said.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

ProcResult stage(const std::string& dir, const std::string& command) {
    return run_program({"/bin/sh", std::string(VZ_SOURCE_DIR) + "/scripts/stage.sh",
                        "building things", dir + "/logs/build.log", "/bin/sh", "-c", command},
                       dir);
}

TEST(PlayStages, ASucceedingStageIsOneLine) {
    const std::string d = temp_dir("stage-ok");
    const ProcResult r =
        stage(d, "for i in 1 2 3 4 5 6 7 8 9; do echo make line $i; echo warning $i >&2; done");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "play: building things\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_lines(d + "/logs/build.log").size(), 18u);
}

TEST(PlayStages, AFailingStageShowsAllItSaidAndItsStatus) {
    const std::string d = temp_dir("stage-fail");
    const ProcResult r = stage(d, "echo compiling; echo 'x.cpp:3: error: no' >&2; exit 7");
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "play: building things\n");
    EXPECT_EQ(
        r.err,
        "compiling\nx.cpp:3: error: no\nplay: building things failed (status 7; the output above "
        "is also in " +
            d + "/logs/build.log)\n");
}

}   // namespace
