// vzdemo-gif: decodes a picture with the show's own decoder and writes what
// the show would see, so users can check their files.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "host/common/png_write.h"
#include "platform/data_files.h"

namespace {
void usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: vzdemo-gif IN.gif OUT.png\n"
                 "       vzdemo-gif --raw IN.gif OUT\n"
                 "Decodes IN.gif as the show does. OUT.png shows the pixels through the\n"
                 "6-bit palette; --raw writes the 768 palette bytes as the show stores\n"
                 "them, then width x height pixel bytes. Prints \"WIDTH HEIGHT\"; exits 0\n"
                 "when the picture was decoded, 1 when not, 2 on a usage error.\n");
}

// The most pixels the show ever decodes into one block (a full-screen buffer).
constexpr size_t MAX_PIXELS = BUFFER_BYTES;

// A plain file, at most the bytes the largest picture can need.
bool read_picture(const char* path, std::vector<uint8_t>& out) {
    switch (read_data_file(path, out, gif_file_bound(MAX_PIXELS))) {
    case DataRead::ok: return true;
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
    if (data.size() < 3 || std::memcmp(data.data(), "GIF", 3) != 0)
        return "does not start with \"GIF\": not a GIF picture";
    if (data.size() < GIF_HEADER_BYTES)
        return "ends after " + std::to_string(data.size()) + " bytes, inside the " +
               std::to_string(GIF_HEADER_BYTES) + " bytes of header the show reads";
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
        if (!std::strcmp(argv[i], "--raw"))
            raw = true;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2) {
        usage(stderr);
        return 2;
    }
    std::vector<uint8_t> data;
    if (!read_picture(files[0], data)) return 1;
    // The destination is sized for the picture the file announces.
    size_t w = 0, h = 0;
    if (data.size() >= 790) {
        w = size_t(data[786] | data[787] << 8);
        h = size_t(data[788] | data[789] << 8);
    }
    if (const std::string why = not_a_picture(data); !why.empty()) {
        std::fprintf(stderr, "vzdemo-gif: %s %s\n", files[0], why.c_str());
        return 1;
    }
    if (w * h > MAX_PIXELS) {
        std::fprintf(stderr,
                     "vzdemo-gif: %s is %zux%zu, more pixels than the show ever loads into one "
                     "picture (640x482): not decoded\n",
                     files[0], w, h);
        return 1;
    }
    std::vector<uint8_t> pixels(w * h > 0 ? w * h : 1, 0);
    std::vector<uint8_t> pal(768, 0);
    int32_t gw = 0, gh = 0;
    const int ok = decode_gif(data.data(), data.size(), pixels.data(), w * h, pal.data(), &gw, &gh);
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
        for (size_t i = 0; i < w * h; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + size_t(c)] = widen6(pal[size_t(pixels[i]) * 3 + size_t(c)]);
        written = w > 0 && h > 0 && write_png_rgb(files[1], rgb.data(), int(w), int(h));
    }
    if (!written) std::fprintf(stderr, "vzdemo-gif: cannot write %s\n", files[1]);
    return ok == 1 && written ? 0 : 1;
}
