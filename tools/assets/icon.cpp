// SPDX-License-Identifier: MIT
#include "icon.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "embedded.h"
#include "host/common/png_write.h"
#include "svg_render.h"

namespace {

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

}   // namespace

bool write_icons(const std::string& dir, std::string* error) {
    const std::string_view svg = embedded_file("icon/vzdemo.svg");
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A directory that already exists is no error here.
    if (ec) return fail(error, "cannot make " + dir + ": " + ec.message());
    const std::string base = dir + "/vzdemo";
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen((base + ".svg").c_str(), "wb"),
                                                          &std::fclose);
        // Buffered data may fail only when flushed, so the result of fclose counts too. release()
        // hands the file over for that one close; after a failed or short write the pointer still
        // owns the file and closes it.
        if (!f || std::fwrite(svg.data(), 1, svg.size(), f.get()) != svg.size() ||
            std::fclose(f.release()) != 0)
            return fail(error, "cannot write " + base + ".svg");
    }
    // The first failure ends the run, and the files written before it stay.
    for (int size : ICON_SIZES) {
        RgbaImage img;
        try {
            img = render_svg(svg, size, size);
        } catch (const std::runtime_error& e) {
            // Only runtime_error becomes a message; other exceptions pass to the caller.
            return fail(error, std::string("cannot draw the icon: ") + e.what());
        }
        const std::string png = base + "-" + std::to_string(size) + ".png";
        if (!write_png_rgba(png, img.rgba.data(), size, size))
            return fail(error, "cannot write " + png);
    }
    return true;
}
