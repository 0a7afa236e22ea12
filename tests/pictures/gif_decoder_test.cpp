// SPDX-License-Identifier: MIT
// The show's GIF decoder: against giflib on pictures written by other
// programs and by the asset kit, and on hand-made streams for each corner of
// the LZW code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "fuzz/reference.h"
#include "gfx/gfx.h"
#include "host/ideal/ideal_host.h"
#include "platform/data_files.h"
#include "platform/host.h"
#include "tests/pictures/gif_fixture.h"
#include "tests/support/need_tool.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Decoded {
    int result = -1;
    int32_t width = -7, height = -7;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
    bool guards_intact = true;
};

// Decodes into a destination of `room` bytes with guard bytes on both sides.
Decoded ours(const std::vector<uint8_t>& file, size_t room) {
    constexpr size_t guard = 4096;
    std::vector<uint8_t> block(room + 2 * guard, 0xEE);
    std::vector<uint8_t> pal(768 + 2 * guard, 0xEE);
    Decoded d;
    d.result = decode_gif(file.data(), file.size(), block.data() + guard, room, pal.data() + guard,
                          &d.width, &d.height);
    for (size_t i = 0; i < guard; ++i)
        if (block[i] != 0xEE || block[guard + room + i] != 0xEE || pal[i] != 0xEE ||
            pal[guard + 768 + i] != 0xEE)
            d.guards_intact = false;
    d.pixels.assign(block.begin() + long(guard), block.begin() + long(guard + room));
    d.palette.assign(pal.begin() + long(guard), pal.begin() + long(guard + 768));
    return d;
}

void expect_same_as_giflib(const std::vector<uint8_t>& file, const std::string& what) {
    const Reference ref = giflib_decode(file);
    ASSERT_TRUE(ref.ok) << what;
    const size_t n = size_t(ref.width) * size_t(ref.height);
    const Decoded d = ours(file, n);
    EXPECT_EQ(d.result, 1) << what;
    EXPECT_TRUE(d.guards_intact) << what;
    EXPECT_EQ(d.width, ref.width) << what;
    EXPECT_EQ(d.height, ref.height) << what;
    EXPECT_TRUE(d.pixels == ref.pixels) << what << ": pixels differ";
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(d.palette[size_t(i)], ref.colours[size_t(i)] >> 2)
            << what << " colour byte " << i;
}

bool in_subset(const std::vector<uint8_t>& f) {
    return f.size() > 792 && (f[10] & 0x87) == 0x87 && f[781] == 0x2C && (f[790] & 0xC0) == 0;
}

std::string program(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"})
        if (fs::exists(std::string(dir) + name)) return std::string(dir) + name;
    return "";
}

// Pictures written by ImageMagick (its built-in photographs and drawings)
// and rewritten by gifsicle: encoders we did not write.
TEST(GifDecoder, MatchesGiflibOnPicturesFromOtherEncoders) {
    const std::string convert = program("convert");
    NEED_TOOL(!convert.empty(), "ImageMagick (convert)");
    const std::string gifsicle = program("gifsicle");
    NEED_TOOL(!gifsicle.empty(), "gifsicle");
    const std::string d = temp_dir("im");
    int checked = 0;
    for (const char* source : {"logo:", "rose:", "wizard:", "netscape:", "plasma:fractal",
                               "gradient:red-blue", "pattern:checkerboard"}) {
        const std::string name = std::string(source).substr(0, std::string(source).find(':'));
        const std::string out = d + "/" + name + ".gif";
        std::vector<std::string> args = {convert, source};
        if (std::string(source).find("plasma") == 0 || std::string(source).find("gradient") == 0)
            args = {convert, "-size", "640x480", source};
        for (const char* a : {"-colors", "256", "-interlace", "none", "+repage"}) args.push_back(a);
        args.push_back("GIF87:" + out);
        ASSERT_EQ(run_program(args, d).status, 0) << source;
        const std::string raw = read_file(out);
        std::vector<uint8_t> file(raw.begin(), raw.end());
        if (in_subset(file)) {
            expect_same_as_giflib(file, source);
            ++checked;
        }
        {
            const std::string re = d + "/" + name + "-gifsicle.gif";
            const ProcResult r = run_program(
                {gifsicle, "-O2", "--no-extensions", "--no-comments", "--no-names", out, "-o", re},
                d);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string raw2 = read_file(re);
            std::vector<uint8_t> f2(raw2.begin(), raw2.end());
            if (in_subset(f2)) {
                expect_same_as_giflib(f2, std::string(source) + " via gifsicle");
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 6);
}

TEST(GifDecoder, MatchesGiflibOnTheAssetKit) {
    int checked = 0;
    for (const auto& e : fs::directory_iterator(kit_dir())) {
        if (e.path().extension() != ".gif" && e.path().extension() != ".GIF") continue;
        const std::string raw = read_file(e.path().string());
        expect_same_as_giflib(std::vector<uint8_t>(raw.begin(), raw.end()), e.path().filename());
        ++checked;
    }
    EXPECT_GT(checked, 80);
}

// ---- hand-made streams ----------------------------------------------------

std::vector<uint8_t> literal_picture(CodeStream& s, int w, int h) {
    s.end();
    return gif_file(w, h, s.minimum, s.w.finish());
}

TEST(GifDecoder, CodeNotYetInTheTable) {
    // clear, 1, then the entry about to be made: "1 1" (the KwKwK case).
    CodeStream s(2);
    s.clear();
    s.code(1);
    s.code(6);
    s.code(6);   // now in the table: "1 1"
    const auto f = literal_picture(s, 5, 1);
    const Decoded d = ours(f, 5);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{1, 1, 1, 1, 1}));
    expect_same_as_giflib(f, "kwkwk");
}

TEST(GifDecoder, FirstCodeAfterClearNotInTableIsTakenAsZero) {
    CodeStream s(2);
    s.clear();
    s.code(7);   // no entry 7 yet
    s.code(3);
    s.clear();
    s.clear();   // clears in a row
    s.code(2);
    const auto f = literal_picture(s, 3, 1);
    const Decoded d = ours(f, 3);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0, 3, 2}));
}

TEST(GifDecoder, FullTableWithoutClearKeepsTwelveBitCodes) {
    CodeStream s(2);
    s.clear();
    std::vector<uint8_t> expect;
    // Literals until the table is full (entries 6 to 4095).
    uint8_t lit[4200];
    int n = 0;
    while (!(s.next_free == 4096 && s.size == 12)) {
        lit[n] = uint8_t((n * 7 + n / 5) & 3);
        s.code(lit[n]);
        expect.push_back(lit[n]);
        ++n;
    }
    ASSERT_EQ(s.size, 12);
    // Entry 6 is (lit0 lit1), entry 7 (lit1 lit2): still there, nothing is added.
    s.code(6);
    expect.push_back(lit[0]);
    expect.push_back(lit[1]);
    s.code(7);
    expect.push_back(lit[1]);
    expect.push_back(lit[2]);
    s.code(3);
    expect.push_back(3);
    s.code(4095);   // the last entry made
    expect.push_back(lit[4089]);
    expect.push_back(lit[4090]);
    const auto f = literal_picture(s, int(expect.size()), 1);
    const Decoded d = ours(f, expect.size());
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(d.pixels == expect);
    expect_same_as_giflib(f, "full table");
}

TEST(GifDecoder, HeaderFieldsAndColourShift) {
    std::vector<uint8_t> colours(768, 0);
    colours[0] = 255;
    colours[1] = 3;
    colours[2] = 4;
    colours[3] = 128;
    CodeStream s(8);
    s.clear();
    s.code(0);
    s.code(1);
    s.end();
    const auto f = gif_file(2, 1, 8, s.w.finish(), &colours);
    const Decoded d = ours(f, 2);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 1);
    EXPECT_EQ(d.palette[0], 63);
    EXPECT_EQ(d.palette[1], 0);
    EXPECT_EQ(d.palette[2], 1);
    EXPECT_EQ(d.palette[3], 32);
}

struct Broken {
    const char* name;
    std::vector<uint8_t> file;
    int result;
    bool palette_written;
    bool size_written;
};

void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

std::vector<uint8_t> with_min_code(int m) {
    CodeStream s(2);
    s.clear();
    s.code(1);
    auto f = literal_picture(s, 1, 1);
    f[791] = uint8_t(m);
    return f;
}

std::vector<uint8_t> prefix(std::vector<uint8_t> f, size_t n) {
    f.resize(n);
    return f;
}

std::vector<uint8_t> not_gif() {
    auto f = with_min_code(2);
    f[0] = 'J';
    return f;
}

class BrokenFiles : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenFiles, FailWithoutWritingPixels) {
    const Broken& b = GetParam();
    const Decoded d = ours(b.file, 16);
    EXPECT_EQ(d.result, b.result);
    EXPECT_TRUE(d.guards_intact);
    EXPECT_EQ(d.palette[3] != 0xEE, b.palette_written);
    EXPECT_EQ(d.width != -7, b.size_written);
    EXPECT_EQ(d.pixels, std::vector<uint8_t>(16, 0xEE));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenFiles,
                         ::testing::Values(Broken{"not_gif", not_gif(), 0, false, false},
                                           Broken{"min_code_1", with_min_code(1), 0, true, true},
                                           Broken{"min_code_10", with_min_code(10), 0, true, true},
                                           Broken{"empty", {}, 0, false, false},
                                           Broken{"ends_in_header", prefix(with_min_code(2), 400),
                                                  0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GifDecoder, LargerPictureIsCutAtTheDestination) {
    CodeStream s(2);
    s.clear();
    for (int i = 0; i < 100; ++i) s.code(uint32_t(i & 3));
    const auto f = literal_picture(s, 10, 10);
    const Decoded d = ours(f, 37);
    EXPECT_TRUE(d.guards_intact);
    EXPECT_EQ(d.result, 1);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(d.pixels[size_t(i)], i & 3);
}

TEST(GifDecoder, StreamEndingBeforeTheEndCodeStopsAndKeepsWhatCame) {
    CodeStream s(2);
    s.clear();
    for (int i = 0; i < 40; ++i) s.code(2);
    auto f = gif_file(8, 8, 2, s.w.finish());   // no end code
    Decoded d = ours(f, 64);
    EXPECT_TRUE(d.guards_intact);
    EXPECT_EQ(d.result, 0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(d.pixels[size_t(i)], 2);
    // Cut inside the data: every prefix of the file is safe.
    for (size_t len = 0; len <= f.size(); ++len) {
        std::vector<uint8_t> part(f.begin(), f.begin() + long(len));
        d = ours(part, 64);
        ASSERT_TRUE(d.guards_intact) << len;
    }
}

// Decodes into a destination of `room` bytes filled with 0xEE: the pixels
// decoded, and whether every byte after them is still 0xEE.
struct Prefix {
    int result;
    std::vector<uint8_t> pixels;
    bool rest_untouched;
};

Prefix decode_prefix(const std::vector<uint8_t>& file, size_t room) {
    std::vector<uint8_t> block(room, 0xEE);
    uint8_t pal[768];
    int32_t w = 0, h = 0;
    size_t n = 0;
    Prefix p;
    p.result = decode_gif(file.data(), file.size(), block.data(), room, pal, &w, &h, &n);
    p.pixels.assign(block.begin(), block.begin() + long(n));
    p.rest_untouched =
        std::all_of(block.begin() + long(n), block.end(), [](uint8_t b) { return b == 0xEE; });
    return p;
}

// Streams of long strings of several colours (codes for older entries and
// for the entry being made), ended by an end code after any number of
// codes: giflib's pixels, and nothing written after them.
TEST(GifDecoder, EndCodeAnywhereLeavesTheBytesAfterTheLastPixel) {
    uint32_t seed = 99;
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int codes = 1; codes < 600; codes += codes < 40 ? 1 : 7) {
        CodeStream s(2);
        s.clear();
        std::vector<size_t> length(4096, 1);   // each entry's string length
        s.code(1);
        size_t pixels = 1, last = 1;
        for (int i = 1; i < codes && pixels < 30000; ++i) {
            const uint32_t r = rnd() % 8;
            const uint32_t c =
                r == 0 ? rnd() % 4
                : r < 3 || s.next_free == 6
                    ? s.next_free
                    : s.next_free - 1 - rnd() % std::min<uint32_t>(s.next_free - 6, 20);
            const size_t n = c < 4 ? 1 : c == s.next_free ? last + 1 : length[c];
            if (s.next_free < 4096) length[s.next_free] = last + 1;
            s.code(c);
            pixels += n;
            last = n;
        }
        const auto f = literal_picture(s, int(pixels), 1);
        const Reference ref = giflib_decode(f);
        ASSERT_TRUE(ref.ok) << codes;
        const Prefix p = decode_prefix(f, pixels + 20000);
        ASSERT_EQ(p.result, 1) << codes;
        ASSERT_TRUE(p.pixels == ref.pixels) << codes;
        ASSERT_TRUE(p.rest_untouched) << codes;
    }
}

// A full-screen picture cut anywhere in its code stream: the start of the
// whole picture, and the rest of the destination as it was.
TEST(GifDecoder, CutPictureKeepsTheBytesAfterTheLastPixel) {
    const std::string raw = read_file(kit_dir() + "/Logod.gif");
    const std::vector<uint8_t> file(raw.begin(), raw.end());
    const Prefix whole = decode_prefix(file, BUFFER_BYTES);
    ASSERT_EQ(whole.result, 1);
    ASSERT_EQ(whole.pixels.size(), SCREEN_BYTES);
    ASSERT_TRUE(whole.rest_untouched);
    size_t longest = 0;
    for (size_t len = GIF_HEADER_BYTES; len < file.size(); len += 1 + len % 97) {
        const Prefix p = decode_prefix(std::vector<uint8_t>(file.begin(), file.begin() + long(len)),
                                       BUFFER_BYTES);
        ASSERT_EQ(p.result, 0) << len;
        ASSERT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(), whole.pixels.begin())) << len;
        ASSERT_TRUE(p.rest_untouched) << len;
        ASSERT_GE(p.pixels.size(), longest) << len;
        longest = p.pixels.size();
    }
}

TEST(GifDecoder, CorruptCodesStayInsideTablesAndDestination) {
    // Codes above the next free entry, chains through entries never filled,
    // and random streams: the decoder must stay within its tables, and give
    // what the plain walk through the prefix chains gives (also where a
    // corrupt code comes after strings that were copied, and the decode
    // starts again walking). Most rounds begin with a run of codes that
    // are in the table.
    uint32_t seed = 12345;
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 300; ++round) {
        const int minimum = 2 + int(rnd() % 8);
        CodeStream s(minimum);
        if (round % 3) s.clear();
        const int valid = round % 4 ? int(rnd() % 500) : 0;
        for (int i = 0; i < 600; ++i) {
            uint32_t c = rnd() % (1u << s.size);
            if (i < valid) {
                // A pixel, or an entry made before (or the one being made).
                c = s.after_clear || rnd() % 2 ? rnd() % s.clear_code() : rnd() % (s.next_free + 1);
                if (c - s.clear_code() < 2) c = 0;
            }
            if (c == s.clear_code() + 1) continue;
            if (c == s.clear_code())
                s.clear();
            else
                s.code(c);
        }
        const auto f = literal_picture(s, 64, 64);
        for (const size_t room : {size_t(64 * 64), size_t(64 * 64 + 300)}) {
            const Decoded d = ours(f, room);
            ASSERT_TRUE(d.guards_intact) << round;
            std::vector<uint8_t> block(room, 0xEE), pal(768);
            int32_t w = 0, h = 0;
            EXPECT_EQ(d.result,
                      ref::decode_gif(f.data(), f.size(), block.data(), room, pal.data(), &w, &h))
                << round;
            ASSERT_TRUE(d.pixels == block) << round << ": pixels differ from the walk's";
        }
    }
}

TEST(GifDecoder, NarrowPictureKeepsItsOwnRowLength) {
    // A 3-wide picture into a wider block: rows follow each other at 3.
    CodeStream s(2);
    s.clear();
    for (int i = 0; i < 6; ++i) s.code(uint32_t(i % 4));
    const auto f = literal_picture(s, 3, 2);
    const Decoded d = ours(f, 640);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(std::vector<uint8_t>(d.pixels.begin(), d.pixels.begin() + 6),
              (std::vector<uint8_t>{0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(d.pixels[6], 0xEE);
}

TEST(GifDecoder, LoadGifFindsNamesWithoutRegardToCase) {
    CodeStream s(2);
    s.clear();
    s.code(3);
    const auto f = literal_picture(s, 1, 1);
    const std::string d = temp_dir("case");
    write_file(d + "/BUSDECO.GIF", std::string(f.begin(), f.end()));
    const std::string got = with_fresh_show([&] {
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        uint8_t px = 9, pal[768];
        int32_t w = 0, h = 0;
        const int r = load_gif("Busdeco.gif", &px, 1, pal, &w, &h);
        return std::to_string(r) + " " + std::to_string(px);
    });
    EXPECT_EQ(got, "1 3");
}

// ---- pictures read as they are decoded -----------------------------------

std::vector<uint8_t> file_bytes(const std::string& path) {
    const std::string f = read_file(path);
    return std::vector<uint8_t>(f.begin(), f.end());
}

// A file's image data as one code stream: its sub-blocks joined.
std::vector<uint8_t> joined_stream(const std::vector<uint8_t>& f) {
    std::vector<uint8_t> out;
    for (size_t p = GIF_HEADER_BYTES; p < f.size() && f[p] != 0; p += 1 + f[p])
        out.insert(out.end(), f.begin() + long(p + 1), f.begin() + long(p + 1 + f[p]));
    return out;
}

// The header of `like` (its first 792 bytes) around `stream` in sub-blocks of
// `block` bytes, with the block terminator and the trailer.
std::vector<uint8_t> with_stream(const std::vector<uint8_t>& like,
                                 const std::vector<uint8_t>& stream, size_t block) {
    std::vector<uint8_t> f(like.begin(), like.begin() + long(GIF_HEADER_BYTES));
    for (size_t off = 0; off < stream.size(); off += block) {
        const size_t n = std::min(block, stream.size() - off);
        f.push_back(uint8_t(n));
        f.insert(f.end(), stream.begin() + long(off), stream.begin() + long(off + n));
    }
    f.push_back(0);
    f.push_back(0x3B);
    return f;
}

// The picture with `clears` clear codes before its own stream (which starts
// with one, at the width a clear code sets): `clears` a multiple of 8, so
// that the stream's codes keep their places in its bytes.
std::vector<uint8_t> clears_first(const std::vector<uint8_t>& gif, size_t clears) {
    const int minimum = gif[791];
    CodeWriter w;
    for (size_t i = 0; i < clears; ++i) w.put(1u << minimum, minimum + 1);
    std::vector<uint8_t> stream = w.finish();
    const std::vector<uint8_t> own = joined_stream(gif);
    stream.insert(stream.end(), own.begin(), own.end());
    return with_stream(gif, stream, 255);
}

// The picture with a clear code before every pixel's code, in sub-blocks of
// one byte.
std::vector<uint8_t> clear_before_every_code(const std::vector<uint8_t>& gif,
                                             const std::vector<uint8_t>& pixels) {
    CodeStream s(gif[791]);
    for (uint8_t p : pixels) {
        s.clear();
        s.code(p);
    }
    s.end();
    return with_stream(gif, s.w.finish(), 1);
}

struct Padding {
    const char* name;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& gif,
                                       const std::vector<uint8_t>& pixels)>
        make;
};

void PrintTo(const Padding& c, std::ostream* os) { *os << c.name; }

class PaddedPicture : public ::testing::TestWithParam<Padding> {};

// Legal files far larger than their pixels need: the show and vzdemo-gif
// read them to their end code and show giflib's picture.
TEST_P(PaddedPicture, DecodesWholeInTheShowAndInTheTool) {
    const std::vector<uint8_t> logo = file_bytes(kit_dir() + "/Logod.gif");
    const Reference plain = giflib_decode(logo);
    ASSERT_TRUE(plain.ok);
    const std::vector<uint8_t> padded = GetParam().make(logo, plain.pixels);
    // Larger than a file of the screen's pixels at two codes a pixel.
    ASSERT_GT(padded.size(), gif_file_bound(BUFFER_BYTES));
    const Reference ref = giflib_decode(padded);
    ASSERT_TRUE(ref.ok);
    ASSERT_TRUE(ref.pixels == plain.pixels);

    const std::string d = temp_dir(std::string("padded-") + GetParam().name);
    copy_dir(kit_dir(), d);
    write_file(d + "/Logod.gif", std::string(padded.begin(), padded.end()));
    // The intro: retrace 161 shows the whole logo (three rows a frame).
    const std::string shown = with_fresh_show([&] {
        if (::chdir(d.c_str()) != 0) return std::string("chdir");
        std::string result = "not shown";
        std::string console;
        IdealOptions o;
        o.max_retraces = 161;
        o.console = &console;
        o.on_retrace = [&](int64_t n, const DisplaySnapshot& s) {
            if (n == 161)
                result = std::memcmp(s.vram, ref.pixels.data(), SCREEN_BYTES) == 0
                             ? "the picture"
                             : "another picture";
        };
        run_ideal(o);
        return result;
    });
    EXPECT_EQ(shown, "the picture");

    const ProcResult r = run_program({VZ_GIF_BIN, "--raw", d + "/Logod.gif", d + "/raw"}, d);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "640 480\n");
    const std::string raw = read_file(d + "/raw");
    ASSERT_EQ(raw.size(), 768 + SCREEN_BYTES);
    EXPECT_EQ(std::memcmp(raw.data() + 768, ref.pixels.data(), SCREEN_BYTES), 0);

    // The data check the players make before the show finds nothing wrong.
    const ProcResult player = run_program({VZ_RENDER_BIN, "--max-retraces", "1"}, d);
    EXPECT_EQ(player.status, 0);
    EXPECT_EQ(player.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Legal, PaddedPicture,
    ::testing::Values(Padding{"clear_codes_first",
                              [](const std::vector<uint8_t>& gif, const std::vector<uint8_t>&) {
                                  return clears_first(gif, 800000);
                              }},
                      Padding{"clear_before_every_code", clear_before_every_code}),
    [](const auto& info) { return std::string(info.param.name); });

// Hands a file out in pieces of the sizes given in turn, and goes back to
// the image data when asked.
class PieceInput : public GifInput {
public:
    PieceInput(const std::vector<uint8_t>& f, std::vector<size_t> sizes)
        : file_(f), sizes_(std::move(sizes)) {}
    Piece next(size_t most) override {
        const size_t n = std::min({most, sizes_[turn_++ % sizes_.size()], file_.size() - at_});
        const Piece p{file_.data() + at_, n};
        at_ += n;
        return p;
    }
    bool rewind_to_data() override {
        ++rewinds;
        at_ = GIF_HEADER_BYTES;
        return true;
    }
    int rewinds = 0;

private:
    const std::vector<uint8_t>& file_;
    std::vector<size_t> sizes_;
    size_t turn_ = 0, at_ = 0;
};

// A stream of long strings (codes for entries made before and for the entry
// being made, after a clear code), `codes` codes long, with a code above the
// table at code `bad` (none when 0).
std::vector<uint8_t> long_stream(int codes, int bad) {
    uint32_t seed = 7;
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    CodeStream s(8);
    s.clear();
    s.code(rnd() % 256);
    for (int i = 1; i < codes; ++i) {
        if (s.next_free == 4096) s.clear();
        const uint32_t r = rnd() % 8;
        uint32_t c = s.after_clear || r == 0       ? rnd() % 256
                     : r < 3 || s.next_free == 258 ? s.next_free
                                                   : s.next_free - 1 - rnd() % (s.next_free - 258);
        if (i == bad) c = s.next_free + 1 + rnd() % 50;
        if (c == 256 || c == 257) c = 0;
        s.code(c);
    }
    s.end();
    return s.w.finish();
}

// Whatever the pieces the file comes in, the picture is the one the plain walk
// gives from the whole file in memory, every byte of the destination past it
// as it was; a walk after copying goes back to the image data once, also when
// the copying decoder had read far past the first piece.
TEST(GifDecoder, PiecesAndRestartsGiveTheWholeFilesPicture) {
    const std::vector<uint8_t> big = file_bytes(kit_dir() + "/Dessus.gif");
    ASSERT_GT(big.size(), GIF_FILE_PIECE);
    const std::vector<uint8_t> like = gif_file(1000, 1000, 8, {});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int rewinds;   // when the whole file is in one piece
    };
    const std::vector<uint8_t> corrupt = with_stream(like, long_stream(150000, 120000), 255);
    const std::vector<Case> cases = {
        {"kit picture", big, 0},
        {"kit picture cut short", std::vector<uint8_t>(big.begin(), big.end() - 20000), 0},
        {"clear codes first", clears_first(big, 200000), 0},
        {"long strings", with_stream(like, long_stream(150000, 0), 255), 0},
        {"a code above the table late", corrupt, 1},
        {"a code above the table late, cut short",
         std::vector<uint8_t>(corrupt.begin(), corrupt.end() - 3000), 1},
        {"a code above the table late, short blocks",
         with_stream(like, long_stream(150000, 120000), 3), 1},
    };
    const std::vector<std::vector<size_t>> pieces = {
        {size_t(1) << 30}, {1}, {7, 1, 255, 256, 3}, {4096, 65535, 10}};
    for (const Case& c : cases) {
        const size_t room = 1000 * 1000 + 5000;
        std::vector<uint8_t> want(room, 0xEE), pal(768);
        int32_t w = 0, h = 0;
        const int want_result =
            ref::decode_gif(c.file.data(), c.file.size(), want.data(), room, pal.data(), &w, &h);
        for (const auto& sizes : pieces) {
            reset_gif_decoder();   // a fresh workspace decodes the same
            PieceInput in(c.file, sizes);
            std::vector<uint8_t> got(room, 0xEE);
            EXPECT_EQ(decode_gif(in, got.data(), room, pal.data(), &w, &h), want_result) << c.name;
            EXPECT_TRUE(got == want) << c.name << " in pieces of " << sizes[0];
            EXPECT_EQ(in.rewinds > 0, c.rewinds > 0) << c.name << " in pieces of " << sizes[0];
            EXPECT_LE(in.rewinds, 1) << c.name;
        }
    }
}

// A file that never reaches its end code is read up to the cap, no further.
TEST(GifDecoder, FileInputStopsAtItsCap) {
    const std::vector<uint8_t> logo = file_bytes(kit_dir() + "/Logod.gif");
    const std::vector<uint8_t> padded = clears_first(logo, 800000);   // 0.9 MB of clear codes
    const std::string d = temp_dir("gifcap");
    write_file(d + "/in.gif", std::string(padded.begin(), padded.end()));
    for (const uint64_t cap : {uint64_t(800000), uint64_t(padded.size()), GIF_FILE_CAP}) {
        DataFile file;
        ASSERT_EQ(file.open(d + "/in.gif"), DataRead::ok);
        GifFileInput in(file, cap);
        std::vector<uint8_t> dest(SCREEN_BYTES), pal(768);
        int32_t w = 0, h = 0;
        size_t decoded = 0;
        const int r = decode_gif(in, dest.data(), dest.size(), pal.data(), &w, &h, &decoded);
        EXPECT_EQ(r, cap >= padded.size() ? 1 : 0) << cap;
        EXPECT_EQ(decoded, cap >= padded.size() ? SCREEN_BYTES : 0) << cap;
    }
}

TEST(GifTool, WritesWhatTheShowSees) {
    const std::string d = temp_dir("tool");
    const std::string logo = kit_dir() + "/Logod.gif";
    ProcResult r = run_program({VZ_GIF_BIN, "--raw", logo, d + "/raw"}, d);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "640 480\n");
    const std::string raw = read_file(d + "/raw");
    const std::string file = read_file(logo);
    const Reference ref = giflib_decode(std::vector<uint8_t>(file.begin(), file.end()));
    ASSERT_EQ(raw.size(), 768u + 640 * 480);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(uint8_t(raw[size_t(i)]), ref.colours[size_t(i)] >> 2);
    EXPECT_TRUE(std::equal(ref.pixels.begin(), ref.pixels.end(),
                           reinterpret_cast<const uint8_t*>(raw.data()) + 768));

    r = run_program({VZ_GIF_BIN, logo, d + "/logo.png"}, d);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(d + "/logo.png").substr(1, 3), "PNG");

    write_file(d + "/bad.gif", "GIF87a" + std::string(900, '\0'));   // min code size 0
    r = run_program({VZ_GIF_BIN, "--raw", d + "/bad.gif", d + "/bad"}, d);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(run_program({VZ_GIF_BIN}, d).status, 2);
}

struct OddInput {
    const char* name;
    // Makes the input in the directory and returns its path.
    std::function<std::string(const std::string& dir)> make;
    const char* says;   // the start of the one line on standard error
};

void PrintTo(const OddInput& c, std::ostream* os) { *os << c.name; }

class GifToolOddInput : public ::testing::TestWithParam<OddInput> {};

// Whatever it is given, the tool ends at once, in little memory, and says why
// it decoded nothing.
TEST_P(GifToolOddInput, SaysWhyAndEnds) {
    const OddInput& c = GetParam();
    const std::string d = temp_dir(std::string("gifodd-") + c.name);
    const std::string in = c.make(d);
    const ProcResult r = run_program({VZ_GIF_BIN, in, d + "/out.png"}, d);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string("vzdemo-gif: ") + in + " " + c.says, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d + "/out.png"));
    EXPECT_LT(run_measured({VZ_GIF_BIN, in, d + "/out.png"}, d).peak_kb, PEAK_MEMORY_LIMIT_KB);
}

std::string gif_header_of(int w, int h, int code_size) {
    std::string b = "GIF87a" + std::string(785, '\0');   // up to the code size
    b[786] = char(w & 255), b[787] = char(w >> 8), b[788] = char(h & 255), b[789] = char(h >> 8);
    b += char(code_size);
    return b + std::string(64, '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, GifToolOddInput,
    ::testing::Values(
        OddInput{"directory",
                 [](const std::string& d) {
                     std::filesystem::create_directory(d + "/in.gif");
                     return d + "/in.gif";
                 },
                 "is not a plain file"},
        OddInput{"fifo",
                 [](const std::string& d) {
                     ::mkfifo((d + "/in.gif").c_str(), 0644);
                     return d + "/in.gif";
                 },
                 "is not a plain file"},
        OddInput{"endless_device", [](const std::string&) { return std::string("/dev/zero"); },
                 "is not a plain file"},
        OddInput{"missing", [](const std::string& d) { return d + "/none.gif"; }, "does not exist"},
        OddInput{"text",
                 [](const std::string& d) {
                     write_file(d + "/in.gif", "hello\n");
                     return d + "/in.gif";
                 },
                 "does not start with \"GIF\": not a GIF picture"},
        OddInput{"header_cut",
                 [](const std::string& d) {
                     write_file(d + "/in.gif", gif_header_of(8, 8, 8).substr(0, 500));
                     return d + "/in.gif";
                 },
                 "ends after 500 bytes, inside the 792 bytes of header the show reads"},
        OddInput{"code_size_zero",
                 [](const std::string& d) {
                     write_file(d + "/in.gif", gif_header_of(8, 8, 0));
                     return d + "/in.gif";
                 },
                 "LZW minimum code size 0 outside 2..9"},
        OddInput{"larger_than_any_load",
                 [](const std::string& d) {
                     write_file(d + "/in.gif", gif_header_of(65535, 65535, 8));
                     return d + "/in.gif";
                 },
                 "is 65535x65535, more pixels than the show ever loads into one picture (the "
                 "largest it loads is Voituref.gif, 847x374): not decoded"},
        OddInput{"one_pixel_more_than_the_car",
                 [](const std::string& d) {
                     write_file(d + "/in.gif", gif_header_of(848, 374, 8));
                     return d + "/in.gif";
                 },
                 "is 848x374, more pixels than the show ever loads into one picture"}),
    [](const auto& info) { return std::string(info.param.name); });

// The show's largest pictures are sprites: the car is wider than the screen.
TEST(GifTool, DecodesTheShowsLargestPictures) {
    const std::string d = temp_dir("giflarge");
    for (const char* name : {"Voituref.gif", "BUS.gif", "Dessus.gif"}) {
        const std::vector<uint8_t> file = file_bytes(kit_dir() + "/" + name);
        const Reference ref = giflib_decode(file);
        ASSERT_TRUE(ref.ok) << name;
        const ProcResult r =
            run_program({VZ_GIF_BIN, "--raw", kit_dir() + "/" + name, d + "/raw"}, d);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, std::to_string(ref.width) + " " + std::to_string(ref.height) + "\n");
        const std::string raw = read_file(d + "/raw");
        ASSERT_EQ(raw.size(), 768 + ref.pixels.size()) << name;
        EXPECT_EQ(std::memcmp(raw.data() + 768, ref.pixels.data(), ref.pixels.size()), 0) << name;
    }
}

// A 100 GB (sparse) picture is read as far as a picture can need.
TEST(GifTool, HugeFileTakesLittleMemory) {
    const std::string d = temp_dir("gifhuge");
    write_file(d + "/in.gif", read_file(kit_dir() + "/Logod.gif"));
    std::filesystem::resize_file(d + "/in.gif", uintmax_t(100) << 30);
    const ProcResult r = run_program({VZ_GIF_BIN, d + "/in.gif", d + "/out.png"}, d);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "640 480\n");
    const Measured m = run_measured({VZ_GIF_BIN, d + "/in.gif", d + "/out.png"}, d);
    EXPECT_EQ(m.status, 0);
    EXPECT_LT(m.peak_kb, PEAK_MEMORY_LIMIT_KB);
}

}   // namespace
