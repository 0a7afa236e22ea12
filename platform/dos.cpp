// SPDX-License-Identifier: MIT
// DOS services: keyboard test, case-insensitive file lookup, text-mode
// reading, console output, the idle of a poll loop.
#include "platform/dos.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/data_files.h"
#include "platform/service.h"

// Without a machine no key is waiting, no time passes and the console output
// goes nowhere.
bool dos_kbhit() {
    Machine* host = service_machine();
    return host && host->key_waiting();
}

uint32_t dos_timer_ticks() {
    Machine* host = service_machine();
    return host ? host->timer_ticks() : 0;
}

void dos_idle_until_tick(uint32_t ticket) {
    if (Machine* host = service_machine()) host->idle_until_tick(ticket);
}

void dos_exit(int status) {
    service_machine();
    throw ShowExit{status};
}

namespace {
// A name in the current directory as DOS finds it: the exact name, otherwise
// the first name in byte order that matches without regard to case (the
// given one when nothing matches).
std::string dos_resolve_name(const char* name) {
    std::string found = resolve_data_name(".", name);
    return found.empty() ? std::string(name) : found;
}

// Text-mode filter used by dos_fopen: CR dropped, Ctrl-Z ends.
std::string dos_text_mode(const std::vector<uint8_t>& raw) {
    std::string text;
    text.reserve(raw.size());
    for (uint8_t b : raw) {
        if (b == 0x1A) break;      // Ctrl-Z: end of file
        if (b == '\r') continue;   // CR LF reads as LF
        text.push_back(char(b));
    }
    return text;
}
}   // namespace

bool dos_read_file(const char* name, std::vector<uint8_t>& out, size_t limit, bool* cut) {
    service_machine();
    if (ShowObserver* o = service_observer()) o->on_file_open(name);
    // Only a plain file is read (a FIFO or a device could block the show),
    // and no more of it than the caller can use.
    return read_data_file(dos_resolve_name(name), out, limit, cut) == DataRead::ok;
}

bool dos_open_file(const char* name, DataFile& file) {
    service_machine();
    if (ShowObserver* o = service_observer()) o->on_file_open(name);
    return file.open(dos_resolve_name(name)) == DataRead::ok;
}

FILE* dos_fopen(const char* name, const char* mode) {
    const bool binary = std::strchr(mode, 'b') != nullptr;
    if (std::strchr(mode, 'r') == nullptr) return nullptr;   // the show only reads
    std::vector<uint8_t> raw;
    if (!dos_read_file(name, raw, DOS_FOPEN_LIMIT)) return nullptr;
    // The stream reads the bytes already in memory: as they are in binary
    // mode, through the text-mode filter otherwise.
    struct Cookie {
        std::string text;
        size_t pos = 0;
    };
    Cookie* c;
    try {
        c = new Cookie{binary ? std::string(raw.begin(), raw.end()) : dos_text_mode(raw)};
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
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
    if (n < 0 || !host) return n;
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
