// SPDX-License-Identifier: MIT
// Hand-made GIF streams and a reference decode through giflib.
#pragma once
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Codes written least significant bit first, each with the width given.
struct CodeWriter {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int nbits = 0;
    void put(uint32_t code, int width) {
        acc |= code << nbits;
        nbits += width;
        while (nbits >= 8) {
            bytes.push_back(uint8_t(acc));
            acc >>= 8;
            nbits -= 8;
        }
    }
    std::vector<uint8_t> finish() {
        if (nbits > 0) bytes.push_back(uint8_t(acc));
        acc = 0;
        nbits = 0;
        return bytes;
    }
};

// Tracks the decoder's code width the way an encoder must: the first code
// after a clear adds no entry, every later one adds one until the table is
// full, and the width grows once the next free entry reaches the limit.
struct CodeStream {
    int minimum;
    int size;
    uint32_t limit, next_free;
    bool after_clear = true;
    CodeWriter w;
    explicit CodeStream(int min_size) : minimum(min_size) { reset(); }
    void reset() {
        size = minimum + 1;
        limit = 1u << size;
        next_free = (1u << minimum) + 2;
        after_clear = true;
    }
    uint32_t clear_code() const { return 1u << minimum; }
    void clear() {
        w.put(clear_code(), size);
        reset();
    }
    void code(uint32_t c) {
        w.put(c, size);
        if (after_clear) {
            after_clear = false;
            return;
        }
        if (next_free < limit) ++next_free;
        if (next_free >= limit && size < 12) {
            limit <<= 1;
            ++size;
        }
    }
    void end() { w.put(clear_code() + 1, size); }
};

inline void put16(std::vector<uint8_t>& v, unsigned x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// A GIF87a file in the show's subset around an LZW code stream.
inline std::vector<uint8_t> gif_file(int width, int height, int minimum,
                                     const std::vector<uint8_t>& lzw,
                                     const std::vector<uint8_t>* colours = nullptr) {
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '7', 'a'};
    put16(f, unsigned(width));
    put16(f, unsigned(height));
    f.push_back(0xF7);
    f.push_back(0);
    f.push_back(0);
    for (int i = 0; i < 768; ++i) f.push_back(colours ? (*colours)[size_t(i)] : uint8_t(i));
    f.push_back(0x2C);
    put16(f, 0);
    put16(f, 0);
    put16(f, unsigned(width));
    put16(f, unsigned(height));
    f.push_back(0);
    f.push_back(uint8_t(minimum));
    for (size_t off = 0; off < lzw.size(); off += 255) {
        const size_t n = std::min<size_t>(255, lzw.size() - off);
        f.push_back(uint8_t(n));
        f.insert(f.end(), lzw.begin() + long(off), lzw.begin() + long(off + n));
    }
    f.push_back(0);
    f.push_back(0x3B);
    return f;
}

struct Reference {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> colours;   // 768 bytes, 8-bit as stored
};

inline Reference giflib_decode(const std::vector<uint8_t>& file) {
    struct Src {
        const std::vector<uint8_t>* f;
        size_t pos;
    } src{&file, 0};
    Reference r;
    int err = 0;
    GifFileType* g = DGifOpen(
        &src,
        [](GifFileType* gf, GifByteType* buf, int n) -> int {
            auto* s = static_cast<Src*>(gf->UserData);
            const size_t take = std::min(size_t(n), s->f->size() - s->pos);
            std::memcpy(buf, s->f->data() + s->pos, take);
            s->pos += take;
            return int(take);
        },
        &err);
    if (!g) return r;
    if (DGifSlurp(g) == GIF_OK && g->ImageCount >= 1 && g->SColorMap) {
        const SavedImage& im = g->SavedImages[0];
        r.width = im.ImageDesc.Width;
        r.height = im.ImageDesc.Height;
        r.pixels.assign(im.RasterBits, im.RasterBits + size_t(r.width) * size_t(r.height));
        r.colours.assign(768, 0);
        for (int i = 0; i < g->SColorMap->ColorCount && i < 256; ++i) {
            r.colours[size_t(i) * 3] = g->SColorMap->Colors[i].Red;
            r.colours[size_t(i) * 3 + 1] = g->SColorMap->Colors[i].Green;
            r.colours[size_t(i) * 3 + 2] = g->SColorMap->Colors[i].Blue;
        }
        r.ok = true;
    }
    DGifCloseFile(g, &err);
    return r;
}
