// SPDX-License-Identifier: MIT
// Finding and reading the show's data files.
#include "platform/data_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

std::vector<std::string> data_name_matches(const std::string& dir, const std::string& name) {
    std::vector<std::string> found;
    if (name.empty() || name.find('/') != std::string::npos) return found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (::strcasecmp(e->d_name, name.c_str()) == 0) found.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
        if ((a == name) != (b == name)) return a == name;
        return a < b;
    });
    return found;
}

std::string resolve_data_name(const std::string& dir, const std::string& name) {
    // The exact name comes first whenever it is there: found without reading
    // the whole directory.
    struct stat st;
    if (!name.empty() && name.find('/') == std::string::npos &&
        ::fstatat(AT_FDCWD, (dir + "/" + name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    const auto m = data_name_matches(dir, name);
    return m.empty() ? std::string() : m.front();
}

namespace {
// Opens a plain file for reading (never blocking on a FIFO or a device); the
// descriptor in `fd`, and its status in `st`.
DataRead open_plain_file(const std::string& path, int& fd, struct stat& st) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? DataRead::missing : DataRead::failed;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return DataRead::not_a_file;
    }
    return DataRead::ok;
}
}   // namespace

DataRead DataFile::open(const std::string& path) {
    close();
    struct stat st;
    return open_plain_file(path, fd_, st);
}

size_t DataFile::read(uint8_t* to, size_t n) {
    if (fd_ < 0 || n == 0) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, to, n);
        if (got >= 0) return size_t(got);
        if (errno != EINTR) {
            failed_ = true;
            return 0;
        }
    }
}

size_t DataFile::read_all(uint8_t* to, size_t n) {
    size_t got = 0;
    while (got < n)
        if (const size_t k = read(to + got, n - got))
            got += k;
        else
            break;
    return got;
}

bool DataFile::seek(uint64_t offset) {
    return fd_ >= 0 && ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset);
}

void DataFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    failed_ = false;
}

DataRead read_data_file(const std::string& path, std::vector<uint8_t>& out, size_t limit,
                        bool* cut) {
    if (cut) *cut = false;
    out.clear();
    int fd;
    struct stat st;
    if (const DataRead r = open_plain_file(path, fd, st); r != DataRead::ok) return r;
    if (cut && uint64_t(st.st_size) > limit) {   // too large for the caller: not read at all
        ::close(fd);
        *cut = true;
        return DataRead::ok;
    }
    const size_t expected = std::min(size_t(st.st_size), limit);
    size_t got = 0;
    try {
        out.resize(expected);
        for (;;) {
            // Read into the vector while it has room; once it is full, into a
            // small buffer, so that a file of the size stat gave (the usual
            // case) is held once, not in a vector grown to twice its size.
            uint8_t probe[4096];
            const bool room = got < out.size();
            if (!room && got >= limit) break;
            const size_t want = room ? out.size() - got : std::min(sizeof probe, limit - got);
            const ssize_t n = ::read(fd, room ? out.data() + got : probe, want);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ::close(fd);
                out.clear();
                return DataRead::failed;
            }
            if (!room) out.insert(out.end(), probe, probe + n);   // the file grew
            got += size_t(n);
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        out.clear();
        out.shrink_to_fit();
        return DataRead::failed;
    }
    if (cut && got >= limit) {
        char more;
        ssize_t n;
        do n = ::read(fd, &more, 1);
        while (n < 0 && errno == EINTR);
        *cut = n > 0;
    }
    ::close(fd);
    out.resize(got);
    return DataRead::ok;
}
