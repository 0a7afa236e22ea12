// SPDX-License-Identifier: MIT
#include "gif_reader.h"

#include <cstring>

#include "gfx/gfx.h"
#include "platform/data_files.h"

// Reads GIF files in two ways. inspect_gif walks the blocks wherever they lie and reports what it
// finds, while decode_from takes fixed offsets and runs the show's decoder. decode_gif and
// decode_gif_file differ only in the input they hand to decode_from: bytes in memory, or an open
// file of which just the header is loaded first.
GifFacts inspect_gif(const std::vector<uint8_t>& f) {
    GifFacts g;
    if (f.size() < 13 || std::memcmp(f.data(), "GIF", 3) != 0) return g;
    g.is_gif = true;
    const uint8_t flags = f[10];
    g.has_global_table = flags & 0x80;
    // The low three bits give 2 entries for 0 up to 256 for 7.
    g.global_table_entries = g.has_global_table ? 2 << (flags & 7) : 0;
    size_t p = 13 + size_t(g.global_table_entries) * 3;
    // Skip extension blocks, noting that there was one.
    while (p < f.size() && f[p] == 0x21) {
        g.has_extension = true;
        // Steps over the introducer and label; each sub-block is then its length byte plus that
        // many bytes, up to a zero length. In a cut file p runs past the end, which the descriptor
        // test below catches.
        p += 2;
        while (p < f.size() && f[p] != 0) p += f[p] + 1u;
        ++p;
    }
    if (p + 10 > f.size() || f[p] != 0x2C) return g;
    g.has_image = true;
    g.width = f[p + 5] | (f[p + 6] << 8);
    g.height = f[p + 7] | (f[p + 8] << 8);
    const uint8_t iflags = f[p + 9];
    g.local_table = iflags & 0x80;
    g.interlaced = iflags & 0x40;
    size_t q = p + 10 + (g.local_table ? (2u << (iflags & 7)) * 3 : 0);
    // Stays 0 when the file ends before this byte.
    if (q < f.size()) g.min_code_size = f[q];
    return g;
}

namespace {
// `f` holds the file's first bytes (at least its header, where it has one); `in` gives the
// whole file from its start.
bool decode_from(const std::vector<uint8_t>& f, GifInput& in, DecodedGif& out, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (f.size() < GIF_HEADER_BYTES || std::memcmp(f.data(), "GIF", 3) != 0)
        return fail("not a GIF");
    // A 256-colour table fills bytes 13 to 780, so the image descriptor starts at 781, its width
    // at 786 and the code size at 791.
    std::memcpy(out.palette.data(), f.data() + 13, 768);
    out.width = f[786] | (f[787] << 8);
    out.height = f[788] | (f[789] << 8);
    const int min = f[791];
    if (min < 2 || min > 9) return fail("LZW minimum code size outside 2..9");
    const size_t total = size_t(out.width) * out.height;
    if (total > MAX_DECODED_PIXELS)
        return fail("is " + std::to_string(out.width) + "x" + std::to_string(out.height) +
                    ", more pixels than a picture can have here (" +
                    std::to_string(MAX_DECODED_PIXELS) + ")");
    // The show's own decoder, with room for one pixel more than the picture holds: a stream
    // that fills it holds too many.
    out.pixels.assign(total + 1, 0);
    uint8_t colours[768];
    int32_t w = 0, h = 0;
    size_t decoded = 0;
    const int ok = ::decode_gif(in, out.pixels.data(), total + 1, colours, &w, &h, &decoded);
    out.pixels.resize(total);
    if (!ok) return fail("the image data ends before the end code (or is broken)");
    // A 2x2 picture has room for 5 pixels: a count of 3 is too few, 5 too many, and only 4 passes.
    if (decoded != total) return fail("the image data does not hold width x height pixels");
    return true;
}
}   // namespace

bool decode_gif(const std::vector<uint8_t>& f, DecodedGif& out, std::string* error) {
    GifMemoryInput in(f.data(), f.size());
    return decode_from(f, in, out, error);
}

bool decode_gif_file(const std::string& path, DecodedGif& out, std::string* error) {
    DataFile file;
    std::vector<uint8_t> header(GIF_HEADER_BYTES);
    // Shrinks to the bytes really read, so a short file fails the length test in decode_from.
    if (file.open(path) == DataRead::ok) header.resize(file.read_all(header.data(), header.size()));
    // The decoder needs the file from its start, and reading the header has moved the position.
    if (file.failed() || !file.seek(0)) {
        if (error) *error = "cannot be read";
        return false;
    }
    GifFileInput in(file);
    return decode_from(header, in, out, error);
}
