// The window: its size, the renderer, the picture's place in it, fullscreen,
// the stand-in vsync for measurements, and which keys are the player's own.
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "host/realtime/options.h"
#include "platform/host.h"

struct PictureRect {
    int x, y, w, h;
};
// Where the 640x480 picture goes in an output of out_w x out_h pixels: the
// largest whole multiple that fits, centred; when not even one fits, the
// largest 4:3 rectangle.
PictureRect picture_rect(int out_w, int out_h);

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

    // Converts a picture into the texture, at the scale the window shows it.
    // The picture must stay as it is until the next convert (a resize
    // converts it again).
    void convert(const DisplaySnapshot& s);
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
    int texture_scale();
    bool fit_texture();
    void fill();
    void present_texture();
    static bool usable_surface(const SDL_Surface* sf);
    static int watch(void* self, SDL_Event* e);
    void draw_surface();
    void put_picture(uint32_t* pixels, int scale, size_t pitch, bool shared = false);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool video_ = false;   // the video subsystem is ours to quit
    bool fullscreen_ = false;
    bool vsync_ = false;
    double emulated_vsync_ = 0;   // stand-in monitor rate, Hz (0: none)
    std::chrono::steady_clock::time_point vsync_origin_ = std::chrono::steady_clock::now();
    Uint32 format_ = SDL_PIXELFORMAT_ARGB8888;
    bool gpu_scales_ = false;                  // the renderer scales on a GPU
    int scale_ = 0;                            // the texture is 640x480 times this
    const DisplaySnapshot* shown_ = nullptr;   // the picture in the texture (nullptr: black)
    // Without a renderer: the pictures go straight into the window's surface.
    bool direct_ = false;
    bool dirty_ = true;                      // a new picture for the surface
    std::atomic<bool> window_event_{true};   // a window event since the last drawing
    const SDL_Surface* surface_ = nullptr;   // the surface last drawn into, and its size
    int surface_w_ = 0, surface_h_ = 0;
    SDL_Surface* shrink_ = nullptr;   // the picture at 640x480, when the window is smaller
};
