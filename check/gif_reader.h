// SPDX-License-Identifier: MIT
// Reading GIF files as the show does: what a file's header says, and the
// show's own decoder over a whole file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a file's header says, as far as the show's decoder cares.
struct GifFacts {
    bool is_gif = false;
    bool has_global_table = false;
    int global_table_entries = 0;   // 2..256
    bool has_extension = false;     // an extension block before the image
    bool has_image = false;         // an image descriptor was found
    bool local_table = false;
    bool interlaced = false;
    int width = 0, height = 0;   // from the image descriptor
    int min_code_size = 0;
};
GifFacts inspect_gif(const std::vector<uint8_t>& file);

// The most pixels decode_gif takes on (4096 x 4096): a header may announce 65535 x 65535.
inline constexpr size_t MAX_DECODED_PIXELS = size_t(1) << 24;

// Decodes with the show's own decoder (fixed offsets). Pixels are width*height bytes; false
// when the file is not in the subset, the code stream is broken, or the picture has more than
// MAX_DECODED_PIXELS pixels.
struct DecodedGif {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};   // 8-bit values as stored in the file (a Palette)
};
bool decode_gif(const std::vector<uint8_t>& file, DecodedGif& out, std::string* error = nullptr);
// The same for the file at `path`, read as the show reads it: as the decoder goes, so that a
// legal picture decodes whole whatever its file's size.
bool decode_gif_file(const std::string& path, DecodedGif& out, std::string* error = nullptr);
