// SPDX-License-Identifier: MIT
#include "host/realtime/window.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/common/argb.h"
#include "host/realtime/pacing.h"
#include "host/realtime/window_manager.h"

using Clock = std::chrono::steady_clock;

PictureRect picture_rect(int out_w, int out_h, Scaling scaling) {
    if (out_w <= 0 || out_h <= 0) return {0, 0, 0, 0};
    // The largest 4:3 rectangle.
    int w = out_w, h = out_w * 3 / 4;
    if (h > out_h) {
        h = out_h;
        w = out_h * 4 / 3;
    }
    const int k = std::min(out_w / 640, out_h / 480);
    if (k >= 1 && (scaling == Scaling::integer || 640 * k * 16 >= w * 15)) {
        w = 640 * k;
        h = 480 * k;
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

int fitting_scale(int usable_w, int usable_h, const Frame& f) {
    const int w = usable_w - f.left - f.right, h = usable_h - f.top - f.bottom;
    return std::max(1, std::min(w / 640, h / 480));
}

bool driver_shows_nothing(const char* driver, int displays, bool driver_asked_for) {
    if (!driver || displays < 1) return true;
    if (driver_asked_for) return false;   // SDL_VIDEODRIVER: what the user wants, even dummy
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

KeyUse key_use(SDL_Keycode sym, Uint16 mod) {
    if (sym == SDLK_F11) return KeyUse::fullscreen;
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) return KeyUse::fullscreen;
    if (sym == SDLK_F12) return KeyUse::screenshot;
    if (sym == SDLK_F5 || sym == SDLK_PAUSE) return KeyUse::pause;
    if (sym == SDLK_F6) return KeyUse::step;
    if (sym == SDLK_F7) return KeyUse::previous;
    if (sym == SDLK_F8) return KeyUse::next;
    if (sym == SDLK_F9) return KeyUse::restart;
    switch (sym) {
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LGUI:
    case SDLK_RGUI: return KeyUse::none;
    default: return KeyUse::show;
    }
}

namespace {
bool has_gpu() {
#ifdef __linux__
    return ::access("/dev/dri", F_OK) == 0;
#else
    return true;
#endif
}
}   // namespace

Window::Window(const RealtimeOptions& o) {
    if (!open(o)) {
        if (why_not_.empty())
            why_not_ = std::string("SDL could not open one (") + SDL_GetError() + ")";
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
}

Window::~Window() {
    if (direct_) SDL_DelEventWatch(&Window::watch, this);
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::open(const RealtimeOptions& o) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why_not_ = std::string("no display found (") + SDL_GetError() +
                   "; DISPLAY or WAYLAND_DISPLAY names one)";
        return false;
    }
    video_ = true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver_shows_nothing(driver, SDL_GetNumVideoDisplays(), asked && *asked)) {
        why_not_ = std::string("no display found (SDL fell back to its '") +
                   (driver ? driver : "none") +
                   "' video driver; DISPLAY or WAYLAND_DISPLAY names a display)";
        return false;
    }
    int scale = o.scale;
    if (scale <= 0) {
        // A first guess (room for a title bar); the frame the window manager
        // adds is known once the window is shown.
        SDL_Rect usable;
        scale = SDL_GetDisplayUsableBounds(0, &usable) == 0
                    ? fitting_scale(usable.w, usable.h, {40, 0, 0, 0})
                    : 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow("vzdemo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               640 * scale, 480 * scale, flags);
    if (!window_) return false;
    SDL_SetWindowMinimumSize(window_, 160, 120);
    if (o.scale <= 0 && !o.fullscreen) fit_to_desktop();
    if (o.fullscreen) toggle_fullscreen();
    scaling_ = o.scaling;
    emulated_vsync_ = o.host_vsync;
    // With a stand-in monitor rate the presentations must not wait for the real one.
    const Uint32 rflags = emulated_vsync_ > 0 ? 0 : SDL_RENDERER_PRESENTVSYNC;
    // Without a GPU (no DRM device: a server, a container, a CI machine)
    // OpenGL would be drawn by the CPU: the picture goes straight into the
    // window's own surface instead, before any OpenGL library is loaded.
    const bool gpu = has_gpu();
    if (gpu) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | rflags);
    if (renderer_ && renders_in_software()) {
        // An OpenGL drawn by the CPU (Mesa's llvmpipe: no GPU, as under
        // Xvfb) costs a quarter of a core and 90 MB for this 640x480
        // picture; the window's surface does the same for a fraction.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (!renderer_) {
        // The surface is the window system's own image of the window (a
        // shared-memory image on X11), shown as it is: the pictures are
        // converted into it at their scale, with nothing copied between.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (usable_surface(SDL_GetWindowSurface(window_))) {
            direct_ = true;
            SDL_AddEventWatch(&Window::watch, this);
            return true;
        }
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, rflags);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    SDL_RendererInfo info;
    const bool have_info = SDL_GetRendererInfo(renderer_, &info) == 0;
    vsync_ = have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    gpu_scales_ = have_info && !(info.flags & SDL_RENDERER_SOFTWARE);
    // The texture in the window's own format when that is 32-bit RGB (with
    // or without alpha: the pixels' top byte is 0xFF) and without a blend,
    // so that the renderer copies it to the window as it is.
    const Uint32 wf = SDL_GetWindowPixelFormat(window_);
    format_ = wf == SDL_PIXELFORMAT_RGB888 ? wf : Uint32(SDL_PIXELFORMAT_ARGB8888);
    fit_texture();   // black until the first picture
    return texture_ != nullptr;
}

// The texture's size: a GPU scales the 640x480 picture itself; for a
// software renderer the texture is the picture as large as it is shown, so
// that it is copied to the window as it is, without SDL's stretch.
PictureRect Window::texture_rect() {
    if (gpu_scales_) return {0, 0, 640, 480};
    int w = 640, h = 480;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const PictureRect r = picture_rect(w, h, scaling_);
    return {0, 0, std::max(r.w, 1), std::max(r.h, 1)};
}

// A texture of the size the picture takes in it, with the picture in it.
// Returns whether it made a new one.
bool Window::fit_texture() {
    const PictureRect t = texture_rect();
    if (texture_ && t.w == texture_w_ && t.h == texture_h_) return false;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, t.w, t.h);
    if (!texture_) return false;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    texture_w_ = t.w;
    texture_h_ = t.h;
    undrawn_ = DisplayChange::everything();
    fill();
    return true;
}

// The largest whole scale whose window, frame included, fits the desktop.
void Window::fit_to_desktop() {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    Frame f{0, 0, 0, 0};
    if (SDL_GetWindowBordersSize(window_, &f.top, &f.left, &f.bottom, &f.right) != 0) return;
    const int k = fitting_scale(usable.w, usable.h, f);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w == 640 * k && h == 480 * k) return;
    SDL_SetWindowSize(window_, 640 * k, 480 * k);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

// True when the renderer just made is OpenGL on a software rasteriser.
bool Window::renders_in_software() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    const char* n = reinterpret_cast<const char*>(name);
    return std::strstr(n, "llvmpipe") || std::strstr(n, "softpipe") || std::strstr(n, "swrast") ||
           std::strstr(n, "Software Rasterizer");
}

// Notes the window's events as they are queued (on the thread that queues
// them).
int Window::watch(void* self, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT) static_cast<Window*>(self)->window_event_.store(true);
    return 0;
}

// A window surface the conversion can write: 32-bit RGB, alpha or not (the
// pixels' top byte is 0xFF).
bool Window::usable_surface(const SDL_Surface* sf) {
    return sf && (sf->format->format == SDL_PIXELFORMAT_RGB888 ||
                  sf->format->format == SDL_PIXELFORMAT_ARGB8888);
}

void Window::convert(const DisplaySnapshot& s, const DisplayChange& change) {
    if (!shown_) undrawn_ = DisplayChange::everything();   // black until now
    shown_ = &s;
    undrawn_.add(change);
    if (direct_)
        dirty_ = true;   // drawn into the surface at the presentation
    else if (!fit_texture() && texture_)
        fill();
}

// The picture into the window's surface, where picture_rect puts it; black
// around it when the surface is new (a new window size) and the picture does
// not fill it. Returns false when all of the surface is to be shown again,
// else puts into `rects` the rows drawn anew (none: nothing).
bool Window::draw_surface(std::vector<SDL_Rect>& rects) {
    rects.clear();
    SDL_Surface* sf = SDL_GetWindowSurface(window_);
    if (!usable_surface(sf)) return false;
    // Shown, resized, exposed, fullscreen: the surface may be a new one.
    const bool fresh = window_event_.exchange(false) || sf != surface_ || sf->w != surface_w_ ||
                       sf->h != surface_h_;
    if (!fresh && !dirty_) return true;
    surface_ = sf;
    surface_w_ = sf->w;
    surface_h_ = sf->h;
    dirty_ = false;
    const PictureRect r = picture_rect(sf->w, sf->h, scaling_);
    if (fresh && (r.w != sf->w || r.h != sf->h))
        SDL_FillRect(sf, nullptr, SDL_MapRGB(sf->format, 0, 0, 0));
    if (r.w <= 0 || r.h <= 0) return false;
    if (SDL_MUSTLOCK(sf) && SDL_LockSurface(sf) != 0) return false;
    uint8_t* at =
        static_cast<uint8_t*>(sf->pixels) + size_t(r.y) * size_t(sf->pitch) + size_t(r.x) * 4;
    if (fresh) undrawn_ = DisplayChange::everything();
    draw_whole_if_needed(r.w, r.h);
    const bool whole = undrawn_.registers;
    // Only the rows that changed, and only they shown.
    for (const RowRun& run : changed_rows(undrawn_)) {
        const auto [y0, y1] = output_rows(r.w, r.h, run.first, run.end);
        put_picture(reinterpret_cast<uint32_t*>(at + size_t(y0) * size_t(sf->pitch)), r.w, r.h,
                    size_t(sf->pitch), true, run.first, run.end);
        rects.push_back({r.x, r.y + y0, r.w, y1 - y0});
    }
    undrawn_ = DisplayChange{};
    if (SDL_MUSTLOCK(sf)) SDL_UnlockSurface(sf);
    return !whole;
}

// The whole scale a picture of w x h is shown at (0: none).
int Window::whole_scale(int w, int h) const {
    const int k = w / 640;
    return k >= 1 && w == 640 * k && h == 480 * k ? k : 0;
}

// The whole picture is drawn again where the rows that changed are not
// enough: black before the first picture, or a sharp scaling whose picture
// at 640x480 is not the one drawn last.
void Window::draw_whole_if_needed(int w, int h) {
    if (!shown_ || (!whole_scale(w, h) && !argb_current_)) undrawn_ = DisplayChange::everything();
}

// The rows [first, second) of a w x h output that the picture's rows
// [first, end) go into.
std::pair<int, int> Window::output_rows(int w, int h, int first, int end) {
    if (!shown_ || (first == 0 && end == 480)) return {0, h};
    if (const int k = whole_scale(w, h)) return {first * k, end * k};
    return scaler(w, h).out_rows(first, end);
}

SharpScaler& Window::scaler(int w, int h) {
    if (!sharp_ || sharp_->out_w() != w || sharp_->out_h() != h)
        sharp_ = std::make_unique<SharpScaler>(640, 480, w, h);
    return *sharp_;
}

// The picture shown (black before the first) at w x h, the output rows that
// its rows [first, end) go into, from `pixels` on, `pitch` bytes apart: at a
// whole multiple straight from the palette indices, at any other size
// through the sharp scaler; `shared`: the window system's image, read by the
// server.
void Window::put_picture(uint32_t* pixels, int w, int h, size_t pitch, bool shared, int first,
                         int end) {
    if (!shown_) {
        for (int y = 0; y < h; ++y)
            std::memset(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * pitch, 0, size_t(w) * 4);
        return;
    }
    if (const int k = whole_scale(w, h)) {
        snapshot_rows_to_argb(*shown_, k, first, end, pixels, pitch, shared);
        argb_current_ = false;
        return;
    }
    // The picture at 640x480 is kept between pictures: rows next to the
    // changed ones are blended with them.
    argb_.resize(640 * 480);
    snapshot_rows_to_argb(*shown_, 1, first, end, argb_.data() + size_t(first) * 640, 640 * 4);
    argb_current_ = true;
    scaler(w, h).scale_rows(argb_.data(), pixels, pitch, first, end);
}

// The picture shown (black before the first) into the texture's memory: only
// the rows from the first that changed to the last.
void Window::fill() {
    draw_whole_if_needed(texture_w_, texture_h_);
    const std::vector<RowRun> runs = changed_rows(undrawn_);
    if (runs.empty()) return;
    const int first = runs.front().first, end = runs.back().end;
    const auto [y0, y1] = output_rows(texture_w_, texture_h_, first, end);
    undrawn_ = DisplayChange{};
    const SDL_Rect rows{0, y0, texture_w_, y1 - y0};
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rows, &texels, &pitch) != 0) return;
    put_picture(static_cast<uint32_t*>(texels), texture_w_, texture_h_, size_t(pitch), false, first,
                end);
    SDL_UnlockTexture(texture_);
}

void Window::present() {
    if (direct_) {
        if (!draw_surface(rects_))
            SDL_UpdateWindowSurface(window_);
        else if (!rects_.empty())
            SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
    } else {
        present_texture();
    }
    if (emulated_vsync_ > 0) {
        // The stand-in monitor refreshes on a fixed grid from the window's
        // opening; a presentation waits for its next refresh.
        const double period = 1.0 / emulated_vsync_;
        const double since = std::chrono::duration<double>(Clock::now() - vsync_origin_).count();
        const double next = (std::floor(since / period) + 1) * period;
        std::this_thread::sleep_until(vsync_origin_ + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(next)));
    }
}

void Window::present_texture() {
    fit_texture();   // the window was resized: the picture at its new size
    int w = 640, h = 480;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const PictureRect r = picture_rect(w, h, scaling_);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    if (r.w != w || r.h != h) {
        // Black around the picture.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    if (gpu_scales_ && r.w % 640 != 0)
        present_sharp_on_gpu(dst);
    else
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

// On a GPU: the picture enlarged by the next whole number with the nearest
// pixel into a texture of its own, then that smoothly to its place.
void Window::present_sharp_on_gpu(const SDL_Rect& dst) {
    const int n = std::max(1, (dst.w + 639) / 640);
    int ew = 0, eh = 0;
    if (enlarged_) SDL_QueryTexture(enlarged_, nullptr, nullptr, &ew, &eh);
    if (!enlarged_ || ew != 640 * n) {
        if (enlarged_) SDL_DestroyTexture(enlarged_);
        enlarged_ =
            SDL_RenderTargetSupported(renderer_)
                ? SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_TARGET, 640 * n, 480 * n)
                : nullptr;
        if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    }
    if (!enlarged_ || SDL_SetRenderTarget(renderer_, enlarged_) != 0) {
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        return;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, enlarged_, nullptr, &dst);
}

void Window::toggle_fullscreen() {
    if (!fullscreen_) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        by_hand_ = !has_window_manager(window_);
        SDL_Rect screen;
        if (by_hand_ &&
            SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) == 0) {
            // Nobody would carry out the request: the window covers the
            // screen, without a border.
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, screen.x, screen.y);
            SDL_SetWindowSize(window_, screen.w, screen.h);
        } else {
            by_hand_ = false;
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        fullscreen_ = true;
    } else {
        if (!by_hand_) SDL_SetWindowFullscreen(window_, 0);
        // Back to the window's own size and place, whoever resized it.
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        fullscreen_ = false;
    }
    window_event_.store(true);   // a new surface, drawn whole
}

void Window::hide() { SDL_HideWindow(window_); }

double Window::measure_refresh() {
    if (!waits_for_vsync()) return 0;
    std::vector<double> t;
    for (int i = 0; i < 36; ++i) {
        present();
        t.push_back(std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
    }
    t.erase(t.begin(), t.begin() + 6);   // the first ones fill the queue
    return measured_refresh(t);
}
