// SPDX-License-Identifier: MIT
#include "host/realtime/window_manager.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

bool has_window_manager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    // The X library is SDL's own, already loaded: its functions are looked
    // up rather than linked, so that the player needs no X library where
    // SDL uses another driver.
    void* x = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x) return true;
    auto intern =
        reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(::dlsym(x, "XInternAtom"));
    auto property =
        reinterpret_cast<int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                 unsigned long*, unsigned long*, unsigned char**)>(
            ::dlsym(x, "XGetWindowProperty"));
    auto free_data = reinterpret_cast<int (*)(void*)>(::dlsym(x, "XFree"));
    auto root_of = reinterpret_cast<::Window (*)(Display*)>(::dlsym(x, "XDefaultRootWindow"));
    bool found = true;
    if (intern && property && free_data && root_of) {
        // A window manager that follows the desktop conventions names its
        // check window on the root window.
        Display* d = info.info.x11.display;
        const Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", True);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        found = check != 0 &&
                property(d, root_of(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                         &after, &data) == Success &&
                data && items == 1;
        if (data) free_data(data);
    }
    ::dlclose(x);
    return found;
#else
    (void)window;
    return true;
#endif
}
