// SPDX-License-Identifier: MIT
// vzdemo-gif: decodes a picture with the show's own decoder and writes what
// the show would see, so users can check their files.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "asset_table.h"
#include "gfx/gfx.h"
#include "host/common/png_write.h"
#include "platform/data_files.h"

namespace {
// Command-line converter from GIF to PNG or to raw palette and pixel bytes. main sorts the
// arguments, then open_picture reads the header and rewinds the file. not_a_picture and
// largest_load turn a file down before any pixel buffer is allocated. Only then does decode_gif
// read the picture from the same open file. Damaged image data still yields an output file, but
// the exit code is 1.
void usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: vzdemo-gif IN.gif OUT.png\n"
                 "       vzdemo-gif --raw IN.gif OUT\n"
                 "Decodes IN.gif as the show does. OUT.png shows the pixels through the\n"
                 "6-bit palette; --raw writes the 768 palette bytes as the show stores\n"
                 "them, then width x height pixel bytes. Prints \"WIDTH HEIGHT\"; exits 0\n"
                 "when the picture was decoded, 1 when not, 2 on a usage error.\n");
}

// The largest picture the show loads: a full-screen picture or a sprite
// slot's (the car, in its slot, is larger than the screen).
const AssetPicture& largest_load() {
    // Starting from entry 0 requires a table with at least one picture. Size means area here, and
    // of equal areas the first entry wins.
    const AssetPicture* best = &ASSET_PICTURES[0];
    for (size_t i = 1; i < ASSET_PICTURE_COUNT; ++i) {
        const AssetPicture& a = ASSET_PICTURES[i];
        if (size_t(a.width) * size_t(a.height) > size_t(best->width) * size_t(best->height))
            best = &a;
    }
    return *best;
}

// A plain file, opened to be read as the decoder goes; its header (at most
// GIF_HEADER_BYTES) in `header`.
bool open_picture(const char* path, DataFile& file, std::vector<uint8_t>& header) {
    switch (file.open(path)) {
    case DataRead::ok: {
        header.resize(GIF_HEADER_BYTES);
        // Shrinks the buffer to the bytes really read. A short file is no error here;
        // not_a_picture reports it from the size. The seek back to 0 lets the decoder start at the
        // first byte.
        header.resize(file.read_all(header.data(), header.size()));
        if (!file.failed() && file.seek(0)) return true;
        break;
    }
    case DataRead::not_a_file:
        std::fprintf(stderr, "vzdemo-gif: %s is not a plain file\n", path);
        return false;
    case DataRead::missing:
        std::fprintf(stderr, "vzdemo-gif: %s does not exist\n", path);
        return false;
    case DataRead::failed: break;
    }
    std::fprintf(stderr, "vzdemo-gif: cannot read %s\n", path);
    return false;
}

// Why the show's decoder takes nothing from this file (empty: it may).
std::string not_a_picture(const std::vector<uint8_t>& data) {
    // The size test comes first so that memcmp stays inside the data; an empty file ends here too.
    if (data.size() < 3 || std::memcmp(data.data(), "GIF", 3) != 0)
        return "does not start with \"GIF\": not a GIF picture";
    if (data.size() < GIF_HEADER_BYTES)
        return "ends after " + std::to_string(data.size()) + " bytes, inside the " +
               std::to_string(GIF_HEADER_BYTES) + " bytes of header the show reads";
    // Reading byte 791 relies on the length check above.
    if (data[791] < 2 || data[791] > 9)
        return "LZW minimum code size " + std::to_string(data[791]) + " outside 2..9";
    return "";
}
}   // namespace

int main(int argc, char** argv) {
    bool raw = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("vzdemo-gif %s\n", VZDEMO_VERSION);
            return 0;
        }
        // --raw may stand anywhere. Any other word counts as a file name, so a mistyped option
        // makes three names and ends in the usage error.
        if (!std::strcmp(argv[i], "--raw"))
            raw = true;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2) {
        usage(stderr);
        return 2;
    }
    DataFile file;
    std::vector<uint8_t> data;
    if (!open_picture(files[0], file, data)) return 1;
    // The destination is sized for the picture the file announces.
    size_t w = 0, h = 0;
    // In a GIF whose 256-colour table follows the 13-byte header, the image descriptor starts at
    // 13 + 768 = 781, with width at 786 and height at 788, low byte first: 0x40 0x01 is 320. A
    // shorter header leaves both at 0.
    if (data.size() >= 790) {
        w = size_t(data[786] | data[787] << 8);
        h = size_t(data[788] | data[789] << 8);
    }
    if (const std::string why = not_a_picture(data); !why.empty()) {
        std::fprintf(stderr, "vzdemo-gif: %s %s\n", files[0], why.c_str());
        return 1;
    }
    // Compares areas, not sides, so a long, narrow picture passes if its pixel count fits. This
    // bounds the buffers allocated below.
    if (const AssetPicture& most = largest_load();
        w * h > size_t(most.width) * size_t(most.height)) {
        std::fprintf(stderr,
                     "vzdemo-gif: %s is %zux%zu, more pixels than the show ever loads into one "
                     "picture (the largest it loads is %s, %dx%d): not decoded\n",
                     files[0], w, h, most.name, most.width, most.height);
        return 1;
    }
    // At least one byte, so that data() points to real storage even for a picture of no area; the
    // decoder is still told w * h.
    std::vector<uint8_t> pixels(w * h > 0 ? w * h : 1, 0);
    std::vector<uint8_t> pal(768, 0);
    int32_t gw = 0, gh = 0;
    GifFileInput input(file);
    int ok = 0;
    try {
        ok = decode_gif(input, pixels.data(), w * h, pal.data(), &gw, &gh);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vzdemo-gif: no memory to decode %s\n", files[0]);
        return 1;
    }
    // Printed before the result is checked, so a broken picture reports its size as well.
    std::printf("%d %d\n", gw, gh);
    if (ok != 1)
        std::fprintf(stderr,
                     "vzdemo-gif: %s: the image data ends before the end code (or is "
                     "broken); what was decoded is written\n",
                     files[0]);

    bool written;
    if (raw) {
        std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pal.data()), 768);
        out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(w * h));
        written = bool(out);
    } else {
        std::vector<uint8_t> rgb(w * h * 3);
        // Each pixel is an index to three palette bytes: pixel 5 reads entries 15 to 17. The
        // highest, 255, reaches 767, the last of the 768.
        for (size_t i = 0; i < w * h; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + size_t(c)] = widen6(pal[size_t(pixels[i]) * 3 + size_t(c)]);
        // A picture without area never reaches the PNG writer and counts as not written; in raw
        // mode it gives the palette alone.
        written = w > 0 && h > 0 && write_png_rgb(files[1], rgb.data(), int(w), int(h));
    }
    if (!written) std::fprintf(stderr, "vzdemo-gif: cannot write %s\n", files[1]);
    // Success needs both a complete decode and a written file.
    return ok == 1 && written ? 0 : 1;
}
