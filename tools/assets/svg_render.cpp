// SPDX-License-Identifier: MIT
#include "svg_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>
#include <stdexcept>
#include <string>

RgbaImage render_svg(std::string_view svg, int width, int height) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                                   gsize(svg.size()), &error);
    if (!handle) {
        std::string why = error ? error->message : "unreadable SVG";
        if (error) g_error_free(error);
        throw std::runtime_error("SVG: " + why);
    }
    // Releases the handle on every way out, the throw below included; the cairo objects are freed
    // by hand.
    std::unique_ptr<RsvgHandle, void (*)(gpointer)> keep(handle, g_object_unref);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, double(width), double(height)};
    const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    // Pending drawing must reach the pixel memory before it is read directly below.
    cairo_surface_flush(surface);
    if (!ok) {
        // The message is copied before g_error_free releases it.
        std::string why = error ? error->message : "cannot render";
        if (error) g_error_free(error);
        cairo_surface_destroy(surface);
        throw std::runtime_error("SVG: " + why);
    }
    RgbaImage img{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so they are stepped by stride, not by width * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            // Cairo keeps premultiplied ARGB in a native 32-bit word.
            const uint32_t v = row[x];
            const int a = int(v >> 24);
            uint8_t* out = img.at(x, y);
            out[3] = uint8_t(a);
            // A fully clear pixel has no colour to recover, and the division below needs a nonzero
            // alpha.
            if (a == 0) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            const int c[3] = {int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
            // Undoes the premultiplication, rounded to nearest: a stored 64 at alpha 128 gives
            // (16320 + 64) / 128 = 128.
            for (int k = 0; k < 3; ++k) out[k] = uint8_t(std::min(255, (c[k] * 255 + a / 2) / a));
        }
    }
    cairo_surface_destroy(surface);
    return img;
}

void composite_over(RgbaImage& base, const RgbaImage& top) {
    if (base.width != top.width || base.height != top.height)
        throw std::logic_error("composite_over: the images differ in size");
    for (size_t i = 0; i < base.rgba.size(); i += 4) {
        const int ta = top.rgba[i + 3];
        // Besides leaving the base as it is, this keeps oa above zero for the division below.
        if (ta == 0) continue;
        const int ba = base.rgba[i + 3];
        // Top alpha 128 over an opaque base gives 32640 + 32385 = 65025, stored as 255.
        const int oa = ta * 255 + ba * (255 - ta);   // times 255
        for (int k = 0; k < 3; ++k) {
            // Each colour is weighted by its share of oa: with those alphas, 200 over 100 gives
            // 9766500 / 65025, rounded to 150.
            const int num = top.rgba[i + k] * ta * 255 + base.rgba[i + k] * ba * (255 - ta);
            base.rgba[i + k] = uint8_t((num + oa / 2) / oa);
        }
        base.rgba[i + 3] = uint8_t((oa + 127) / 255);
    }
}
