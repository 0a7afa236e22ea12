// SPDX-License-Identifier: MIT
// The intro's slide and the finale's holds on the ideal machine.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "driver/demo.h"
#include "gfx/gfx.h"
#include "host/ideal/ideal_host.h"
#include "platform/host.h"
#include "tests/pictures/gif_fixture.h"
#include "tests/support/test_support.h"

namespace {

std::vector<uint8_t> kit_picture(const std::string& name) {
    const std::string f = read_file(kit_dir() + "/" + name);
    return giflib_decode(std::vector<uint8_t>(f.begin(), f.end())).pixels;
}

// Screen rows [0, rows) show picture rows [480 - rows, 480); the rest is 0.
bool shows_bottom_rows(const uint8_t* vram, const std::vector<uint8_t>& pic, int rows) {
    if (std::memcmp(vram, pic.data() + size_t(480 - rows) * 640, size_t(rows) * 640) != 0)
        return false;
    for (size_t i = size_t(rows) * 640; i < 640 * 480; ++i)
        if (vram[i] != 0) return false;
    return true;
}

TEST(Intro, SlidesTheLogoDownThreeRowsPerFrame) {
    const std::string d = temp_dir("intro");
    copy_dir(kit_dir(), d);
    const auto logo = kit_picture("Logod.gif");
    ASSERT_EQ(logo.size(), 640u * 480u);
    const std::string got = with_fresh_show([&] {
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        std::ostringstream out;
        IdealOptions o;
        o.max_retraces = 170;
        std::string console;
        o.console = &console;
        o.on_retrace = [&](int64_t n, const DisplaySnapshot& s) {
            // Retrace 1 shows the black set-up frame; retrace k+1 slide frame k.
            const int frame = int(n) - 1;
            const int rows = frame == 0 ? 0 : std::min(480, 3 * frame);
            if (!shows_bottom_rows(s.vram, logo, rows)) out << "retrace " << n << " wrong; ";
            // The logo's colours are in force from the first slide frame.
            bool black_dac = true;
            for (uint8_t v : s.dac) black_dac = black_dac && v == 0;
            if ((n == 1) != black_dac) out << "dac at " << n << "; ";
        };
        run_ideal(o);
        return out.str() + "done";
    });
    EXPECT_EQ(got, "done");
}

TEST(Finale, HoldsEachGreetingAndAKeyCutsThePass) {
    const std::string d = temp_dir("finale");
    copy_dir(kit_dir(), d);
    // Without a key the first pass holds 6 x 400 + 500 retraces; a key in the
    // second pass's first hold cuts each later picture to one retrace.
    const std::string trace = d + "/trace";
    const ProcResult first =
        run_program({VZ_RENDER_BIN, "--trace", trace, "--max-retraces", "16000"}, d);
    ASSERT_EQ(first.status, 0);
    const auto lines = read_lines(trace);
    long finale = -1;
    for (const auto& l : lines)
        if (l.find("music play conspir.xm") != std::string::npos) finale = std::stol(l);
    ASSERT_GT(finale, 0);
    std::vector<long> changes;
    for (const auto& l : lines) {
        const long n = std::stol(l);
        if (n > finale && l.find(" show ") != std::string::npos) changes.push_back(n - finale);
    }
    ASSERT_GE(changes.size(), 8u);
    const std::vector<long> expect = {1, 401, 801, 1201, 1601, 2001, 2401, 2901};
    EXPECT_EQ(std::vector<long>(changes.begin(), changes.begin() + 8), expect);

    const long key = finale + 2901 + 100;
    const ProcResult cut =
        run_program({VZ_RENDER_BIN, "--trace", trace, "--key-at-retrace", std::to_string(key)}, d);
    ASSERT_EQ(cut.status, 0);
    const auto cut_lines = read_lines(trace);
    std::vector<long> after;
    for (const auto& l : cut_lines) {
        const long n = std::stol(l);
        if (n > key && l.find(" show ") != std::string::npos) after.push_back(n - key);
    }
    // Pictures 2 to 7 of the second pass, one retrace each; then the end.
    EXPECT_EQ(after, (std::vector<long>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(cut_lines.back(), std::to_string(key + 6) + " exit 0");
}

}   // namespace
