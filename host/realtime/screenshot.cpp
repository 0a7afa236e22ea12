// SPDX-License-Identifier: MIT
#include "host/realtime/screenshot.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/common/png_write.h"

namespace {

// An unset variable and an empty one both give "", so callers need only test for empty.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// XDG_PICTURES_DIR="$HOME/Pictures" from user-dirs.dirs, with $HOME expanded.
std::string from_user_dirs(const std::string& home) {
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=";
    for (std::string line; std::getline(in, line);) {
        // Matches only at the very start of the line, so commented-out entries are passed over.
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // 5 is the length of "$HOME": with home "/home/u", "$HOME/Pictures" becomes
        // "/home/u/Pictures".
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        // Only an absolute path counts; after any other value the search goes on to later lines.
        if (!v.empty() && v[0] == '/') return v;
    }
    // Also reached when the file cannot be opened, as the first getline then fails.
    return "";
}

}   // namespace

std::string pictures_dir() {
    if (std::string d = env("XDG_PICTURES_DIR"); !d.empty()) return d;
    const std::string home = env("HOME");
    if (home.empty()) return "";
    if (std::string d = from_user_dirs(home); !d.empty()) return d;
    return home + "/Pictures";
}

std::string save_player_screenshot(const DisplaySnapshot& s, const std::string& start_dir) {
    std::string why;
    const std::string at = save_screenshot(s, start_dir, &why);
    if (!at.empty()) return "screenshot saved as " + at;
    std::string said = "cannot save a screenshot in " + start_dir + ": " + why;
    const std::string pictures = pictures_dir();
    // No second place to try. The paths are compared as text, so another spelling of start_dir is
    // tried again.
    if (pictures.empty() || pictures == start_dir) return said;
    std::string why_there;
    const std::string there = save_screenshot(s, pictures, &why_there);
    // Success still reports why start_dir failed.
    if (!there.empty()) return "screenshot saved as " + there + " (" + said + ")";
    return said + "; nor in " + pictures + ": " + why_there;
}
