// SPDX-License-Identifier: MIT
// vzdemo-assets as a user runs it: the kit it writes, --check on good and broken kits, the
// contact sheet, --help and --version.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asset_table.h"
#include "check.h"
#include "gif.h"
#include "kit.h"
#include "tests/support/need_tool.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Drives the vzdemo-assets binary as a child process and judges it by its exit status, its printed
// text and the files it leaves behind. The fixture has the tool write one kit for the whole suite,
// and tests that need a damaged kit break a copy of it, so the shared one has to stay as written.
// Most checks on --check look for literal pieces of its table, so column widths and spacing are
// part of what is asserted. The last test needs no process and calls the config reader directly.
struct ToolRun {
    int status;
    std::string out;
};

// Runs the tool with the given arguments, each passed as one word.
ToolRun run_tool(std::initializer_list<std::string> args) {
    // Each word goes in single quotes so that the shell passes spaces and wildcards through
    // unchanged. A word must not itself contain a single quote, which would end the quoting early.
    std::string cmd = "'";
    cmd += VZ_ASSETS_BIN;
    cmd += "'";
    for (const std::string& a : args) {
        cmd += " '";
        cmd += a;
        cmd += "'";
    }
    // popen captures standard output alone, so errors are merged into it. Standard input is
    // /dev/null, so a read from it ends at once instead of waiting on the terminal.
    cmd += " 2>&1 </dev/null";
    // A status of -1 means that popen failed or the child did not exit normally. Real exit codes
    // run from 0 to 255, so the two cannot be confused.
    ToolRun r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    // pclose returns a wait status, not the exit code: on Linux an exit code of 2 arrives as 512,
    // and WEXITSTATUS turns it back into 2.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A file that cannot be opened gives an empty vector and no error, so a comparison with a missing
// file fails only if the other side has bytes.
std::vector<uint8_t> slurp_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::string text_of(const fs::path& p) {
    const auto b = slurp_file(p);
    return std::string(b.begin(), b.end());
}
void write_file(const fs::path& p, const std::vector<uint8_t>& b) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are handed to
    // the system before a test starts the tool. Truncating keeps a shorter text from leaving the
    // tail of the old file behind.
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
void write_text(const fs::path& p, const std::string& s) {
    write_file(p, std::vector<uint8_t>(s.begin(), s.end()));
}

// Writes a picture with giflib, in ways the show's decoder does not read.
struct GiflibOptions {
    // Rounded up to a power of two when written, because a GIF states its colour table size as a
    // number of bits.
    int colours = 256;
    bool interlace = false;
    bool comment = false;
};
// Returns void because the ASSERT macros leave a function with a plain return. Callers pass a
// picture decoded from the same path: that argument is complete before the body runs, so the file
// has been read before it is overwritten.
void write_with_giflib(const fs::path& path, const DecodedGif& src, GiflibOptions o) {
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    ASSERT_NE(gif, nullptr);
    // Finds the smallest table that holds the colours: 16 stops at 4 bits and 256 at 8 bits.
    int bits = 1;
    while ((1 << bits) < o.colours) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    for (int i = 0; i < (1 << bits); ++i)
        map->Colors[i] = {src.palette[i * 3], src.palette[i * 3 + 1], src.palette[i * 3 + 2]};
    // A comment block belongs to GIF89a, so the version follows that option. It has to be set
    // before the screen descriptor is put, since that call writes the version stamp at the head of
    // the file.
    EGifSetGifVersion(gif, o.comment);
    ASSERT_EQ(EGifPutScreenDesc(gif, src.width, src.height, bits, 0, map), GIF_OK);
    if (o.comment) {
        ASSERT_EQ(EGifPutComment(gif, "made elsewhere"), GIF_OK);
    }
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, src.width, src.height, o.interlace, nullptr), GIF_OK);
    std::vector<GifPixelType> row(src.width);
    auto put_row = [&](int y) {
        // The remainder keeps every index inside a reduced table: with 16 colours, pixel 200
        // becomes 8. The picture then looks different, which does not matter here; with 256
        // colours the pixels are unchanged.
        for (int x = 0; x < src.width; ++x)
            row[x] = static_cast<GifPixelType>(src.pixels[size_t(y) * src.width + x] % (1 << bits));
        EGifPutLine(gif, row.data(), src.width);
    };
    if (o.interlace) {
        // giflib writes rows in the order it is given them, so the four interlace passes are made
        // here. For a height of 10 they send rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7
        // and 9, so each row goes out once.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = start[pass]; y < src.height; y += step[pass]) put_row(y);
        }
    } else {
        for (int y = 0; y < src.height; ++y) put_row(y);
    }
    EGifCloseFile(gif, &err);
    // giflib made its own copy of the map for the screen descriptor and frees that copy on
    // closing, so this one is still ours to free.
    GifFreeMapObject(map);
}

// Setup runs once per suite, not once per test, so the tests share base_, kit_ and run_. Nothing
// may write into *kit_, because later tests compare against it byte for byte; changes belong in a
// copy_kit directory.
class ToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at once out of each other's directory. The
        // removal below clears what an earlier process with the same id may have left.
        base_ = new fs::path(fs::temp_directory_path() /
                             ("vzassets-tool-" + std::to_string(::getpid())));
        fs::remove_all(*base_);
        fs::create_directories(*base_);
        kit_ = new fs::path(*base_ / "kit");
        // The kit directory does not exist yet, so the tool has to create it. The result is only
        // stored here; WritesEveryFileTheShowReads asserts the status and prints the output on
        // failure.
        run_ = new ToolRun(run_tool({kit_->string()}));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*base_);
        delete base_;
        delete kit_;
        delete run_;
    }
    // A copy of the kit to break.
    fs::path copy_kit(const std::string& name) {
        // Clearing the target first lets a name be used again, as the truncated module cases do
        // three times. The copy is not recursive, which is enough for a kit that is one flat
        // directory.
        fs::path d = *base_ / name;
        fs::remove_all(d);
        fs::copy(*kit_, d);
        return d;
    }
    static fs::path* base_;
    static fs::path* kit_;
    static ToolRun* run_;
};
fs::path* ToolTest::base_ = nullptr;
fs::path* ToolTest::kit_ = nullptr;
ToolRun* ToolTest::run_ = nullptr;

TEST_F(ToolTest, WritesEveryFileTheShowReads) {
    ASSERT_EQ(run_->status, 0) << run_->out;
    size_t files = std::distance(fs::directory_iterator(*kit_), fs::directory_iterator());
    // The 3 are the two modules and the config file, and the 1 is the manifest. An exact count
    // also catches stray files left beside the expected ones.
    EXPECT_EQ(files, ASSET_PICTURE_COUNT + 3 + 1);   // and the kit's manifest
    EXPECT_TRUE(fs::is_regular_file(*kit_ / KIT_MANIFEST_NAME));
    for (size_t i = 0; i < ASSET_PICTURE_COUNT; ++i) {
        const AssetPicture& a = ASSET_PICTURES[i];
        ASSERT_TRUE(fs::exists(*kit_ / a.name)) << a.name;
        GifFacts g = inspect_gif(slurp_file(*kit_ / a.name));
        EXPECT_EQ(g.width, a.width) << a.name;
        EXPECT_EQ(g.height, a.height) << a.name;
    }
    EXPECT_TRUE(fs::exists(*kit_ / "Ruziv1.xm"));
    EXPECT_TRUE(fs::exists(*kit_ / "conspir.xm"));
    auto cfg = slurp_file(*kit_ / "Vz_defs._Vz");
    // The leading newline matters: the reader drops the first character of the file, so without it
    // the key would lose its V and no rate would be found.
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()), "\nVblank_rate: 60\n");
    EXPECT_EQ(config_rate(cfg), 60);
}

// ImageMagick, a reader that has nothing to do with ours, sees every picture at its size,
// with one frame and 256 colours.
TEST_F(ToolTest, ImageMagickReadsEveryPicture) {
    const std::string identify = VZ_IDENTIFY_BIN;
    NEED_TOOL(!identify.empty(), "ImageMagick (identify)");
    // Changing into the kit makes identify print bare names, which match the table. The fields are
    // name, width, height, number of frames and number of distinct colours.
    std::string cmd = "cd '" + kit_->string() + "' && '" + identify +
                      "' -format '%f %w %h %n %k\\n' *.gif *.GIF 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<std::string, std::string> seen;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        // The first space ends the name. A line "BUS.gif 712 315 1 200" is stored under BUS.gif as
        // "712 315 1 200"; the last space later splits that into "712 315 1" and the colour count.
        size_t sp = s.find(' ');
        if (sp != std::string::npos)
            seen[s.substr(0, sp)] = s.substr(sp + 1, s.find('\n') - sp - 1);
    }
    EXPECT_EQ(pclose(p), 0);
    for (size_t i = 0; i < ASSET_PICTURE_COUNT; ++i) {
        const AssetPicture& a = ASSET_PICTURES[i];
        ASSERT_TRUE(seen.count(a.name)) << a.name;
        const std::string& v = seen[a.name];
        EXPECT_EQ(v.substr(0, v.rfind(' ')),
                  std::to_string(a.width) + " " + std::to_string(a.height) + " 1")
            << a.name;
        EXPECT_LE(std::stoi(v.substr(v.rfind(' ') + 1)), 256) << a.name;
    }
}

TEST_F(ToolTest, TwoRunsGiveIdenticalBytes) {
    const fs::path again = *base_ / "again";
    ASSERT_EQ(run_tool({again.string()}).status, 0);
    for (const auto& e : fs::directory_iterator(*kit_)) {
        SCOPED_TRACE(e.path().filename().string());
        // Compared inside EXPECT_TRUE so that a failure does not print two whole files as byte
        // lists; the trace above names the file instead.
        EXPECT_TRUE(slurp_file(e.path()) == slurp_file(again / e.path().filename()));
    }
}

TEST_F(ToolTest, CheckPassesOnTheKit) {
    ToolRun r = run_tool({"--check", kit_->string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("BAD"), std::string::npos);
    EXPECT_EQ(r.out.find("MISSING"), std::string::npos);
    // Shows that a table was printed at all, since empty output would also contain neither BAD nor
    // MISSING.
    EXPECT_NE(r.out.find("Ruziv1.xm"), std::string::npos);
}

// Each case breaks one file of a copy of the kit; --check must fail and say what is wrong on
// that file's row.
TEST_F(ToolTest, CheckNamesTheProblemOfABrokenFile) {
    struct Case {
        const char* id;
        const char* file;   // row to look at
        std::function<void(const fs::path&)> break_it;
        const char* expect;   // text expected on that row
    };
    // Uses EXPECT because ASSERT cannot be used in a lambda that returns a value. If decoding
    // fails, the test is marked as failed and goes on with whatever the decoder left in d.
    auto decoded = [](const fs::path& p) {
        DecodedGif d;
        EXPECT_TRUE(decode_gif(slurp_file(p), d));
        return d;
    };
    const Case cases[] = {
        {"removed", "DRU3.gif", [](const fs::path& d) { fs::remove(d / "DRU3.gif"); }, "MISSING"},
        {"interlaced", "Busdeco.gif",
         [&](const fs::path& d) {
             write_with_giflib(d / "Busdeco.gif", decoded(d / "Busdeco.gif"), {256, true, false});
         },
         "interlaced"},
        {"sixteen_colours", "GUX1.gif",
         [&](const fs::path& d) {
             write_with_giflib(d / "GUX1.gif", decoded(d / "GUX1.gif"), {16, false, false});
         },
         "16 colours"},
        {"extension_block", "Ordi.gif",
         [&](const fs::path& d) {
             write_with_giflib(d / "Ordi.gif", decoded(d / "Ordi.gif"), {256, false, true});
         },
         "extension block"},
        {"wrong_size", "BUS.gif",
         [](const fs::path& d) {
             // A well-formed picture whose only fault is its width, 700 where the table has 712,
             // so the row reports the size and not the format.
             write_file(d / "BUS.gif",
                        encode_gif(700, 315, std::vector<uint8_t>(700 * 315, 5), shared_palette()));
         },
         "is 700x315, the show loads it at 712x315"},
        {"not_a_gif", "Maison.gif",
         [](const fs::path& d) { write_text(d / "Maison.gif", "<html>oops</html>"); }, "not a GIF"},
        {"bad_code_size", "SONDE.gif",
         [](const fs::path& d) {
             auto b = slurp_file(d / "SONDE.gif");
             // The minimum code size sits at 791: 13 bytes of signature and screen descriptor, 768
             // of colour table and 10 of image descriptor come before it. This holds for files
             // with a 256-colour global table and no extension blocks.
             b[791] = 12;
             write_file(d / "SONDE.gif", b);
         },
         "minimum code size 12"},
        {"truncated_image", "Table.gif",
         [](const fs::path& d) {
             auto b = slurp_file(d / "Table.gif");
             // Keeps the 792 header bytes and cuts inside the image data: a file of 20800 bytes
             // would be left with 10800. The file must be longer than 800 bytes, or the unsigned
             // subtraction would wrap.
             b.resize(800 + (b.size() - 800) / 2);
             write_file(d / "Table.gif", b);
         },
         "ends before the end code"},
        {"module_missing", "conspir.xm", [](const fs::path& d) { fs::remove(d / "conspir.xm"); },
         "MISSING"},
        {"module_garbage", "Ruziv1.xm",
         [](const fs::path& d) { write_text(d / "Ruziv1.xm", "not music"); }, "does not load"},
        {"config_key_first", "Vz_defs._Vz",
         [](const fs::path& d) { write_text(d / "Vz_defs._Vz", "Vblank_rate: 60\n"); },
         "first character"},
        {"config_no_number", "Vz_defs._Vz",
         [](const fs::path& d) { write_text(d / "Vz_defs._Vz", "\nVblank_rate: fast\n"); },
         "not followed by a number"},
        {"config_missing", "Vz_defs._Vz", [](const fs::path& d) { fs::remove(d / "Vz_defs._Vz"); },
         "MISSING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const fs::path d = copy_kit(c.id);
        c.break_it(d);
        ToolRun r = run_tool({"--check", d.string()});
        EXPECT_NE(r.status, 0);
        // The row of the broken file, and no other row, reports a problem.
        size_t bad_rows = 0;
        std::string row;
        size_t start = 0;
        while (start < r.out.size()) {
            size_t end = r.out.find('\n', start);
            std::string line =
                r.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // The spaces on both sides tie the match to a whole word in capitals, so ordinary
            // message text such as "bytes missing" is not counted.
            if (line.find(" BAD ") != std::string::npos ||
                line.find(" MISSING ") != std::string::npos)
                ++bad_rows;
            // The name must start the line and be followed by a space, so a longer name with the
            // same beginning is not taken for it. The length test keeps the index inside the line.
            // If no line matches, row stays empty and the check on it fails.
            if (line.rfind(c.file, 0) == 0 && line.size() > std::strlen(c.file) &&
                line[std::strlen(c.file)] == ' ')
                row = line;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        EXPECT_EQ(bad_rows, 1u) << r.out;
        EXPECT_NE(row.find(c.expect), std::string::npos) << row;
    }
}

TEST_F(ToolTest, CheckFindsFilesWithoutRegardToCase) {
    const fs::path d = copy_kit("case");
    fs::rename(d / "Busdeco.gif", d / "BUSDECO.GIF");
    fs::rename(d / "Ruziv1.xm", d / "ruziv1.XM");
    ToolRun r = run_tool({"--check", d.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("found as BUSDECO.GIF"), std::string::npos) << r.out;
}

TEST_F(ToolTest, ContactSheetIsAPng) {
    const fs::path png = *base_ / "sheet.png";
    ToolRun r = run_tool({"--contact-sheet", kit_->string(), png.string()});
    ASSERT_EQ(r.status, 0) << r.out;
    auto b = slurp_file(png);
    // A PNG begins with an 8-byte signature, then 4 bytes of chunk length and 4 of chunk type,
    // which puts the big-endian width at bytes 16 to 19. Bytes 0, 0, 5, 0 would read as 1280.
    ASSERT_GT(b.size(), 24u);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 4), "PNG");
    const int w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
    EXPECT_GT(w, 1000);
}

// --check tells the kit's own files from a user's by their content.
TEST_F(ToolTest, CheckTellsTheKitsFilesFromYours) {
    const fs::path d = copy_kit("origin");
    // A valid picture at the size the show expects, but not the kit's drawing: the check still
    // passes, and only the origin column changes.
    write_file(d / "Ordi.gif",
               encode_gif(640, 480, std::vector<uint8_t>(640 * 480, 7), shared_palette()));
    ToolRun r = run_tool({"--check", d.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("origin"), std::string::npos) << r.out;
    size_t kit_rows = 0, your_rows = 0;
    std::string ordi;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" ok       kit ") != std::string::npos) ++kit_rows;
        if (line.find(" ok       yours ") != std::string::npos) ++your_rows;
        if (line.rfind("Ordi.gif ", 0) == 0) ordi = line;
    }
    // The table covers the pictures, two modules and the config file, ASSET_PICTURE_COUNT + 3 rows
    // in all. Ordi.gif is now the user's, which leaves ASSET_PICTURE_COUNT + 2 for the kit.
    EXPECT_EQ(kit_rows, ASSET_PICTURE_COUNT + 2);
    EXPECT_EQ(your_rows, 1u);
    EXPECT_NE(ordi.find("yours"), std::string::npos) << ordi;
}

// A module that ends before its stated content: --check names the bytes missing.
TEST_F(ToolTest, CheckNamesATruncatedModule) {
    struct Case {
        const char* file;
        size_t cut;
    };
    for (const Case& c :
         {Case{"Ruziv1.xm", 1}, Case{"conspir.xm", 1000}, Case{"Ruziv1.xm", 3000}}) {
        SCOPED_TRACE(std::string(c.file) + " less " + std::to_string(c.cut));
        const fs::path d = copy_kit("truncated");
        auto b = slurp_file(d / c.file);
        // Keeps the subtraction below from wrapping and leaves more than 80 bytes of the module in
        // place.
        ASSERT_GT(b.size(), c.cut + 80);
        const size_t whole = b.size();
        b.resize(whole - c.cut);
        write_file(d / c.file, b);
        ToolRun r = run_tool({"--check", d.string()});
        EXPECT_EQ(r.status, 1);
        const std::string name = c.file;
        // The name column is 16 wide: Ruziv1.xm has 9 characters and gets 7 spaces, conspir.xm has
        // 10 and gets 6. The kit's modules end exactly where their headers say, so the stated
        // total equals the size before the cut.
        EXPECT_NE(
            r.out.find(name + std::string(16 - name.size(), ' ') +
                       "module   BAD      yours  truncated: " + std::to_string(c.cut) +
                       " bytes missing of the " + std::to_string(whole) + " its headers state"),
            std::string::npos)
            << r.out;
    }
}

// Two names that differ only in case: the show takes the exact one (then the first in byte
// order); --check reads the same file and warns about the other.
TEST_F(ToolTest, CheckWarnsAboutNamesThatDifferOnlyInCase) {
    const fs::path d = copy_kit("twins");
    write_text(d / "bus.gif", "not the picture the show reads");
    // No exact Ordi.gif is left, so byte order decides: capital O (0x4F) sorts before small o
    // (0x6F), and ORDI.GIF is chosen. Its content is plain text, so the "not a GIF" message
    // expected below shows which of the two was read.
    fs::rename(d / "Ordi.gif", d / "ordi.gif");
    write_text(d / "ORDI.GIF", "the first in byte order");
    ToolRun r = run_tool({"--check", d.string()});
    EXPECT_NE(
        r.out.find("warning: BUS.gif and bus.gif differ only in case; the show reads BUS.gif"),
        std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("warning: ORDI.GIF and ordi.gif differ only in case; the show reads ORDI.GIF"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Ordi.gif        picture  BAD      yours  found as ORDI.GIF; not a GIF"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(find_case_insensitive(d.string(), "BUS.gif"), "BUS.gif");
    EXPECT_EQ(find_case_insensitive(d.string(), "Ordi.gif"), "ORDI.GIF");
}

// Writing the kit into a directory that holds other things: a user's files, links, FIFOs.
TEST_F(ToolTest, WritingKeepsWhatIsNotTheKitsOwn) {
    const fs::path d = *base_ / "mixed";
    fs::remove_all(d);
    fs::create_directories(d);
    const fs::path outside = *base_ / "outside.txt";
    write_text(outside, "outside the directory");
    write_text(d / "Ordi.gif", "my own picture");
    write_text(d / "maison.gif", "my own picture, in lower case");
    // Writing through this link would change outside.txt, which is why that file's text is checked
    // after both the plain and the forced run.
    fs::create_symlink(outside, d / "Table.gif");
    // Opening a FIFO can block until another process opens the other end, so the tool must look at
    // the file type before it opens anything, or this run would hang.
    ASSERT_EQ(::mkfifo((d / "SONDE.gif").c_str(), 0644), 0);
    fs::create_directory(d / "Bleu.gif");
    ToolRun r = run_tool({d.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(text_of(d / "Ordi.gif"), "my own picture");
    EXPECT_FALSE(fs::exists(d / "Maison.gif"));   // the show would read it in place of the user's
    EXPECT_TRUE(fs::is_symlink(d / "Table.gif"));
    EXPECT_EQ(text_of(outside), "outside the directory");
    EXPECT_TRUE(fs::is_fifo(d / "SONDE.gif"));
    for (const char* kept :
         {"kept Ordi.gif (yours", "kept maison.gif (yours", "kept Table.gif (a symbolic link",
          "kept SONDE.gif (not a plain file", "kept Bleu.gif (a directory", "5 files of "})
        EXPECT_NE(r.out.find(kept), std::string::npos) << kept << " in\n" << r.out;
    EXPECT_TRUE(slurp_file(d / "Busdeco.gif") == slurp_file(*kit_ / "Busdeco.gif"));

    // Again: the kit's own files are rewritten, the user's still kept.
    ToolRun again = run_tool({d.string()});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("5 files of "), std::string::npos) << again.out;

    // --force replaces the user's files and the link itself (never what it points to).
    ToolRun forced = run_tool({"--force", d.string()});
    EXPECT_EQ(forced.status, 0) << forced.out;
    EXPECT_TRUE(slurp_file(d / "Ordi.gif") == slurp_file(*kit_ / "Ordi.gif"));
    EXPECT_TRUE(slurp_file(d / "Maison.gif") == slurp_file(*kit_ / "Maison.gif"));
    EXPECT_FALSE(fs::is_symlink(d / "Table.gif"));
    EXPECT_TRUE(slurp_file(d / "Table.gif") == slurp_file(*kit_ / "Table.gif"));
    EXPECT_EQ(text_of(outside), "outside the directory");
    EXPECT_TRUE(fs::is_regular_file(d / "SONDE.gif"));
    // Even --force leaves a directory where it is, and the run still ends with status 0.
    EXPECT_NE(forced.out.find("kept Bleu.gif (a directory"), std::string::npos) << forced.out;
    for (const auto& e : fs::directory_iterator(d))
        EXPECT_NE(e.path().filename().string().rfind(".vzdemo-assets-", 0), 0u) << e.path();
}

// The files an earlier edition of the kit wrote (its manifest says so) are the kit's own: they
// are replaced, and --check calls them "kit"; a file changed since is yours.
TEST_F(ToolTest, AnEarlierEditionsFilesAreTheKitsOwn) {
    const fs::path d = copy_kit("earlier");
    const std::string older = "GIF87a, as an earlier edition drew it";
    write_text(d / "Ordi.gif", older);
    write_text(d / "Maison.gif", "changed by the user after the kit wrote it");
    std::string manifest = text_of(d / KIT_MANIFEST_NAME);
    char hex[17];
    // The digest is written as 16 zero-padded hex digits, the width the manifest uses; the 17th
    // byte of the buffer holds the terminator.
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(
                      content_digest(std::vector<uint8_t>(older.begin(), older.end()))));
    const size_t at = manifest.find(" Ordi.gif\n");
    ASSERT_NE(at, std::string::npos) << manifest;
    // In a manifest line the digest stands directly before the space and the name, so the 16
    // characters ahead of the match are the old digest. Replacing them makes the manifest claim
    // the older text as the kit's own. Maison.gif keeps its old digest, which no longer fits its
    // content.
    manifest.replace(at - 16, 16, hex);
    write_text(d / KIT_MANIFEST_NAME, manifest);

    ToolRun check = run_tool({"--check", d.string()});
    // Origin and validity are judged separately: this file is BAD as a picture and still counts as
    // the kit's, because its digest matches the manifest.
    EXPECT_NE(check.out.find("Ordi.gif        picture  BAD      kit    no global colour table"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Maison.gif      picture  BAD      yours  not a GIF"),
              std::string::npos)
        << check.out;

    ToolRun r = run_tool({d.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(slurp_file(d / "Ordi.gif") == slurp_file(*kit_ / "Ordi.gif"));
    EXPECT_EQ(text_of(d / "Maison.gif"), "changed by the user after the kit wrote it");
    EXPECT_NE(r.out.find("kept Maison.gif (yours"), std::string::npos) << r.out;
    // The output names files that were kept, so a file replaced without trouble must not appear in
    // it.
    EXPECT_EQ(r.out.find("Ordi.gif"), std::string::npos) << r.out;
    // The manifest lists what was written, not what was kept.
    const std::string after = text_of(d / KIT_MANIFEST_NAME);
    EXPECT_NE(after.find(" Ordi.gif\n"), std::string::npos);
    EXPECT_EQ(after.find(" Maison.gif\n"), std::string::npos);
}

// A 100 GB sparse picture: --check and --contact-sheet read what a picture can need.
TEST_F(ToolTest, HugePictureTakesLittleMemory) {
    const fs::path d = copy_kit("huge");
    // The file grows with zeros after the end of the picture, so it still decodes and the check
    // passes. The cast is needed because 100 << 30, about 107 billion, does not fit in an int.
    fs::resize_file(d / "Logod.gif", uintmax_t(100) << 30);
    const Measured check = run_measured({VZ_ASSETS_BIN, "--check", d.string()}, d.string());
    EXPECT_EQ(check.status, 0);
    EXPECT_LT(check.peak_kb, PEAK_MEMORY_LIMIT_KB);
    const Measured sheet = run_measured(
        {VZ_ASSETS_BIN, "--contact-sheet", d.string(), (*base_ / "huge.png").string()}, d.string());
    EXPECT_EQ(sheet.status, 0);
    EXPECT_LT(sheet.peak_kb, PEAK_MEMORY_LIMIT_KB);
}

TEST_F(ToolTest, HelpVersionAndBadUsage) {
    ToolRun help = run_tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--check"), std::string::npos);
    ToolRun ver = run_tool({"--version"});
    EXPECT_EQ(ver.status, 0);
    EXPECT_EQ(ver.out, std::string("vzdemo-assets ") + VZDEMO_VERSION + "\n");
    struct Bad {
        std::vector<std::string> args;
        std::string says;
    };
    const Bad bad[] = {
        {{"--frobnicate"}, "vzdemo-assets: unknown option --frobnicate\nusage:"},
        {{}, "vzdemo-assets: no directory given\nusage:"},
        {{"a", "b"}, "vzdemo-assets: more than one directory given\nusage:"},
        {{"--check"}, "vzdemo-assets: --check takes one directory\nusage:"},
        {{"--check", "/nonexistent/kit"}, "vzdemo-assets: /nonexistent/kit: no such directory\n"},
        {{"--check", VZ_ASSETS_BIN},
         std::string("vzdemo-assets: ") + VZ_ASSETS_BIN + ": not a directory\n"},
        {{"--contact-sheet", "d"}, "vzdemo-assets: --contact-sheet takes a directory and a PNG"}};
    for (const Bad& b : bad) {
        // Built by hand because run_tool takes an initializer_list, which cannot be made from the
        // vector in each case.
        std::string cmd = std::string("'") + VZ_ASSETS_BIN + "'";
        for (const auto& a : b.args) cmd += " '" + a + "'";
        FILE* p = popen((cmd + " 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        const int st = pclose(p);
        // Usage errors and unusable paths end with 2, apart from the 1 that --check gives for a
        // kit with a truncated module.
        EXPECT_EQ(WEXITSTATUS(st), 2) << cmd;
        EXPECT_EQ(out.rfind(b.says, 0), 0u) << out;
    }
}

// The cases fix the reading rules: the first character is dropped whatever it is, the key is
// case-sensitive, the first match wins, and Ctrl-Z ends the text. "x Vblank_rate: 72" loses its x
// and gives 72, while "Vblank_rate: 75" becomes "blank_rate: 75" and gives no rate.
TEST(ConfigRate, ReadsTheFileAsTheShowDoes) {
    struct Case {
        const char* text;
        std::optional<int> rate;
    };
    const Case cases[] = {
        {"\nVblank_rate: 60\n", 60},
        {"\nVblank_rate: 75", 75},
        {"Vblank_rate: 75\n", std::nullopt},   // the key loses its first character
        {" Vblank_rate: 70", 70},
        {"x Vblank_rate: 72\n", 72},
        {"\r\nVblank_rate: 85\r\n", 85},
        {"\nVblank_rate: fast\n", std::nullopt},
        {"\nVblank_rate: 70\nVblank_rate: 50\n", 70},
        {"\nvblank_rate: 70\n", std::nullopt},
        {"\x1A\nVblank_rate: 70\n", std::nullopt},   // Ctrl-Z ends a text file
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string s = c.text;
        EXPECT_EQ(config_rate(std::vector<uint8_t>(s.begin(), s.end())), c.rate) << '"' << s << '"';
    }
}

}   // namespace
