// DOS services: keyboard test, case-insensitive file lookup, text-mode
// reading, console output, the idle of a poll loop.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/service.h"

bool dos_kbhit() { return service_machine()->key_waiting(); }

uint32_t dos_timer_ticks() { return service_machine()->timer_ticks(); }

void dos_idle_until_tick(uint32_t ticket) { service_machine()->idle_until_tick(ticket); }

void dos_exit(int status) {
    service_machine();
    throw ShowExit{status};
}

std::string dos_resolve_name(const char* name) {
    struct stat st;
    if (::stat(name, &st) == 0) return name;
    // Only plain names in the current directory are looked up without case.
    if (std::strchr(name, '/') != nullptr) return name;
    std::string found = name;
    if (DIR* d = ::opendir(".")) {
        while (dirent* e = ::readdir(d)) {
            if (::strcasecmp(e->d_name, name) == 0) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    return found;
}

bool dos_read_file(const char* name, std::vector<uint8_t>& out) {
    service_machine();
    if (ShowObserver* o = service_observer()) o->on_file_open(name);
    const std::string path = dos_resolve_name(name);
    // Only a plain file is opened (a FIFO or a device could block the show).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // One read for the whole file, into a buffer the caller may keep.
    out.resize(size_t(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() * 2);   // the file grew
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        got += size_t(n);
    }
    ::close(fd);
    out.resize(got);
    return true;
}

std::string dos_text_mode(const std::vector<uint8_t>& raw) {
    std::string text;
    text.reserve(raw.size());
    for (uint8_t b : raw) {
        if (b == 0x1A) break;        // Ctrl-Z: end of file
        if (b == '\r') continue;     // CR LF reads as LF
        text.push_back(char(b));
    }
    return text;
}


FILE* dos_fopen(const char* name, const char* mode) {
    const bool binary = std::strchr(mode, 'b') != nullptr;
    if (std::strchr(mode, 'r') == nullptr) return nullptr;   // the show only reads
    std::vector<uint8_t> raw;
    if (!dos_read_file(name, raw)) return nullptr;
    // The stream reads the bytes already in memory: as they are in binary
    // mode, through the text-mode filter otherwise.
    struct Cookie {
        std::string text;
        size_t pos = 0;
    };
    auto* c = new Cookie{binary ? std::string(raw.begin(), raw.end()) : dos_text_mode(raw)};
    cookie_io_functions_t io{};
    io.read = [](void* p, char* buf, size_t size) -> ssize_t {
        auto* ck = static_cast<Cookie*>(p);
        const size_t n = std::min(size, ck->text.size() - ck->pos);
        std::memcpy(buf, ck->text.data() + ck->pos, n);
        ck->pos += n;
        return ssize_t(n);
    };
    io.close = [](void* p) -> int {
        delete static_cast<Cookie*>(p);
        return 0;
    };
    FILE* f = ::fopencookie(c, "r", io);
    if (!f) delete c;
    return f;
}

int dos_printf(const char* fmt, ...) {
    Machine* host = service_machine();
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return n;
    if (size_t(n) < sizeof small) {
        host->console_write(small, size_t(n));
    } else {
        std::string big(size_t(n) + 1, '\0');
        va_start(ap, fmt);
        std::vsnprintf(big.data(), big.size(), fmt, ap);
        va_end(ap);
        host->console_write(big.data(), size_t(n));
    }
    return n;
}
