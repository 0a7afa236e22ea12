/*
 * Reads GIF data held in memory in two independent ways. inspect_gif walks the blocks, steps over
 * extensions and records what it finds, up to the LZW minimum code size. decode_gif relies on the
 * fixed layout of the subset: it takes palette and size from set offsets, then unpacks the LZW
 * codes into one palette index per pixel. Other layouts show up only in the facts of the first.
 */
#include <cstring>

#include "gif.h"

namespace vzassets {

GifFacts inspect_gif(const std::vector<uint8_t>& f) {
  GifFacts g;
  if (f.size() < 13 || std::memcmp(f.data(), "GIF", 3) != 0) return g;
  g.is_gif = true;
  const uint8_t flags = f[10];
  g.has_global_table = flags & 0x80;
  // The low three bits give the size as a power of two: 7 means 2 << 7 = 256 entries, which puts
  // the next block at 13 + 768 = 781.
  g.global_table_entries = g.has_global_table ? 2 << (flags & 7) : 0;
  size_t p = 13 + static_cast<size_t>(g.global_table_entries) * 3;
  // Skip extension blocks, noting that there was one.
  while (p < f.size() && f[p] == 0x21) {
    g.has_extension = true;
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
  if (q < f.size()) g.min_code_size = f[q];
  return g;
}

bool decode_gif(const std::vector<uint8_t>& f, DecodedGif& out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  // 792 bytes are 13 of header, 768 of palette, 10 of image descriptor and the minimum code size;
  // the LZW sub-blocks start right after.
  if (f.size() < 792 || std::memcmp(f.data(), "GIF", 3) != 0) return fail("not a GIF");
  std::memcpy(out.palette.data(), f.data() + 13, 768);
  out.width = f[786] | (f[787] << 8);
  out.height = f[788] | (f[789] << 8);
  const int min = f[791];
  if (min < 2 || min > 9) return fail("LZW minimum code size outside 2..9");
  const size_t total = static_cast<size_t>(out.width) * out.height;
  out.pixels.assign(total, 0);

  size_t pos = 792;
  int block_left = 0;
  auto next_byte = [&](int& b) {
    if (block_left <= 0) {
      if (pos >= f.size()) return false;
      block_left = f[pos++];
      if (block_left == 0) return false;
    }
    if (pos >= f.size()) return false;
    b = f[pos++];
    --block_left;
    return true;
  };
  uint32_t acc = 0;
  int nbits = 0;
  int code_size = min + 1;
  auto read_code = [&](int& code) {
    while (nbits < code_size) {
      int b;
      if (!next_byte(b)) return false;
      acc |= static_cast<uint32_t>(b) << nbits;
      nbits += 8;
    }
    code = static_cast<int>(acc & ((1u << code_size) - 1));
    acc >>= code_size;
    nbits -= code_size;
    return true;
  };

  const int clear = 1 << min, end = clear + 1, first_free = clear + 2;
  std::vector<uint8_t> suffix(4097), stack(4097);
  std::vector<int> prefix(4097);
  int next_free = first_free, limit = 1 << code_size;
  int old_code = 0, first_char = 0;
  size_t outpos = 0;
  // Pixels past the total are counted but not stored, so the final comparison catches too many as
  // well as too few.
  auto emit = [&](uint8_t v) {
    if (outpos < total) out.pixels[outpos] = v;
    ++outpos;
  };
  for (;;) {
    int c;
    if (!read_code(c)) return fail("the image data ends before the end code");
    if (c == end) break;
    if (c == clear) {
      code_size = min + 1;
      next_free = first_free;
      limit = 1 << code_size;
      do {
        if (!read_code(c)) return fail("the image data ends before the end code");
      } while (c == clear);
      if (c == end) break;
      if (c >= next_free) c = 0;
      old_code = first_char = c;
      emit(static_cast<uint8_t>(c));
      continue;
    }
    int code = c, sp = 0;
    // The code may name the entry about to be added: the last string plus its own first byte.
    // Pixels 5 5 5 arrive as 5, 258, and 258 becomes 5 5 here.
    if (code >= next_free) {
      stack[sp++] = static_cast<uint8_t>(first_char);
      code = old_code;
    }
    // Walks from the last byte to the first, hence the stack. The bound keeps a looping chain in
    // damaged data within its 4097 bytes.
    while (code >= first_free && sp < 4096) {
      stack[sp++] = suffix[code];
      code = prefix[code];
    }
    stack[sp++] = static_cast<uint8_t>(code);
    if (next_free < limit) {
      suffix[next_free] = static_cast<uint8_t>(code);
      first_char = code;
      prefix[next_free] = old_code;
      ++next_free;
      old_code = c;
    }
    if (next_free >= limit && code_size < 12) {
      limit <<= 1;
      ++code_size;
    }
    while (sp > 0) emit(stack[--sp]);
  }
  if (outpos != total) return fail("the image data does not hold width x height pixels");
  return true;
}

}  // namespace vzassets
