// SPDX-License-Identifier: MIT
// The window: its size, the renderer, the picture's place in it, fullscreen,
// the stand-in vsync for measurements, and which keys are the player's own.
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/common/sharp_scale.h"
#include "host/realtime/options.h"
#include "platform/host.h"

struct PictureRect {
    int x, y, w, h;
};
// Where the 640x480 picture goes in an output of out_w x out_h device pixels,
// centred. Sharp: the largest 4:3 rectangle that fits, or the largest whole
// multiple where that fills nearly as much (15/16 of the width or more).
// Integer: the largest whole multiple that fits. When not even 640x480 fits,
// the largest 4:3 rectangle either way.
PictureRect picture_rect(int out_w, int out_h, Scaling scaling = Scaling::sharp);

// The largest whole scale (at least 1) whose window, with the frame the
// window manager adds around it, fits the usable desktop area.
struct Frame {
    int top, left, bottom, right;
};
int fitting_scale(int usable_w, int usable_h, const Frame& frame);

// Whether SDL's video driver shows nothing a user could see (offscreen,
// dummy, or no screen at all) when SDL picked it by itself.
bool driver_shows_nothing(const char* driver, int displays, bool driver_asked_for);

// What a key press is to the player.
enum class KeyUse {
    fullscreen,   // F11, Alt+Enter
    screenshot,   // F12
    pause,        // F5, Pause: pause or go on
    step,         // F6: one retrace on while paused
    previous,     // F7: the chapter before (or this one's beginning)
    next,         // F8: the next chapter
    restart,      // F9: the show from its start
    none,         // a modifier alone: part of a shortcut being typed
    show,         // any other key: the show's key
};
KeyUse key_use(SDL_Keycode sym, Uint16 mod);

class Window {
public:
    // Opens the window; ok() is false when there is no display to show it on.
    explicit Window(const RealtimeOptions& o);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    bool ok() const { return direct_ || texture_ != nullptr; }
    // Why there is no window, when ok() is false.
    const std::string& why_not() const { return why_not_; }

    // Converts a picture into the texture, at the scale the window shows it:
    // only where it differs from the picture converted before (`change`).
    // The picture must stay as it is until the next convert (a resize
    // converts it again).
    void convert(const DisplaySnapshot& s,
                 const DisplayChange& change = DisplayChange::everything());
    // Shows the texture; returns when the monitor has taken it (at its vsync).
    void present();
    void toggle_fullscreen();
    void hide();
    // The monitor's rate as the presentations see it (0: no steady vsync).
    double measure_refresh();
    // The presentations wait for a vsync (a real or the stand-in one).
    bool waits_for_vsync() const { return vsync_ || emulated_vsync_ > 0; }

private:
    bool open(const RealtimeOptions& o);
    void fit_to_desktop();
    bool renders_in_software();
    PictureRect texture_rect();
    bool fit_texture();
    void fill();
    void present_texture();
    static bool usable_surface(const SDL_Surface* sf);
    static int watch(void* self, SDL_Event* e);
    bool draw_surface(std::vector<SDL_Rect>& rects);
    void draw_whole_if_needed(int w, int h);
    void put_picture(uint32_t* pixels, int w, int h, size_t pitch, bool shared = false,
                     int first = 0, int end = 480);
    int whole_scale(int w, int h) const;
    std::pair<int, int> output_rows(int w, int h, int first, int end);
    SharpScaler& scaler(int w, int h);
    void present_sharp_on_gpu(const SDL_Rect& dst);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool video_ = false;   // the video subsystem is ours to quit
    std::string why_not_;
    bool fullscreen_ = false;
    bool by_hand_ = false;                // fullscreen made by the player (no window manager)
    SDL_Rect windowed_{0, 0, 640, 480};   // the window's place and size before fullscreen
    bool vsync_ = false;
    double emulated_vsync_ = 0;   // stand-in monitor rate, Hz (0: none)
    std::chrono::steady_clock::time_point vsync_origin_ = std::chrono::steady_clock::now();
    Uint32 format_ = SDL_PIXELFORMAT_ARGB8888;
    bool gpu_scales_ = false;   // the renderer scales on a GPU
    Scaling scaling_ = Scaling::sharp;
    int texture_w_ = 0, texture_h_ = 0;    // the texture's size
    SDL_Texture* enlarged_ = nullptr;      // GPU sharp scaling: the picture times a whole number
    std::vector<uint32_t> argb_;           // the picture at 640x480, before sharp scaling
    bool argb_current_ = false;            // argb_ is the picture drawn last
    std::unique_ptr<SharpScaler> sharp_;   // for the size the picture is shown at
    const DisplaySnapshot* shown_ = nullptr;   // the picture in the texture (nullptr: black)
    // Where the picture differs from what the texture or the surface holds.
    DisplayChange undrawn_ = DisplayChange::everything();
    std::vector<SDL_Rect> rects_;   // the surface's rows drawn anew
    // Without a renderer: the pictures go straight into the window's surface.
    bool direct_ = false;
    bool dirty_ = true;                      // a new picture for the surface
    std::atomic<bool> window_event_{true};   // a window event since the last drawing
    const SDL_Surface* surface_ = nullptr;   // the surface last drawn into, and its size
    int surface_w_ = 0, surface_h_ = 0;
};
