// SPDX-License-Identifier: MIT
#include "icon.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace vzassets {

namespace {

struct GObjectUnref {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

bool render_png(RsvgHandle* svg, int size, const std::string& path, std::string* error) {
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
    std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, double(size), double(size)};
    GError* gerr = nullptr;
    if (!rsvg_handle_render_document(svg, cr.get(), &viewport, &gerr)) {
        std::string what = gerr ? gerr->message : "unknown error";
        if (gerr) g_error_free(gerr);
        return fail(error, "cannot render the icon: " + what);
    }
    cairo_surface_flush(surface.get());
    if (cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
        return fail(error, "cannot write " + path);
    return true;
}

}   // namespace

bool write_icons(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(error, "cannot make " + dir + ": " + ec.message());
    const std::string base = dir + "/vzdemo";
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen((base + ".svg").c_str(), "wb"),
                                                          &std::fclose);
        const size_t n = std::strlen(ICON_SVG);
        if (!f || std::fwrite(ICON_SVG, 1, n, f.get()) != n || std::fclose(f.release()) != 0)
            return fail(error, "cannot write " + base + ".svg");
    }
    GError* gerr = nullptr;
    std::unique_ptr<RsvgHandle, GObjectUnref> svg(rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(ICON_SVG), std::strlen(ICON_SVG), &gerr));
    if (!svg) {
        std::string what = gerr ? gerr->message : "unknown error";
        if (gerr) g_error_free(gerr);
        return fail(error, "cannot read the icon: " + what);
    }
    for (int size : ICON_SIZES)
        if (!render_png(svg.get(), size, base + "-" + std::to_string(size) + ".png", error))
            return false;
    return true;
}

}   // namespace vzassets
