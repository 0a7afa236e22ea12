// SPDX-License-Identifier: MIT
#include "host/realtime/library_noise.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<bool> quiet_now{false};

// ALSA's handler (snd_lib_error_handler_t): nothing.
void alsa_says(const char*, int, const char*, int, const char*, ...) {}

// Wayland's client log handler.
void wayland_says(const char* fmt, va_list ap) {
    if (quiet_now.load()) return;
    std::vfprintf(stderr, fmt, ap);
}

// The libraries are loaded here (and kept) so that the handlers are set in
// the very instances SDL loads later by the same names.
void install_handlers() {
    if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (auto set =
                reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler")))
            set(alsa_says);
    }
    if (void* wl = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_GLOBAL)) {
        using Handler = void (*)(const char*, va_list);
        if (auto set =
                reinterpret_cast<void (*)(Handler)>(::dlsym(wl, "wl_log_set_handler_client")))
            set(wayland_says);
    }
}

}   // namespace

void quiet_library_probes(bool quiet) {
    static const bool installed = (install_handlers(), true);
    (void)installed;
    quiet_now.store(quiet);
}
