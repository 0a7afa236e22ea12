// SPDX-License-Identifier: MIT
#include "host/common/png_write.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host.h"

namespace {
// `channels`: 3 for RGB, 4 for RGBA.
bool write_png_to(std::FILE* f, const uint8_t* rgb, int width, int height, int level,
                  int channels = 3) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // No error handlers were given, so libpng reports a failure in the calls below by jumping back
    // here, where setjmp then returns nonzero. Both pointers are set before setjmp and not changed
    // between it and a jump, so they are still valid to destroy.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    // A negative level keeps the library's default compression.
    if (level >= 0) png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * size_t(width) * channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}   // namespace

void snapshot_to_rgb(const DisplaySnapshot& s, uint8_t* rgb) {
    if (s.mode != 0x101) {
        std::memset(rgb, 0, 640 * 480 * 3);
        return;
    }
    uint8_t lut[256][3];
    // Widens the 256 colours once, so that each pixel below is only a three-byte copy.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) lut[i][c] = widen6(s.dac[i * 3 + c]);
    for (size_t i = 0; i < 640 * 480; ++i) std::memcpy(rgb + i * 3, lut[s.vram[i]], 3);
}

bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height, int level) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = write_png_to(f, rgb, width, height, level);
    // fclose comes first so that the file is closed even after a failed write; its result counts
    // because buffered bytes may only reach the disk here.
    return (std::fclose(f) == 0) && ok;
}

bool write_png_rgba(const std::string& path, const uint8_t* rgba, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = write_png_to(f, rgba, width, height, -1, 4);
    return (std::fclose(f) == 0) && ok;
}

bool write_snapshot_png(const std::string& path, const DisplaySnapshot& s, int level) {
    std::vector<uint8_t> rgb(640 * 480 * 3);
    snapshot_to_rgb(s, rgb.data());
    return write_png_rgb(path, rgb.data(), 640, 480, level);
}

std::string save_screenshot(const DisplaySnapshot& s, const std::string& dir, std::string* error) {
    auto fail = [&](int e) {
        if (error) *error = std::strerror(e);
        return std::string();
    };
    std::vector<uint8_t> rgb(640 * 480 * 3);
    snapshot_to_rgb(s, rgb.data());
    for (int i = 1; i < 1000000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "vzdemo-%04d.png", i);
        const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + name;
        // O_EXCL makes creation fail with EEXIST when the name is taken, so an existing picture is
        // not overwritten, even if another process creates it at the same moment. With 0001 and
        // 0002 present, the third try gets 0003.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(errno);
        }
        std::FILE* f = ::fdopen(fd, "wb");
        if (!f) {
            // Saved first, because close and unlink may change errno.
            const int e = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return fail(e);
        }
        // Cleared so that an older, unrelated error is not reported for this write.
        errno = 0;
        const bool ok = write_png_to(f, rgb.data(), 640, 480, -1);
        const int e = errno;
        if (std::fclose(f) != 0 || !ok) {
            // Takes errno as it stands after fclose, then the value saved after writing, then EIO,
            // since libpng can fail without setting errno. The incomplete file is removed in each
            // case.
            const int why = errno ? errno : e ? e : EIO;
            ::unlink(path.c_str());
            return fail(why);
        }
        return path;
    }
    // Reached only when all 999999 names are taken.
    return fail(EEXIST);
}
