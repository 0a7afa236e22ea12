// SPDX-License-Identifier: MIT
#include "host/ideal/staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Creates the temporary file that the caller fills through temp_path(), then either renames it
// over the final name or removes it. A non-empty temp_ means that a file is pending, and discard,
// which the destructor also calls, acts only then.
bool StagedFile::create(const std::string& final_path, const std::string& suffix,
                        std::string& error) {
    discard();
    struct stat st;
    if (::stat(final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write " + final_path + ": " + std::strerror(EISDIR);
        return false;
    }
    std::string tmpl = final_path + ".XXXXXX" + suffix;
    // mkstemps overwrites the six X's in place, so it needs a writable, terminated buffer; the
    // suffix length tells it where they end.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), int(suffix.size()));
    if (fd < 0) {
        error = "cannot write " + final_path + ": " + std::strerror(errno);
        return false;
    }
    // The finished file gets the permissions a newly created one would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    final_ = final_path;
    temp_ = name.data();
    return true;
}

bool StagedFile::commit(std::string& error) {
    if (temp_.empty()) {
        error = "cannot write " + final_ + ": nothing was written";
        return false;
    }
    if (std::rename(temp_.c_str(), final_.c_str()) != 0) {
        error = "cannot write " + final_ + ": " + std::strerror(errno);
        // Comes after the message is built, because unlink may change errno.
        discard();
        return false;
    }
    // Forgetting the name keeps a later discard from touching it.
    temp_.clear();
    return true;
}

void StagedFile::discard() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}
