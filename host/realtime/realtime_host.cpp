// SPDX-License-Identifier: MIT
#include "host/realtime/realtime_host.h"

#include <SDL.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "host/realtime/library_noise.h"
#include "host/realtime/pacing.h"
#include "host/realtime/realtime_machine.h"
#include "host/realtime/screenshot.h"
#include "host/realtime/terminal.h"
#include "host/realtime/window.h"
#include "platform/host.h"
#include "platform/music.h"

namespace {

// The player's own commands, carried out one after the other: a jump or a
// step waits for the one before it.
enum class Command { pause, step, previous, next, restart, screenshot };

// The window's events: the player's keys, the show's key, closing.
struct EventHandler {
    RealtimeMachine& m;
    Window& win;
    std::string start_dir;   // where the user started the player
    std::deque<Command> commands{};
    bool hidden = false;
    bool redraw = true;   // the window needs the picture again (shown, resized, exposed)

    void operator()(const SDL_Event& e) {
        if (e.type == SDL_WINDOWEVENT) {
            redraw = true;
        } else if (e.type == SDL_QUIT) {
            m.press_key();
            if (!hidden) win.hide();
            hidden = true;
        } else if (e.type == SDL_KEYDOWN) {
            const SDL_KeyboardEvent& k = e.key;
            switch (key_use(k.keysym.sym, k.keysym.mod)) {
            case KeyUse::fullscreen:
                if (!k.repeat) win.toggle_fullscreen();
                break;
            case KeyUse::screenshot:
                if (!k.repeat) screenshot();
                break;
            case KeyUse::pause:
                if (!k.repeat) commands.push_back(Command::pause);
                break;
            case KeyUse::step: commands.push_back(Command::step); break;
            case KeyUse::previous:
                if (!k.repeat) commands.push_back(Command::previous);
                break;
            case KeyUse::next:
                if (!k.repeat) commands.push_back(Command::next);
                break;
            case KeyUse::restart:
                if (!k.repeat) commands.push_back(Command::restart);
                break;
            case KeyUse::none: break;
            case KeyUse::show: m.press_key(); break;
            }
        }
    }
    // Carries out the commands that can be now.
    void run_commands() {
        while (!commands.empty() && !m.busy()) {
            const Command c = commands.front();
            if (c == Command::screenshot && m.shown_retrace() != m.retraces()) return;
            commands.pop_front();
            switch (c) {
            case Command::pause:
                m.set_paused(!m.paused());
                if (!m.paused()) std::fprintf(stderr, "vzdemo: playing\n");
                break;
            case Command::step: m.step(); break;
            case Command::previous: m.jump(RealtimeMachine::Jump::previous); break;
            case Command::next: m.jump(RealtimeMachine::Jump::next); break;
            case Command::restart: m.jump(RealtimeMachine::Jump::start); break;
            case Command::screenshot: screenshot(); break;
            }
        }
    }
    void screenshot() {
        const std::string said = save_player_screenshot(*m.last_frame(), start_dir);
        std::fprintf(stderr, "vzdemo: %s\n", said.c_str());
    }
};

// VZDEMO_CONTROL: the player's commands to carry out from the start, as
// its keys would give them (pause step previous next start screenshot).
std::deque<Command> control_script() {
    std::deque<Command> commands;
    if (const char* script = std::getenv("VZDEMO_CONTROL")) {
        std::istringstream words(script);
        for (std::string w; words >> w;) {
            static const std::pair<const char*, Command> NAMES[] = {
                {"pause", Command::pause},       {"step", Command::step},
                {"previous", Command::previous}, {"next", Command::next},
                {"start", Command::restart},     {"screenshot", Command::screenshot}};
            for (const auto& [name, c] : NAMES)
                if (w == name) commands.push_back(c);
        }
    }
    return commands;
}

// Presents the retraces until the show is done, carrying out `commands` first.
void presentation_loop(RealtimeMachine& m, Window& win, PacingLog& pacing_log,
                       const std::string& start_dir, std::deque<Command> commands) {
    EventHandler handle{m, win, start_dir};
    handle.commands = std::move(commands);
    while (!m.show_done()) {
        handle.run_commands();
        SDL_Event e;
        if (m.locked()) {
            // Vsync pacing: each presentation waits for the monitor, and
            // each vsync is one emulated retrace.
            while (SDL_PollEvent(&e)) handle(e);
            const RealtimeMachine::Taken t = m.take_retraces();
            if (t.picture) win.convert(*t.picture, t.change);
            win.present();
            pacing_log.note(m.shown_retrace(), true, m.late_retraces());
            m.vsync_returned();
            continue;
        }
        // Timer pacing: show the latest retrace at the next vsync. The
        // timer wakes the window for new pictures, and the show's end wakes
        // it too; a retrace that shows the picture of the one before is left
        // on screen as it is. Only a command waiting for the one before it
        // is looked at again soon.
        if (SDL_WaitEventTimeout(&e, handle.commands.empty() ? 1000 : 10)) {
            do handle(e);
            while (SDL_PollEvent(&e));
        }
        const RealtimeMachine::Taken t = m.take_retraces();
        if (t.picture) win.convert(*t.picture, t.change);
        if (t.picture || handle.redraw) {
            win.present();
            handle.redraw = false;
        }
        if (t.any) pacing_log.note(m.shown_retrace(), false, m.late_retraces());
    }
}

}   // namespace

int run_realtime(const RealtimeOptions& options) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(0);
    quiet_library_probes(true);   // the player itself says what it found
    auto m = std::make_unique<RealtimeMachine>(options);
    install_machine(m.get());

    // The handlers go in before the terminal is put in raw mode, so that a
    // signal never leaves it that way.
    signals_install(m->key_flag());

    auto win = std::make_unique<Window>(options);
    quiet_library_probes(false);
    if (!win->ok()) {
        std::fprintf(stderr, "vzdemo: playing without a window: %s\n", win->why_not().c_str());
        win.reset();
        m->take_terminal_keys(terminal_enter_raw());
    } else {
        m->set_wake_event(SDL_RegisterEvents(1));
        bool lock = false;
        if (options.pacing == Pacing::vsync)
            lock = win->waits_for_vsync();
        else if (options.pacing == Pacing::automatic)
            lock = locks_to_vsync(win->measure_refresh(), options.refresh);
        m->set_locked(lock);
    }
    PacingLog pacing_log(options.pacing_log);
    m->wake_every_retrace(pacing_log.on());   // the log notes every retrace

    // A script that starts with a pause is paused before the show's first
    // retrace, wherever the window is by then.
    std::deque<Command> commands = control_script();
    if (!commands.empty() && commands.front() == Command::pause) {
        m->set_paused(true);
        commands.pop_front();
    }
    int status = 0;
    set_show_observer(m->chapter_observer());
    std::thread show([&] {
        pthread_setname_np(pthread_self(), "vzdemo-show");   // as top -H lists it
        for (;;) {
            try {
                status = run_show();
                break;
            } catch (const RealtimeMachine::Restart&) {
                m->begin_run();   // a jump: the show again, replayed to its place
            }
        }
        music_close();
        m->show_finished();
    });
    if (win)
        presentation_loop(*m, *win, pacing_log,
                          options.start_dir.empty() ? "." : options.start_dir,
                          std::move(commands));
    show.join();
    set_show_observer(nullptr);
    signals_forget_key();
    win.reset();
    terminal_restore();
    install_machine(nullptr);
    m.reset();
    SDL_Quit();
    std::fflush(stdout);
    if (const int sig = signal_seen()) return 128 + sig;
    return status;
}
