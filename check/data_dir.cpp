// SPDX-License-Identifier: MIT
#include "data_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "asset_table.h"
#include "check.h"

namespace fs = std::filesystem;

namespace {

// Chooses the directory a player runs in and words the hint about where the kit is. The kit's
// place is worked out from the /proc/self/exe link, so it does not depend on the working
// directory; when the link cannot be read, the empty path passes for no installed kit.
fs::path executable_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// Whether `dir` holds any of the show's pictures and modules, under any case.
bool holds_show_files(const std::string& dir) {
    for (size_t i = 0; i < ASSET_PICTURE_COUNT; ++i)
        if (!find_case_insensitive(dir, ASSET_PICTURES[i].name).empty()) return true;
    for (const char* m : {MAIN_MODULE_NAME, FINALE_MODULE_NAME})
        if (!find_case_insensitive(dir, m).empty()) return true;
    return false;
}

std::string absolute_text(const std::string& dir) {
    std::error_code ec;
    std::string where = fs::absolute(dir, ec).lexically_normal().string();
    if (ec) where = dir;
    // The normal form of "." ends in a slash, which is dropped for the message; the size test
    // keeps the root "/" whole.
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    return where;
}

}   // namespace

std::string installed_kit_dir() {
    const fs::path bin = executable_dir();
    if (bin.empty() || runs_from_build_tree()) return "";
    return (bin / VZDEMO_KIT_FROM_BINDIR).lexically_normal().string();
}

bool runs_from_build_tree() {
    std::error_code ec;
    // Compares the directories themselves, not their spelling, so symbolic links do not matter; an
    // error counts as false.
    return fs::equivalent(executable_dir(), VZDEMO_BUILD_DIR, ec);
}

std::string where_the_kit_is() {
    const std::string kit = installed_kit_dir();
    std::error_code ec;
    if (kit.empty())
        return "the free asset kit is there after `make play` (in build/show of the source tree), "
               "or write it with vzdemo-assets DIR";
    if (fs::is_directory(kit, ec)) return "the free asset kit is installed in " + kit;
    return "the free asset kit belongs in " + kit +
           " but is not there: write it with vzdemo-assets " + kit;
}

bool enter_data_dir(const std::string& given, const char* program, std::FILE* err) {
    std::string dir = given;
    if (dir.empty()) {
        const std::string kit = installed_kit_dir();
        std::error_code ec;
        // Staying put is a success too: without a kit to fall back on, or with even one show file
        // here, nothing is entered or printed.
        if (kit.empty() || !fs::is_directory(kit, ec) || holds_show_files(".")) return true;
        std::fprintf(err, "%s: no show data in %s; playing the installed kit in %s\n", program,
                     absolute_text(".").c_str(), kit.c_str());
        dir = kit;
    }
    // This moves the whole process, so relative names opened afterwards resolve in the new
    // directory.
    if (::chdir(dir.c_str()) != 0) {
        std::fprintf(err, "%s: cannot enter the data directory %s: %s\n", program, dir.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}
