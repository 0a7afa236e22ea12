// SPDX-License-Identifier: MIT
#include "host/ideal/frames.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/common/png_write.h"

// Writes chosen retraces as numbered PNG files and keeps the tally for a closing message. open
// comes first, as it stores the directory and range; write does not check the range, which the
// caller does through wants. Only a successful write changes the count and the first and last
// numbers that summary reports.
std::string frame_file_name(const std::string& dir, int64_t retrace) {
    char name[32];
    // Retrace 7 gives frame-000007.png; even the longest 64-bit number fits in 32 bytes.
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(retrace));
    return (dir.empty() ? std::string(".") : dir) + "/" + name;
}

bool FrameWriter::open(const std::string& dir, int64_t from, int64_t to) {
    dir_ = dir;
    from_ = from;
    to_ = to;
    struct stat st;
    if (::mkdir(dir.c_str(), 0777) != 0 &&
        !(errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        // EEXIST here means that the name belongs to something other than a directory, hence
        // ENOTDIR.
        std::fprintf(stderr, "vzdemo-render: cannot make %s: %s\n", dir.c_str(),
                     std::strerror(errno == EEXIST ? ENOTDIR : errno));
        return false;
    }
    return true;
}

bool FrameWriter::write(int64_t retrace, const DisplaySnapshot& shown) {
    const std::string f = frame_file_name(dir_, retrace);
    if (!write_snapshot_png(f, shown, 1)) {
        std::fprintf(stderr, "vzdemo-render: cannot write %s: %s\n", f.c_str(),
                     errno ? std::strerror(errno) : "write error");
        return false;
    }
    if (count_ == 0) first_ = retrace;
    last_ = retrace;
    ++count_;
    return true;
}

std::string FrameWriter::summary() const {
    if (count_ == 0)
        return "no frames written to " + dir_ + ": the run ended before retrace " +
               std::to_string(from_);
    auto name = [&](int64_t n) {
        // An empty directory gives "./" before the name, which is cut off again.
        const std::string f = frame_file_name("", n);
        return f.substr(f.rfind('/') + 1);
    };
    return std::to_string(count_) + (count_ == 1 ? " frame" : " frames") + " written to " + dir_ +
           " (" + name(first_) + (count_ > 1 ? " to " + name(last_) : std::string()) + ")";
}
