// SPDX-License-Identifier: MIT
// A release: one version, shown by every program and written in every file that names it; what
// `cmake --install` puts beside the programs (licences, icon, desktop entry, AppStream metadata),
// as the desktop's and the software centre's own validators see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "host/common/find_program.h"
#include "tests/support/test_support.h"

namespace {

// Compares what the build produces with the source tree and with the one version string the build
// passes in. Programs and validators run as child processes in temporary directories, and the
// tests judge their exit status, output and written files. Text files are searched with regular
// expressions through first_group, and images are checked through png_header, which reads only the
// start of a PNG. The Installed tests share a single staged installation, made once before the
// first of them, so they must leave it unchanged.
const std::string VERSION = VZ_PROJECT_VERSION;
const std::string SOURCE = VZ_SOURCE_DIR;

// The first match of `re`'s first group in `text`, or "".
std::string first_group(const std::string& text, const std::string& re) {
    std::smatch m;
    // An empty result has two uses: in the version test it is a mismatch, while in the AppStream
    // test it means that no finding was printed.
    return std::regex_search(text, m, std::regex(re)) ? m[1].str() : "";
}

// A tool of the test set: its path; in CI a missing one fails the test, elsewhere it skips.
#define REQUIRE_TOOL(var, name)                                                                \
    const std::string var = find_program(name);                                                \
    if (var.empty()) {                                                                         \
        const char* ci = std::getenv("CI");                                                    \
        if (ci && *ci) FAIL() << name " is not installed (scripts/setup.sh test installs it)"; \
        GTEST_SKIP() << name " is not installed";                                              \
    }

TEST(Version, EveryProgramShowsTheProjectVersion) {
    const struct {
        const char* name;
        std::string bin;
    } programs[] = {{"vzdemo", VZ_DEMO_BIN},
                    {"vzdemo-render", VZ_RENDER_BIN},
                    {"vzdemo-gif", VZ_GIF_BIN},
                    {"vzdemo-assets", VZ_ASSETS_BIN}};
    const std::string dir = temp_dir("version");
    for (const auto& p : programs) {
        const ProcResult r = run_program({p.bin, "--version"}, dir);
        EXPECT_EQ(r.status, 0) << p.name << ": " << r.err;
        // The whole output is compared, so an extra line or a missing newline fails as well.
        EXPECT_EQ(r.out, std::string(p.name) + " " + VERSION + "\n") << p.name;
    }
}

// NEWS and the Debian changelog come from the source tree, the man pages from the build directory,
// where they must exist already. Only the first match in a file counts, so the current version has
// to be the topmost entry.
TEST(Version, NewsDebianChangelogAndManPagesAgree) {
    const struct {
        std::string file, re;
    } cases[] = {
        {SOURCE + "/NEWS", R"(\nvzdemo ([0-9.]+) \([0-9]{4}-[0-9]{2}-[0-9]{2}\)\n=+\n)"},
        {SOURCE + "/debian/changelog", R"(^vzdemo \(([0-9.]+)\) )"},
        {std::string(VZ_BUILD_DIR) + "/man/vzdemo.6",
         R"re(^\.TH VZDEMO 6 "[0-9]+" "vzdemo ([^"]+)")re"},
        {std::string(VZ_BUILD_DIR) + "/man/vzdemo-render.1",
         R"re(^\.TH \S+ 1 "[0-9]+" "vzdemo ([^"]+)")re"},
        {std::string(VZ_BUILD_DIR) + "/man/vzdemo-gif.1",
         R"re(^\.TH \S+ 1 "[0-9]+" "vzdemo ([^"]+)")re"},
        {std::string(VZ_BUILD_DIR) + "/man/vzdemo-assets.1",
         R"re(^\.TH \S+ 1 "[0-9]+" "vzdemo ([^"]+)")re"},
    };
    for (const auto& c : cases) EXPECT_EQ(first_group(read_file(c.file), c.re), VERSION) << c.file;
}

// The width, height, bit depth and colour type of a PNG file's header.
struct PngHeader {
    // These defaults are what png_header returns for bytes that are not a PNG. Colour starts at -1
    // because 0 is a real colour type, greyscale.
    uint32_t width = 0, height = 0;
    int depth = 0, colour = -1;
};
PngHeader png_header(const std::string& bytes) {
    PngHeader h;
    // 26 bytes reach just past the colour type: 8 of signature, 4 of chunk length, 4 of chunk
    // name, 4 each for width and height, 1 for depth and 1 for colour. The size test comes first,
    // so the indexing further down stays inside the string.
    if (bytes.size() < 26 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return h;
    // PNG stores numbers with the highest byte first: 00 00 01 00 is 256. Each char goes through
    // uint8_t before widening, since a signed char of 0x80 or more would otherwise fill the upper
    // bits with ones.
    auto be32 = [&](size_t i) {
        return uint32_t(uint8_t(bytes[i])) << 24 | uint32_t(uint8_t(bytes[i + 1])) << 16 |
               uint32_t(uint8_t(bytes[i + 2])) << 8 | uint32_t(uint8_t(bytes[i + 3]));
    };
    h.width = be32(16);
    h.height = be32(20);
    h.depth = uint8_t(bytes[24]);
    h.colour = uint8_t(bytes[25]);
    return h;
}

TEST(Icon, EverySizeFromTheSvgTheSameOnEveryRun) {
    // Two separate directories, so that the second run cannot pass by finding the files of the
    // first.
    const std::string a = temp_dir("icon-a"), b = temp_dir("icon-b");
    for (const std::string& d : {a, b}) {
        const ProcResult r = run_program({VZ_ASSETS_BIN, "--icon", d + "/icons"}, d);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
    }
    // The SVG must come out byte for byte as it is in the source tree.
    EXPECT_EQ(read_file(a + "/icons/vzdemo.svg"),
              read_file(SOURCE + "/tools/assets/icon/vzdemo.svg"));
    for (int n : {48, 64, 128, 256}) {
        const std::string name = "/icons/vzdemo-" + std::to_string(n) + ".png";
        const std::string png = read_file(a + name);
        const PngHeader h = png_header(png);
        EXPECT_EQ(h.width, uint32_t(n)) << name;
        EXPECT_EQ(h.height, uint32_t(n)) << name;
        EXPECT_EQ(h.depth, 8) << name;
        EXPECT_EQ(h.colour, 6) << name << ": RGBA";
        // Comparing all bytes catches anything that varies from run to run, such as a time stamp
        // stored in the image.
        EXPECT_EQ(png, read_file(b + name)) << name;
    }
}

TEST(Icon, RefusedDirectoriesAndArguments) {
    const std::string d = temp_dir("icon-bad");
    // A regular file stands where a parent directory would be needed, so making the directory
    // fails even for root, which a permission bit would not ensure.
    write_file(d + "/file", "x");
    const struct {
        // Status 1 stands for a directory that cannot be made, 2 for a wrong number of arguments.
        std::vector<std::string> args;
        int status;
        std::string err_start;
    } cases[] = {
        {{"--icon", d + "/file/icons"}, 1, "vzdemo-assets: cannot make " + d + "/file/icons"},
        {{"--icon"}, 2, "vzdemo-assets: --icon takes one directory\n"},
        {{"--icon", "a", "b"}, 2, "vzdemo-assets: --icon takes one directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{VZ_ASSETS_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcResult r = run_program(argv, d);
        // The number of arguments identifies the case in a failure message, as it differs in all
        // three: 2, 1 and 3.
        EXPECT_EQ(r.status, c.status) << c.args.size();
        // Only the start is compared, which leaves room for a reason after the path in the first
        // case.
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
    }
}

// ---- what cmake --install puts in place ----------------------------------------------------

class Installed : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the installation is not repeated for each test.
    static void SetUpTestSuite() {
        root_ = new std::string(temp_dir("release-install"));
        // DESTDIR is put in front of the prefix: files land in stage/usr, while paths written into
        // them still begin with /usr, as the desktop entry test expects. env looks up cmake
        // through PATH.
        const ProcResult r =
            run_program({"/usr/bin/env", "cmake", "--install", VZ_BUILD_DIR, "--prefix", "/usr"},
                        *root_, {"DESTDIR=" + *root_ + "/stage"});
        ASSERT_EQ(r.status, 0) << r.err << r.out;
    }
    static void TearDownTestSuite() {
        // Frees only the string holding the path; the installed files are not touched here.
        delete root_;
        root_ = nullptr;
    }
    // This and usr() dereference root_, so they may be called only between the suite's set-up and
    // tear-down.
    static std::string stage() { return *root_ + "/stage"; }
    static std::string usr() { return *root_ + "/stage/usr"; }
    static std::string* root_;
};
std::string* Installed::root_ = nullptr;

TEST_F(Installed, LicencesBesideTheProgramsAndTheKit) {
    EXPECT_EQ(read_file(usr() + "/share/doc/vzdemo/LICENSE"), read_file(SOURCE + "/LICENSE"));
    const std::string cc0 = read_file(usr() + "/share/vzdemo/CC0-1.0.txt");
    EXPECT_EQ(cc0, read_file(SOURCE + "/tools/assets/CC0-1.0.txt"));
    EXPECT_NE(cc0.find("CC0 1.0 Universal"), std::string::npos);
    // The " (" after the version keeps a longer one from matching: looking for 1.2 does not find
    // 1.2.1.
    EXPECT_NE(read_file(usr() + "/share/doc/vzdemo/NEWS").find("vzdemo " + VERSION + " ("),
              std::string::npos);
    // The kit itself is there beside its notice.
    const ProcResult r = run_program({VZ_ASSETS_BIN, "--check", usr() + "/share/vzdemo"}, *root_);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(Installed, IconUnderHicolor) {
    const std::string hicolor = usr() + "/share/icons/hicolor";
    EXPECT_EQ(read_file(hicolor + "/scalable/apps/vzdemo.svg"),
              read_file(SOURCE + "/tools/assets/icon/vzdemo.svg"));
    for (int n : {48, 64, 128, 256}) {
        const std::string size = std::to_string(n) + "x" + std::to_string(n);
        // The directory name promises a size, so the image's own header is read to confirm it.
        const PngHeader h = png_header(read_file(hicolor + "/" + size + "/apps/vzdemo.png"));
        EXPECT_EQ(h.width, uint32_t(n)) << size;
        EXPECT_EQ(h.height, uint32_t(n)) << size;
    }
}

TEST_F(Installed, DesktopEntryValidatesWithOneMainCategory) {
    // The macro holds a return, so it must stand directly in the test body; nothing below runs
    // without the tool.
    REQUIRE_TOOL(validate, "desktop-file-validate");
    const std::string entry = usr() + "/share/applications/vzdemo.desktop";
    const ProcResult r = run_program({validate, entry}, *root_);
    EXPECT_EQ(r.status, 0);
    // The validator can print a warning and still exit with 0, hence the separate check for
    // silence.
    EXPECT_EQ(r.out + r.err, "") << "desktop-file-validate says something";
    const std::string text = read_file(entry);
    // The newlines on both sides make this match a whole line, not part of a longer value.
    EXPECT_NE(text.find("\nIcon=vzdemo\n"), std::string::npos);
    EXPECT_NE(text.find("\nCategories=Game;Amusement;\n"), std::string::npos);
    EXPECT_NE(text.find("\nPath=/usr/share/vzdemo\n"), std::string::npos);
}

TEST_F(Installed, MetainfoValidatesWithTheReadmeFramesAndNewsReleases) {
    REQUIRE_TOOL(appstreamcli, "appstreamcli");
    const std::string metainfo = usr() + "/share/metainfo/org.vzdemo.vzdemo.metainfo.xml";
    // The first run takes the metadata file alone with the strictest checks. The second gets the
    // stage root, not usr(), because it looks for usr/share beneath the directory it is given.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{appstreamcli, "validate", "--no-net", "--pedantic", metainfo},
          std::vector<std::string>{appstreamcli, "validate-tree", "--no-net", stage()}}) {
        const ProcResult r = run_program(args, *root_);
        EXPECT_EQ(r.status, 0) << args[1] << ":\n" << r.out << r.err;
        EXPECT_EQ(first_group(r.out, R"(((^|\n)[EWIP]: .*))"), "") << args[1] << ":\n" << r.out;
    }
    const std::string xml = read_file(metainfo);
    // The README's three frames, each a file of docs/ that the README shows.
    const std::string readme = read_file(SOURCE + "/README.md");
    int shots = 0;
    const std::regex image(R"(<image type="source"[^>]*>https://[^<]*/(docs/[^<]+\.png)</image>)");
    // The iterators refer to xml and image without copying them, so both must be named objects
    // that outlive the loop.
    for (auto i = std::sregex_iterator(xml.begin(), xml.end(), image); i != std::sregex_iterator();
         ++i) {
        const std::string png = (*i)[1].str();
        ++shots;
        EXPECT_NE(readme.find("](" + png + ")"), std::string::npos) << png;
        // A file that is not a PNG fails here too, as its width reads as 0.
        EXPECT_EQ(png_header(read_file(SOURCE + "/" + png)).width, 640u) << png;
    }
    // Without this count, a pattern that matched nothing would skip the loop and its checks
    // unnoticed.
    EXPECT_EQ(shots, 3);
    // One release element per NEWS heading, newest first.
    const std::string news = read_file(SOURCE + "/NEWS");
    // Both strings get one "version date" line per release in file order, so a single comparison
    // covers versions, dates, order and number.
    std::string want, got;
    const std::regex heading(R"(\nvzdemo ([0-9.]+) \(([0-9-]+)\)\n)");
    for (auto i = std::sregex_iterator(news.begin(), news.end(), heading);
         i != std::sregex_iterator(); ++i)
        want += (*i)[1].str() + " " + (*i)[2].str() + "\n";
    const std::regex release(R"re(<release version="([^"]+)" date="([^"]+)")re");
    for (auto i = std::sregex_iterator(xml.begin(), xml.end(), release);
         i != std::sregex_iterator(); ++i)
        got += (*i)[1].str() + " " + (*i)[2].str() + "\n";
    EXPECT_EQ(got, want);
    // The top release must be the current one. The added space matters: with version 1.2, a first
    // line for 1.20 gives "1.20", not "1.2 ". It also fails when both lists are empty, which the
    // comparison above would accept.
    EXPECT_EQ(got.substr(0, VERSION.size() + 1), VERSION + " ");
    EXPECT_NE(xml.find("<content_rating type=\"oars-1.1\">"), std::string::npos);
}

}   // namespace
