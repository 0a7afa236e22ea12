// SPDX-License-Identifier: MIT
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

void program_reset() {
    // A burst left open by this thread holds the lock vga_reset takes.
    close_display_burst();
    music_reset();
    vga_reset();
    show_reset();
}

int run_show() {
    int status;
    try {
        program_reset();
        status = show_main();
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
    if (!observer) return;
    observer->on_shot_advance(position);
    observer->on_phase({ShowPhase::main_part, position, 0});
}

void observe_refresh_rate(int32_t rate) {
    if (observer) observer->on_refresh_rate(rate);
}

void observe_intro() {
    if (observer) observer->on_phase({ShowPhase::intro, 0, 0});
}

void observe_main_part() {
    if (observer) observer->on_phase({ShowPhase::main_part, 0, 0});
}

void observe_finale_pass(int32_t pass) {
    if (observer) observer->on_phase({ShowPhase::finale, 0, pass});
}
