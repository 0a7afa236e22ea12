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
    const auto m = data_name_matches(dir, name);
    return m.empty() ? std::string() : m.front();
}

DataRead read_data_file(const std::string& path, std::vector<uint8_t>& out, size_t limit,
                        bool* cut) {
    if (cut) *cut = false;
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? DataRead::missing : DataRead::failed;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return DataRead::not_a_file;
    }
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
