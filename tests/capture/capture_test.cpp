// SPDX-License-Identifier: MIT
// vzdemo-render's capture: video, audio, frames, progress, and that none of it
// changes the run.
#include "host/ideal/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include "host/common/png_write.h"
#include "host/ideal/ideal_host.h"
#include "platform/host.h"
#include "tests/support/need_tool.h"
#include "tests/support/png_read.h"
#include "tests/support/test_support.h"

namespace {

// Removes a test's directory when the test is done (videos are large).
struct Cleanup {
    std::string dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
};

ProcResult render(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {VZ_RENDER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, kit_dir(), env);
}

bool have_ffmpeg() { return !find_ffmpeg().empty() && ::access("/usr/bin/ffprobe", X_OK) == 0; }

// The trace's picture CRCs: retrace -> vram crc of the picture shown from it on.
std::map<long, std::string> shows_of(const std::string& trace_path) {
    std::map<long, std::string> m;
    for (const std::string& l : read_lines(trace_path)) {
        std::istringstream is(l);
        long n;
        std::string what, vram;
        if (is >> n >> what >> vram && what == "show") m[n] = vram;
    }
    return m;
}
std::string shown_crc_at(const std::map<long, std::string>& shows, long n) {
    auto it = shows.upper_bound(n);
    if (it == shows.begin()) return "";
    return std::prev(it)->second;
}

uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// ---- the run stays the same ----------------------------------------------------------

struct SameRunCase {
    const char* name;
    std::vector<std::string> capture;   // "@" stands for the output directory
    const char* max_retraces;           // nullptr: the whole show
};

void PrintTo(const SameRunCase& c, std::ostream* os) { *os << c.name; }
class CaptureLeavesRunAlone : public ::testing::TestWithParam<SameRunCase> {};

TEST_P(CaptureLeavesRunAlone, TraceAndConsoleAreByteIdentical) {
    const SameRunCase& c = GetParam();
    const std::string d = temp_dir(std::string("same-") + c.name);
    const Cleanup cleanup{d};
    std::vector<std::string> plain = {"--trace", d + "/plain.trace", "--no-progress"};
    std::vector<std::string> with = {"--trace", d + "/with.trace"};
    if (c.max_retraces) {
        for (auto* v : {&plain, &with}) v->insert(v->end(), {"--max-retraces", c.max_retraces});
    }
    for (std::string a : c.capture) {
        if (a[0] == '@') a = d + a.substr(1);
        with.push_back(a);
    }
    const ProcResult p = render(plain);
    const ProcResult w = render(with);
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.out, p.out);
    const std::string tp = read_file(d + "/plain.trace"), tw = read_file(d + "/with.trace");
    ASSERT_GT(tp.size(), 100u);
    EXPECT_TRUE(tp == tw) << "traces differ";
}

INSTANTIATE_TEST_SUITE_P(
    Options, CaptureLeavesRunAlone,
    ::testing::Values(SameRunCase{"y4m", {"--video", "@/v.y4m", "--scale", "2"}, "300"},
                      SameRunCase{"mp4", {"--video", "@/v.mp4"}, "700"},
                      SameRunCase{
                          "frames", {"--frames", "@/f", "--from", "590", "--to", "640"}, "1300"},
                      SameRunCase{"sheet_cut", {"--contact-sheet", "@/s.png"}, "5000"},
                      SameRunCase{"whole_show",
                                  {"--audio", "@/a.wav", "--contact-sheet", "@/s.png", "--frames",
                                   "@/f", "--from", "12000", "--to", "12002", "--progress"},
                                  nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- video ---------------------------------------------------------------------------

struct Y4mCase {
    int rate, scale, retraces, from, to;   // the PNG frames compared
};
void PrintTo(const Y4mCase& c, std::ostream* os) { *os << c.rate << " Hz x" << c.scale; }
class CaptureY4m : public ::testing::TestWithParam<Y4mCase> {};

TEST_P(CaptureY4m, HasOneFramePerRetraceMatchingThePngFrames) {
    const Y4mCase c = GetParam();
    const std::string d = temp_dir("y4m");
    const Cleanup cleanup{d};
    const ProcResult r =
        render({"--refresh", std::to_string(c.rate), "--max-retraces", std::to_string(c.retraces),
                "--video", d + "/v.y4m", "--scale", std::to_string(c.scale), "--frames", d + "/f",
                "--from", std::to_string(c.from), "--to", std::to_string(c.to)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string v = read_file(d + "/v.y4m");
    const int w = 640 * c.scale, h = 480 * c.scale;
    const std::string header = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F" +
                               std::to_string(c.rate) + ":1 Ip A1:1 C444 XCOLORRANGE=FULL\n";
    ASSERT_EQ(v.substr(0, header.size()), header);
    const size_t plane = size_t(w) * size_t(h), frame = 6 + 3 * plane;
    ASSERT_EQ(v.size(), header.size() + size_t(c.retraces) * frame)
        << "frames: " << double(v.size() - header.size()) / double(frame);
    for (int k = 0; k < c.retraces; k += 7)
        EXPECT_EQ(v.substr(header.size() + size_t(k) * frame, 6), "FRAME\n");
    // Frame k is retrace k+1; its (enlarged) pixels are the PNG frame's colours.
    std::set<std::string> distinct;
    for (int retrace = c.from; retrace <= c.to; ++retrace) {
        const RgbImage png = read_png_rgb(frame_file_name(d + "/f", retrace));
        ASSERT_EQ(png.width, 640);
        distinct.insert(std::string(png.rgb.begin(), png.rgb.end()));
        const size_t base = header.size() + size_t(retrace - 1) * frame + 6;
        int bad = 0;
        for (int y = 0; y < h && bad < 5; y += 3)
            for (int x = 0; x < w && bad < 5; x += 5) {
                const uint8_t* p =
                    png.rgb.data() + (size_t(y / c.scale) * 640 + size_t(x / c.scale)) * 3;
                uint8_t want[3];
                rgb_to_ycbcr(p[0], p[1], p[2], want);
                for (int k = 0; k < 3; ++k)
                    if (uint8_t(v[base + size_t(k) * plane + size_t(y) * size_t(w) + size_t(x)]) !=
                        want[k])
                        ++bad;
            }
        EXPECT_EQ(bad, 0) << "retrace " << retrace;
    }
    EXPECT_GT(distinct.size(), 1u) << "the compared frames should not all be alike";
}

// At 50 Hz the intro ends at retrace 600 too (the kit configures 60 Hz).
INSTANTIATE_TEST_SUITE_P(Sizes, CaptureY4m,
                         ::testing::Values(Y4mCase{50, 1, 610, 598, 604},
                                           Y4mCase{60, 3, 40, 1, 40}));

struct Mp4Case {
    int rate, retraces, scale;
    const char* duration;
    int from, to;   // retraces whose pictures are compared with the PNG frames
};
void PrintTo(const Mp4Case& c, std::ostream* os) { *os << c.rate << " Hz x" << c.scale; }
class CaptureMp4 : public ::testing::TestWithParam<Mp4Case> {};

// The MP4 holds each distinct picture once (and a still one again every
// second), with its time; played at R frames/s it has one frame per retrace,
// and frame k shows retrace k+1.
TEST_P(CaptureMp4, PlaysTheRetracesAsFramesWithTheMusic) {
    NEED_TOOL(have_ffmpeg(), "ffmpeg (with ffprobe)");
    const Mp4Case c = GetParam();
    const std::string d = temp_dir("mp4"), pngs = temp_dir("mp4-frames");
    const Cleanup cleanup{d}, cleanup_pngs{pngs};
    const std::string rate = std::to_string(c.rate);
    const ProcResult r =
        render({"--refresh", rate, "--max-retraces", std::to_string(c.retraces), "--scale",
                std::to_string(c.scale), "--video", d + "/show.mp4", "--frames", pngs + "/f",
                "--from", std::to_string(c.from), "--to", std::to_string(c.to)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(d + "/show.mp4"), std::string::npos) << r.err;
    const ProcResult probe = run_program(
        {"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,codec_name,pix_fmt,nb_read_frames,duration,r_frame_rate,width,height",
         "-of", "default=nw=1", d + "/show.mp4"},
        d);
    ASSERT_EQ(probe.status, 0) << probe.err;
    const std::string& o = probe.out;
    const std::string size =
        "width=" + std::to_string(640 * c.scale) + "\nheight=" + std::to_string(480 * c.scale);
    EXPECT_NE(o.find("codec_name=h264"), std::string::npos) << o;
    EXPECT_NE(o.find("pix_fmt=yuv420p"), std::string::npos) << o;
    EXPECT_NE(o.find(size), std::string::npos) << o;
    EXPECT_NE(o.find("r_frame_rate=" + rate + "/1"), std::string::npos) << o;
    EXPECT_NE(o.find("codec_type=audio"), std::string::npos) << o;
    // No temporary files are left next to the video.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d),
                            std::filesystem::directory_iterator()),
              1);
    const ProcResult video =
        run_program({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                     "stream=duration", "-of", "default=nw=1", d + "/show.mp4"},
                    d);
    EXPECT_EQ(video.out, std::string("duration=") + c.duration + "\n");

    const std::string ffmpeg = find_ffmpeg();
    const ProcResult played =
        run_program({ffmpeg, "-v", "error", "-i", d + "/show.mp4", "-map", "0:v", "-vf",
                     "fps=" + rate, "-f", "framecrc", d + "/played.crc"},
                    d);
    ASSERT_EQ(played.status, 0) << played.err;
    int frames = 0;
    for (const std::string& l : read_lines(d + "/played.crc")) frames += !l.empty() && l[0] != '#';
    EXPECT_EQ(frames, c.retraces);

    // Frames from-1 .. to-1, decoded, against the PNG frames of those retraces:
    // each is close to its own picture, and no nearer any other.
    const std::string rgb = d + "/picked.rgb";
    const std::string pick = "fps=" + rate + ",select='between(n," + std::to_string(c.from - 1) +
                             "," + std::to_string(c.to - 1) + ")'";
    const ProcResult dec =
        run_program({ffmpeg, "-v", "error", "-i", d + "/show.mp4", "-map", "0:v", "-vf", pick,
                     "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", rgb},
                    d);
    ASSERT_EQ(dec.status, 0) << dec.err;
    const std::string got = read_file(rgb);
    const int w = 640 * c.scale, h = 480 * c.scale, count = c.to - c.from + 1;
    const size_t frame = size_t(w) * size_t(h) * 3;
    ASSERT_EQ(got.size(), frame * size_t(count));
    std::vector<RgbImage> want;
    for (int n = c.from; n <= c.to; ++n)
        want.push_back(read_png_rgb(frame_file_name(pngs + "/f", n)));
    // Mean squared error of decoded frame i against the PNG of retrace from+j.
    auto mse = [&](int i, int j) {
        double sum = 0;
        size_t samples = 0;
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2)
                for (int k = 0; k < 3; ++k) {
                    const double a =
                        uint8_t(got[size_t(i) * frame + (size_t(y) * size_t(w) + size_t(x)) * 3 +
                                    size_t(k)]);
                    const double b =
                        want[size_t(j)]
                            .rgb[(size_t(y / c.scale) * 640 + size_t(x / c.scale)) * 3 + size_t(k)];
                    sum += (a - b) * (a - b);
                    ++samples;
                }
        return sum / double(samples);
    };
    for (int i = 0; i < count; ++i) {
        const double own = mse(i, i);
        // (4:2:0 chroma costs the pixel art's sharp colour edges some 30 dB.)
        EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(own, 1e-9)), 25.0)
            << "retrace " << c.from + i;
        for (int j = 0; j < count; ++j) {
            if (want[size_t(j)].rgb != want[size_t(i)].rgb) {
                EXPECT_LT(own, mse(i, j))
                    << "retrace " << c.from + i << " looks like retrace " << c.from + j;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureMp4,
                         ::testing::Values(Mp4Case{70, 910, 1, "13.000000", 600, 611},
                                           Mp4Case{60, 90, 2, "1.500000", 30, 36}));

TEST(CaptureVideo, WithoutFfmpegAnMp4RequestBecomesY4m) {
    const std::string d = temp_dir("noffmpeg");
    const Cleanup cleanup{d};
    const ProcResult r =
        render({"--max-retraces", "30", "--video", d + "/show.mp4"}, {"VZDEMO_FFMPEG="});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(d + "/show.y4m"), std::string::npos) << r.err;
    EXPECT_EQ(::access((d + "/show.mp4").c_str(), F_OK), -1);
    EXPECT_EQ(read_file(d + "/show.y4m").size(),
              y4m_header(60, 1).size() + 30 * (6 + 640 * 480 * 3));
}

TEST(CaptureVideo, ChooseFormat) {
    struct Case {
        const char* path;
        const char* ffmpeg;
        VideoFormat format;
        const char* out;
    } cases[] = {
        {"a/show.mp4", "ffmpeg", VideoFormat::mp4, "a/show.mp4"},
        {"a/show.Y4M", "ffmpeg", VideoFormat::y4m, "a/show.Y4M"},
        {"a/show.mp4", "", VideoFormat::y4m, "a/show.y4m"},
        {"a.b/show", "", VideoFormat::y4m, "a.b/show.y4m"},
    };
    for (const Case& c : cases) {
        VideoSettings s;
        s.path = c.path;
        s.ffmpeg = c.ffmpeg;
        std::string out;
        EXPECT_EQ(choose_video_format(s, out), c.format) << c.path;
        EXPECT_EQ(out, c.out) << c.path;
    }
}

TEST(CaptureVideo, FullRangeColourConversion) {
    struct Case {
        uint8_t r, g, b, y, cb, cr;
    } cases[] = {
        {0, 0, 0, 0, 128, 128},   {255, 255, 255, 255, 128, 128}, {255, 0, 0, 76, 85, 255},
        {0, 255, 0, 150, 44, 21}, {0, 0, 255, 29, 255, 107},      {130, 130, 130, 130, 128, 128},
    };
    for (const Case& c : cases) {
        uint8_t out[3];
        rgb_to_ycbcr(c.r, c.g, c.b, out);
        EXPECT_EQ(int(out[0]), c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(int(out[1]), c.cb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(int(out[2]), c.cr) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

// What a writer converts again: nothing for the same picture, the rows that
// differ, and every row when the colours or the mode change.
TEST(CaptureVideo, PictureRowsFollowWhatChanged) {
    auto pic = std::make_unique<DisplaySnapshot>();
    std::memset(pic.get(), 0, sizeof *pic);
    pic->mode = 0x101;
    PictureRows rows;
    auto changed_rows = [&] {
        std::vector<int> out;
        for (int y = 0; y < 480; ++y)
            if (rows.changed(y)) out.push_back(y);
        return out;
    };
    ASSERT_TRUE(rows.take(*pic));
    EXPECT_TRUE(rows.colours_changed());
    EXPECT_EQ(changed_rows().size(), 480u);
    EXPECT_FALSE(rows.take(*pic));
    EXPECT_TRUE(changed_rows().empty());
    pic->vram[0] = 1;                 // first pixel of row 0
    pic->vram[479 * 640 + 639] = 2;   // last pixel of row 479
    pic->vram[200 * 640 + 17] = 3;
    ASSERT_TRUE(rows.take(*pic));
    EXPECT_FALSE(rows.colours_changed());
    EXPECT_EQ(changed_rows(), (std::vector<int>{0, 200, 479}));
    EXPECT_EQ(std::memcmp(rows.picture().vram, pic->vram, sizeof pic->vram), 0);
    pic->dac[767] = 5;
    ASSERT_TRUE(rows.take(*pic));
    EXPECT_TRUE(rows.colours_changed());
    EXPECT_EQ(changed_rows().size(), 480u);
    pic->mode = 3;
    ASSERT_TRUE(rows.take(*pic));
    EXPECT_TRUE(rows.colours_changed());
    EXPECT_FALSE(rows.take(*pic));
    // Given the changed blocks, only the rows that reach into them are
    // compared: block 1 (bytes 4096-8191) holds rows 6 to 12.
    uint64_t blocks[VGA_BLOCK_WORDS] = {uint64_t(1) << 1};
    pic->vram[6 * 640] = 7;          // row 6, in block 1
    pic->vram[12 * 640 + 639] = 7;   // row 12, in block 1
    pic->vram[13 * 640] = 7;         // row 13: block 2, promised unchanged
    ASSERT_TRUE(rows.take(*pic, blocks));
    EXPECT_EQ(changed_rows(), (std::vector<int>{6, 12}));
    EXPECT_FALSE(rows.take(*pic, blocks));
    blocks[0] = 0;
    pic->vram[7 * 640] = 8;
    EXPECT_FALSE(rows.take(*pic, blocks));
}

// ---- audio ---------------------------------------------------------------------------

struct WavCase {
    int rate;
    int retraces;
};
void PrintTo(const WavCase& c, std::ostream* os) { *os << c.rate << " Hz " << c.retraces; }
class CaptureAudio : public ::testing::TestWithParam<WavCase> {};

TEST_P(CaptureAudio, WavIsSampleExactSilentInTheIntroAndSoundsInTheMainPart) {
    const WavCase c = GetParam();
    const std::string d = temp_dir("wav");
    const ProcResult r = render({"--refresh", std::to_string(c.rate), "--max-retraces",
                                 std::to_string(c.retraces), "--audio", d + "/a.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("music written to " + d + "/a.wav"), std::string::npos) << r.err;
    const std::string w = read_file(d + "/a.wav");
    const uint64_t frames = uint64_t(c.retraces) * 48000 / uint64_t(c.rate);
    ASSERT_EQ(w.size(), 44 + frames * 4);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(w, 4), w.size() - 8);
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(w, 20), 0x00020001u);   // PCM, two channels
    EXPECT_EQ(le32(w, 24), 48000u);
    EXPECT_EQ(le32(w, 28), 48000u * 4);
    EXPECT_EQ(le32(w, 32), 0x00100004u);   // 4 bytes a frame, 16 bits
    EXPECT_EQ(w.substr(36, 4), "data");
    EXPECT_EQ(le32(w, 40), frames * 4);
    // The intro (500 ticks, 600 retraces by the kit's configured 60 Hz) has no
    // music; the main part's module does.
    const size_t intro_end = 44 + size_t(600LL * 48000 / c.rate) * 4;
    const size_t intro_quiet = 44 + size_t(599LL * 48000 / c.rate) * 4;
    EXPECT_GE(w.find_first_not_of('\0', 44), intro_quiet);
    size_t loud = 0;
    for (size_t i = intro_end; i + 1 < w.size(); i += 2) {
        const int16_t s = int16_t(uint16_t(uint8_t(w[i])) | uint16_t(uint8_t(w[i + 1])) << 8);
        if (std::abs(int(s)) > 256) ++loud;
    }
    EXPECT_GT(loud, size_t(48000 / 10)) << "the main part's music is missing";
}

INSTANTIATE_TEST_SUITE_P(Rates, CaptureAudio,
                         ::testing::Values(WavCase{60, 60 * 15}, WavCase{70, 70 * 15 + 1},
                                           WavCase{72, 72 * 14 + 1}));

// ---- PNG frames ------------------------------------------------------------------------

TEST(CaptureFrames, PngFilesAreTheRetracePicturesInTheirColours) {
    const std::string d = temp_dir("frames");
    const long from = 598, to = 606;
    const ProcResult r = render({"--max-retraces", "620", "--trace", d + "/t", "--frames", d + "/f",
                                 "--from", std::to_string(from), "--to", std::to_string(to)});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto shows = shows_of(d + "/t");

    // The same retraces, taken in a run of our own.
    const std::string got = with_fresh_show([&] {
        if (::chdir(kit_dir().c_str()) != 0) return std::string("no kit");
        std::string report;
        IdealOptions o;
        o.max_retraces = to;
        std::string console;
        o.console = &console;
        o.on_retrace = [&](int64_t n, const DisplaySnapshot& s) {
            if (n < from) return;
            char crc[16];
            std::snprintf(crc, sizeof crc, "%08lx",
                          static_cast<unsigned long>(crc32(0L, s.vram, sizeof s.vram)));
            std::vector<uint8_t> rgb(640 * 480 * 3);
            snapshot_to_rgb(s, rgb.data());
            const RgbImage png = read_png_rgb(frame_file_name(d + "/f", n));
            report += std::to_string(n) + " " + crc + " " +
                      (png.rgb == rgb    ? "same"
                       : png.rgb.empty() ? "missing"
                                         : "differs") +
                      "\n";
        };
        run_ideal(o);
        return report;
    });
    std::string want;
    for (long n = from; n <= to; ++n)
        want += std::to_string(n) + " " + shown_crc_at(shows, n) + " same\n";
    EXPECT_EQ(got, want);
    EXPECT_EQ(::access(frame_file_name(d + "/f", from - 1).c_str(), F_OK), -1);
    EXPECT_EQ(::access(frame_file_name(d + "/f", to + 1).c_str(), F_OK), -1);
    // The range spans the intro's end: the pictures are not all alike.
    EXPECT_NE(shown_crc_at(shows, from), shown_crc_at(shows, to));
}

// ---- options ----------------------------------------------------------------------------

struct KeyCase {
    const char* seconds;
    int rate;
    long retrace;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.seconds << " s at " << c.rate << " Hz";
}
class CaptureKeyAtSecond : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CaptureKeyAtSecond, IsTheRetraceRoundedFromIdealTime) {
    const KeyCase c = GetParam();
    const std::string d = temp_dir("key");
    const ProcResult r = render(
        {"--refresh", std::to_string(c.rate), "--key-at-second", c.seconds, "--trace", d + "/t"});
    ASSERT_EQ(r.status, 0) << r.err;
    long key = -1;
    for (const std::string& l : read_lines(d + "/t"))
        if (l.size() > 4 && l.substr(l.size() - 4) == " key") key = std::stol(l);
    EXPECT_EQ(key, c.retrace);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureKeyAtSecond,
                         ::testing::Values(KeyCase{"2.5", 60, 150}, KeyCase{"0.5", 70, 35},
                                           KeyCase{"0.0125", 60, 1}, KeyCase{"1.99", 50, 100},
                                           KeyCase{"12", 72, 864}));

TEST(CaptureOptions, RefusesWhatItCannotDo) {
    const std::vector<std::vector<std::string>> bad = {
        {"--from", "3"},
        {"--frames", "/tmp/x", "--from", "9", "--to", "3"},
        {"--key-at-second", "0"},
        {"--key-at-second", "0.001"},
        {"--key-at-second", "2", "--key-at-retrace", "3"},
        {"--scale", "0"},
        {"--scale", "9"},
        {"--video"},
        {"--bogus"},
    };
    for (const auto& args : bad) {
        const ProcResult r = render(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("vzdemo-render: "), std::string::npos) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

TEST(CaptureOptions, EveryToolAnswersHelpAndVersion) {
    const std::vector<std::string> tools = {VZ_RENDER_BIN,
                                            std::string(VZ_BUILD_DIR) + "/vzdemo-gif",
                                            std::string(VZ_BUILD_DIR) + "/vzdemo-assets"};
    for (const std::string& t : tools) {
        const std::string name = t.substr(t.rfind('/') + 1);
        const ProcResult h = run_program({t, "--help"}, temp_dir("help"));
        EXPECT_EQ(h.status, 0) << name;
        EXPECT_NE(h.out.find(name), std::string::npos) << name << ": " << h.out;
        // The options are listed together, before the notes that follow them.
        if (const size_t note = h.out.find("\nCtrl-C"); note != std::string::npos) {
            EXPECT_LT(h.out.find("  --help"), note) << name << ": " << h.out;
            EXPECT_LT(h.out.find("  --version"), note) << name << ": " << h.out;
        }
        const ProcResult v = run_program({t, "--version"}, temp_dir("help"));
        EXPECT_EQ(v.status, 0) << name;
        EXPECT_EQ(v.out, name + " " + VZDEMO_VERSION + "\n");
    }
}

// ---- progress ---------------------------------------------------------------------------

TEST(CaptureProgress, ReportsPhasesOnStandardErrorOnlyWhenAsked) {
    const ProcResult quiet = render({"--max-retraces", "700"});
    EXPECT_EQ(quiet.err, "");
    const ProcResult loud = render({"--progress"});
    ASSERT_EQ(loud.status, 0);
    for (const char* part : {"intro", "position ", "/71", "finale pass ", "finale pass 24/24",
                             "retrace 81902/81902", "100%", "x real time"})
        EXPECT_NE(loud.err.find(part), std::string::npos) << part << " in\n" << loud.err;
    // Into a log the bar is plain lines, no carriage returns.
    EXPECT_EQ(loud.err.find('\r'), std::string::npos);
    // The console output is the show's alone.
    EXPECT_EQ(loud.out, render({}).out);
}

TEST(CaptureAudio, TwoRunsGiveTheSameSamples) {
    const std::string d = temp_dir("wav-same");
    for (const char* name : {"/a.wav", "/b.wav"}) {
        const ProcResult r = render({"--max-retraces", "900", "--audio", d + name});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(read_file(d + "/a.wav") == read_file(d + "/b.wav"));
}

// Mixing on a thread of its own (as for an MP4) hands on the same samples in
// the same calls as mixing in step with the show, across the music's changes:
// the main part's module played, then stopped for the finale's at the key.
TEST(CaptureAudio, MixingOnItsOwnThreadGivesTheSameSamples) {
    const std::string d = temp_dir("mix-thread");
    auto mix = [&](bool own_thread, const std::string& trace) {
        return with_fresh_show([&] {
            if (::chdir(kit_dir().c_str()) != 0) return std::string("no kit");
            std::string calls;
            IdealOptions o;
            o.max_retraces = 1500;
            o.key_at_retrace = 900;
            o.trace_path = trace;
            std::string console;
            o.console = &console;
            o.audio_thread = own_thread;
            const std::thread::id show = std::this_thread::get_id();
            bool elsewhere = false;
            o.on_audio = [&](const int16_t* samples, size_t frames) {
                elsewhere = elsewhere || std::this_thread::get_id() != show;
                calls += std::to_string(frames) + " " +
                         std::to_string(crc32(0L, reinterpret_cast<const uint8_t*>(samples),
                                              unsigned(frames * 4))) +
                         "\n";
            };
            run_ideal(o);
            return calls + (elsewhere ? "elsewhere" : "in step");
        });
    };
    const std::string in_step = mix(false, d + "/a.trace");
    const std::string threaded = mix(true, d + "/b.trace");
    ASSERT_EQ(in_step.substr(in_step.rfind('\n') + 1), "in step");
    ASSERT_EQ(threaded.substr(threaded.rfind('\n') + 1), "elsewhere");
    EXPECT_TRUE(in_step.substr(0, in_step.rfind('\n')) == threaded.substr(0, threaded.rfind('\n')));
    EXPECT_EQ(read_file(d + "/a.trace"), read_file(d + "/b.trace"));
    // The run spans the changes it must keep in step with.
    const std::string t = read_file(d + "/a.trace");
    size_t plays = 0;
    for (size_t at = t.find(" music play "); at != std::string::npos;
         at = t.find(" music play ", at + 1))
        ++plays;
    EXPECT_GE(plays, 2u) << t;
    EXPECT_NE(t.find(" music stop "), std::string::npos) << t;
}

TEST(CaptureProgress, Line) {
    ShowPhase p;
    p.kind = ShowPhase::main_part;
    p.position = 12;
    EXPECT_EQ(
        Progress::line(500, 1000, p, 12.25, 41.4, 41.4),
        "[############............]  50%  position 12/71     retrace 500/1000  12.2x real time"
        "  0:41 elapsed, 0:41 left");
    p.kind = ShowPhase::finale;
    p.pass = 3;
    EXPECT_EQ(Progress::line(2000, 1000, p, 1.0, 3725, 0).substr(0, 48),
              "[########################] 100%  finale pass 3/2");
    EXPECT_NE(Progress::line(2000, 1000, p, 1.0, 3725, 0).find("1:02:05 elapsed, 0:00 left"),
              std::string::npos);
    // Before anything is measured nothing is known.
    EXPECT_NE(Progress::line(0, 1000, p, 0.0, 0, -1).find("0:00 elapsed, ? left"),
              std::string::npos);
}

// The estimate of the time left, on a clock the test moves: each phase's
// retraces at the speed measured in it; a phase not begun at the speeds
// measured for drawn and for held retraces, in its own share of each.
double fake_now = 0;
double fake_clock() { return fake_now; }

// Runs retraces from..to (inclusive) of one phase, each `drawn` every `every`
// retraces (the others held), taking the seconds given for each kind.
struct FakeRun {
    Progress& bar;
    double seconds = 0;   // what the retraces took
    void run(int64_t from, int64_t to, const ShowPhase& p, double drawn_s, double held_s,
             int every = 1) {
        for (int64_t n = from; n <= to; ++n) {
            const bool drawn = n % every == 0;
            const double dt = drawn ? drawn_s : held_s;
            fake_now += dt;
            seconds += dt;
            bar.update(n, p, drawn);
        }
    }
};

TEST(CaptureProgress, TimeLeftFollowsEachPhasesSpeed) {
    const int64_t intro = phase_retraces(ShowPhase::intro, 60);
    const int64_t main_part = phase_retraces(ShowPhase::main_part, 60);
    const int64_t finale = phase_retraces(ShowPhase::finale, 60);
    EXPECT_EQ(intro + main_part + finale, expected_retraces(60));
    const int64_t total = expected_retraces(60);
    const double finale_drawn =
        double(SHOW_LENGTH.finale_pictures) / SHOW_LENGTH.finale_pass_frames;
    std::FILE* null = std::fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    fake_now = 100;
    Progress bar(null, true, 60, total, fake_clock);
    FakeRun r{bar};
    ShowPhase p;
    EXPECT_LT(bar.seconds_left(0, p), 0);   // nothing measured yet

    // The intro, every retrace drawn in 4 ms: the rest goes at that speed
    // (no held retrace measured yet).
    r.run(1, intro, p, 0.004, 0);
    EXPECT_NEAR(bar.seconds_left(intro, p), 0.004 * double(total - intro), 1e-6);

    // The main part, one retrace in ten held in 0.5 ms: the rest of it at
    // its own speed, the finale, not begun, drawing at 4 ms and holding at
    // 0.5 ms in its own share.
    p.kind = ShowPhase::main_part;
    const int64_t half = intro + main_part / 2;
    const double before = r.seconds;
    r.run(intro + 1, half, p, 0.004, 0.0005, 10);
    const double main_speed = (r.seconds - before) / double(half - intro);
    const double finale_speed = finale_drawn * 0.004 + (1 - finale_drawn) * 0.0005;
    EXPECT_NEAR(bar.seconds_left(half, p),
                main_speed * double(intro + main_part - half) + finale_speed * double(finale),
                1e-6);
    r.run(half + 1, intro + main_part, p, 0.004, 0.0005, 10);

    // In the finale, its own speed from then on, whatever the estimate was.
    p.kind = ShowPhase::finale;
    p.pass = 1;
    const int64_t at = intro + main_part + 1000;
    r.run(intro + main_part + 1, at, p, 0.002, 0.002);
    EXPECT_NEAR(bar.seconds_left(at, p), 0.002 * double(total - at), 1e-6);

    // A run that ends early (a key, --max-retraces): no more than its total.
    Progress cut(null, true, 60, intro + 100, fake_clock);
    FakeRun c{cut};
    ShowPhase q;
    c.run(1, intro, q, 0.001, 0);
    EXPECT_NEAR(cut.seconds_left(intro, q), 0.001 * 100, 1e-6);
    // The show's clock at 70 Hz makes the intro and the main part longer.
    EXPECT_GT(phase_retraces(ShowPhase::main_part, 70), main_part);
    EXPECT_EQ(phase_retraces(ShowPhase::finale, 70), finale);
    std::fclose(null);
}

TEST(CaptureProgress, ExpectedRetracesMatchAWholeRun) {
    // Measured by running the show: the last retrace of a run without a key.
    const std::string d = temp_dir("len");
    for (int rate : {60, 70}) {
        const ProcResult r = render({"--refresh", std::to_string(rate), "--trace", d + "/t"});
        ASSERT_EQ(r.status, 0);
        const auto lines = read_lines(d + "/t");
        ASSERT_FALSE(lines.empty());
        // The kit's configuration says 60 Hz: the show counts its ticks by that.
        EXPECT_NEAR(double(std::stol(lines.back())), double(expected_retraces(60)), 2.0) << rate;
    }
}

}   // namespace
