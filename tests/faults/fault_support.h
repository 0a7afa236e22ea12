// SPDX-License-Identifier: MIT
// Pieces shared by the fault tests: a GIF encoder for pictures of any size,
// the kit's pictures with the sizes they are loaded at, deterministic damage.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/gfx.h"
#include "tests/support/test_support.h"

namespace rel {

// GIF87a in the subset the show reads: 256-entry colour table right after the
// screen descriptor, one image, LZW with minimum code size 8, a clear code
// whenever the table is full.
inline std::string encode_gif(int width, int height, const std::vector<uint8_t>& pixels) {
    std::string f = "GIF87a";
    auto u16 = [&](int v) {
        f += char(v & 0xFF);
        f += char((v >> 8) & 0xFF);
    };
    u16(width);
    u16(height);
    f += char(0xF7);
    f += '\0';
    f += '\0';
    for (int i = 0; i < 256; ++i) {
        f += char(i);
        f += char(255 - i);
        f += char((i * 5) & 0xFF);
    }
    f += ',';
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    f += '\0';
    f += char(8);

    std::string stream;
    uint32_t acc = 0;
    int bits = 0, size = 9;
    auto put = [&](uint32_t code) {
        acc |= code << bits;
        bits += size;
        while (bits >= 8) {
            stream += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    std::unordered_map<uint32_t, uint32_t> table;
    uint32_t next = 258;
    put(256);
    int32_t cur = -1;
    for (uint8_t p : pixels) {
        if (cur < 0) {
            cur = p;
            continue;
        }
        const uint32_t key = uint32_t(cur) << 8 | p;
        if (auto it = table.find(key); it != table.end()) {
            cur = int32_t(it->second);
            continue;
        }
        put(uint32_t(cur));
        if (next < 4096) {
            table[key] = next++;
            if (next > (1u << size) && size < 12) ++size;
        } else {
            put(256);
            table.clear();
            next = 258;
            size = 9;
        }
        cur = p;
    }
    if (cur >= 0) put(uint32_t(cur));
    put(257);
    if (bits > 0) stream += char(acc & 0xFF);
    for (size_t i = 0; i < stream.size(); i += 255) {
        const size_t n = std::min<size_t>(255, stream.size() - i);
        f += char(n);
        f += stream.substr(i, n);
    }
    f += '\0';
    f += ';';
    return f;
}

// A picture with some structure (so that the code stream has long strings
// and short ones) and colour 0 in places.
inline std::vector<uint8_t> test_pixels(int width, int height, int seed = 1) {
    std::vector<uint8_t> p(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[size_t(y) * width + x] =
                uint8_t(((x / 7 + y / 5) * seed) % 9 == 0 ? 0 : (x * 3 + y * seed) % 251 + 1);
    return p;
}

struct KitPicture {
    std::string name;
    std::string bytes;
    int width, height;   // as the file says
    bool full_screen;    // loaded into background
    size_t load_bytes;   // the block it is decoded into
};

// Every picture of the asset kit. Full-screen pictures (640 x 480) are loaded
// into a whole picture buffer, sprites into a block of their own size.
inline std::vector<KitPicture> kit_pictures() {
    std::vector<KitPicture> out;
    for (const auto& e : std::filesystem::directory_iterator(kit_dir())) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext != ".gif") continue;
        KitPicture k;
        k.name = e.path().filename().string();
        k.bytes = read_file(e.path().string());
        if (k.bytes.size() < 792) continue;
        const auto* b = reinterpret_cast<const uint8_t*>(k.bytes.data());
        k.width = b[786] | b[787] << 8;
        k.height = b[788] | b[789] << 8;
        k.full_screen = k.width == 640 && k.height == 480;
        k.load_bytes = k.full_screen ? BUFFER_BYTES : size_t(k.width) * size_t(k.height);
        out.push_back(std::move(k));
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return out;
}

inline bool is_picture_name(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext == ".gif";
}

// `flips` bytes of the file changed to other values, at places that depend
// only on the seed.
inline std::string flip_bytes(std::string bytes, int flips, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < flips && !bytes.empty(); ++i) {
        const size_t at = rng() % bytes.size();
        bytes[at] = char(uint8_t(bytes[at]) ^ uint8_t(1 + rng() % 255));
    }
    return bytes;
}

// A destination block with guard bytes on both sides.
class GuardedBlock {
public:
    static constexpr size_t GUARD = 4096;
    static constexpr uint8_t GUARD_BYTE = 0x5A;
    explicit GuardedBlock(size_t size, uint8_t fill = 0xC3)
        : size_(size), mem_(size + 2 * GUARD, GUARD_BYTE) {
        std::memset(data(), fill, size);
    }
    uint8_t* data() { return mem_.data() + GUARD; }
    size_t size() const { return size_; }
    bool guards_intact() const {
        for (size_t i = 0; i < GUARD; ++i)
            if (mem_[i] != GUARD_BYTE || mem_[GUARD + size_ + i] != GUARD_BYTE) return false;
        return true;
    }

private:
    size_t size_;
    std::vector<uint8_t> mem_;
};

// Decodes file bytes into a guarded block; the palette sink is guarded too.
struct GuardedDecode {
    int result = -1;
    bool guards = false;
    int32_t width = -1, height = -1;
    std::vector<uint8_t> pixels;   // the destination afterwards
};
inline GuardedDecode guarded_decode(const std::string& file, size_t dest_size,
                                    uint8_t fill = 0xC3) {
    GuardedBlock dest(dest_size, fill), sink(768);
    GuardedDecode g;
    g.result = decode_gif(reinterpret_cast<const uint8_t*>(file.data()), file.size(), dest.data(),
                          dest.size(), sink.data(), &g.width, &g.height);
    g.guards = dest.guards_intact() && sink.guards_intact();
    g.pixels.assign(dest.data(), dest.data() + dest.size());
    return g;
}

}   // namespace rel
