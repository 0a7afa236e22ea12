// The link between the services and the machine a host installed.
#include "platform/observe.h"
#include "platform/service.h"

namespace {
Machine* installed;
ShowObserver* observer;

// A display write burst lasts until the show next calls another service.
void close_display_burst() { vga_end_burst(); }
}   // namespace

void install_machine(Machine* m) { installed = m; }
Machine* installed_machine() { return installed; }

Machine* service_machine() {
    close_display_burst();
    return installed;
}

int run_show(int (*entry)()) {
    int status;
    try {
        status = entry();
    } catch (const ShowExit& e) {
        status = e.status;
    } catch (...) {
        close_display_burst();
        throw;
    }
    close_display_burst();
    return status;
}

void set_show_observer(ShowObserver* o) { observer = o; }
ShowObserver* service_observer() { return observer; }

void observe_present() {
    if (observer) observer->on_present();
}

void observe_shot_advance(int32_t position) {
    if (observer) observer->on_shot_advance(position);
}
