// SPDX-License-Identifier: MIT
// The kit's table of pictures against what the show loads: every picture the
// show opens is in the table at the size it is loaded at, and every picture
// of the table is loaded.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "check/asset_table.h"
#include "gfx/gfx.h"
#include "host/ideal/ideal_host.h"
#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace {

std::string* loads = nullptr;

// Callers set the size words to the size they expect just before the
// decoder opens the file.
void record_open(const char* name) {
    *loads += std::string(name) + " " + std::to_string(gif_width) + "x" +
              std::to_string(gif_height) + "\n";
}

TEST(AssetTable, MatchesTheLoadsOfAWholeShow) {
    const std::string d = temp_dir("loads");
    copy_dir(kit_dir(), d);
    const std::string got = with_fresh_show([&] {
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        std::string log, console;
        loads = &log;
        observe_show(nullptr, nullptr, record_open);
        IdealOptions o;
        o.console = &console;
        o.key_at_retrace = 16000;   // in the second finale pass: every picture was loaded
        run_ideal(o);
        return log;
    });
    ASSERT_EQ(got.rfind("FAILED", 0), std::string::npos) << got;

    std::map<std::string, std::set<std::string>> sizes;
    std::istringstream in(got);
    std::string name, size;
    while (in >> name >> size) {
        if (name.size() < 4 ||
            (name.substr(name.size() - 4) != ".gif" && name.substr(name.size() - 4) != ".GIF"))
            continue;
        sizes[name].insert(size);
    }
    for (const auto& [file, seen] : sizes) {
        const AssetPicture* p = find_asset_picture(file.c_str());
        ASSERT_NE(p, nullptr) << file << " is loaded but not in the table";
        EXPECT_EQ(seen,
                  std::set<std::string>{std::to_string(p->width) + "x" + std::to_string(p->height)})
            << file;
    }
    for (size_t i = 0; i < ASSET_PICTURE_COUNT; ++i)
        EXPECT_EQ(sizes.count(ASSET_PICTURES[i].name), 1u)
            << ASSET_PICTURES[i].name << " is in the table but never loaded";
}

}   // namespace
