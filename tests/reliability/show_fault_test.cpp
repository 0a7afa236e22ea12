// Whole runs of the show on data in bad shape: damaged, missing or odd-sized
// pictures, a read-only data directory, broken music modules, odd
// configuration files. The show goes on and ends as it should.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "tests/foundation/show_fixture.h"
#include "tests/reliability/reliability_support.h"

namespace fs = std::filesystem;

namespace {

// A key after the main part's last position: every shot of the main part
// runs on the damaged pictures, and the finale ends after one pass.
constexpr const char* KEY_AFTER_MAIN_PART = "13000";

// Takes the arguments by value, so putting the program path in front leaves the caller's list as
// it was.
ProcResult render(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), VZ_RENDER_BIN);
    return run_program(args, dir);
}

// Collects the paths before anything is changed, so a caller may delete or replace the files while
// walking the result. The order of a directory iterator is unspecified. Sorting ties an index to
// the same picture in each run, which matters to damage that depends on the index.
std::vector<std::string> picture_files(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (rel::is_picture_name(e.path().filename().string())) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The run on the intact kit that the damaged runs are compared with.
const ProcResult& intact_run() {
    // The static local makes the run happen once per process, at the first call. Later callers
    // share the stored result, and the reference stays valid until the program ends.
    static const ProcResult r = [] {
        const std::string d = temp_dir("intact");
        copy_dir(kit_dir(), d);
        return render(d, {"--trace", d + "/trace", "--key-at-retrace", KEY_AFTER_MAIN_PART});
    }();
    return r;
}

struct PictureDamage {
    const char* name;
    // Changes one picture file of the data directory (its path, its index).
    std::function<void(const std::string& path, size_t index)> damage;
};

// GoogleTest calls this to print a parameter in its messages; without it the struct would appear
// as raw bytes.
void PrintTo(const PictureDamage& c, std::ostream* os) { *os << c.name; }

// The kept length is rounded down, so a fraction of 0.999 on 2500 bytes gives 2497.5, keeps 2497
// and drops three bytes.
void keep_prefix(const std::string& path, double fraction) {
    const std::string b = read_file(path);
    write_file(path, b.substr(0, size_t(double(b.size()) * fraction)));
}

// A picture of another size than the one it is loaded at: larger and smaller
// in turn.
void resize_picture(const std::string& path, size_t index) {
    const std::string b = read_file(path);
    const auto* u = reinterpret_cast<const uint8_t*>(b.data());
    // Width and height are 16-bit little-endian: bytes 0x80 0x02 give 640. The fixed offsets hold
    // for a GIF with a 13-byte header, a 768-byte global colour table and the image descriptor
    // straight after it, at 781. The file must therefore have at least 790 bytes.
    const int w = u[786] | u[787] << 8, h = u[788] | u[789] << 8;
    const bool larger = index % 2 == 0;
    // A 640x480 picture becomes 963x605 at an even index and 213x240 at an odd one. The lower
    // bound of 1 keeps a very small picture from getting a zero side.
    const int nw = larger ? w + w / 2 + 3 : std::max(1, w / 3);
    const int nh = larger ? h + h / 4 + 5 : std::max(1, h / 2);
    write_file(path, rel::encode_gif(nw, nh, rel::test_pixels(nw, nh, int(index % 7) + 2)));
}

class DamagedPictures : public ::testing::TestWithParam<PictureDamage> {};

TEST_P(DamagedPictures, ShowRunsToTheEndWithTheUsualConsole) {
    const PictureDamage& c = GetParam();
    const ProcResult& intact = intact_run();
    // Stops here if the reference run failed, since comparing consoles with it would then prove
    // nothing.
    ASSERT_EQ(intact.status, 0) << intact.err;

    const std::string d = temp_dir(std::string("damaged-") + c.name);
    copy_dir(kit_dir(), d);
    const auto files = picture_files(d);
    // Guards against a name filter that matches too little: with no files the loop below would
    // damage nothing and the test would pass on an intact kit.
    ASSERT_GT(files.size(), 50u);
    for (size_t i = 0; i < files.size(); ++i) c.damage(files[i], i);

    const std::string trace_path = temp_dir(std::string("trace-") + c.name) + "/trace";
    const ProcResult r = render(d, {"--trace", trace_path, "--key-at-retrace", KEY_AFTER_MAIN_PART});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The console does not depend on the pictures: the same bytes as with
    // the intact kit, time line included.
    EXPECT_EQ(r.out, intact.out);
    const auto trace = read_lines(trace_path);
    // Must stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(trace.empty());
    // The finale's music in the trace shows that the run got through the main part and did not
    // just exit early with status 0.
    EXPECT_NE(trace_retrace_of(trace, "music play conspir.xm"), -1);
    // A trace line is a retrace number, a space and the event. Cutting at the first space compares
    // the event alone, so "3000 exit 0" is checked as " exit 0".
    EXPECT_EQ(trace.back().substr(trace.back().find(' ')), " exit 0");
}

INSTANTIATE_TEST_SUITE_P(
    Kit, DamagedPictures,
    ::testing::Values(
        PictureDamage{"all_missing", [](const std::string& p, size_t) { fs::remove(p); }},
        PictureDamage{"all_empty", [](const std::string& p, size_t) { write_file(p, ""); }},
        PictureDamage{"header_only", [](const std::string& p, size_t) {
                          // Header 13, colour table 768, descriptor 10 and code size 1 make 792
                          // bytes, so the file ends just before its compressed data.
                          write_file(p, read_file(p).substr(0, 792));
                      }},
        PictureDamage{"first_quarter", [](const std::string& p, size_t) { keep_prefix(p, 0.25); }},
        PictureDamage{"first_half", [](const std::string& p, size_t) { keep_prefix(p, 0.5); }},
        PictureDamage{"last_byte_cut", [](const std::string& p, size_t) { keep_prefix(p, 0.999); }},
        PictureDamage{"bytes_flipped", [](const std::string& p, size_t i) {
                          // The last argument is 1000 for the first picture, 1001 for the next and
                          // so on, and stays the same from run to run because the paths are
                          // sorted.
                          write_file(p, rel::flip_bytes(read_file(p), 24, uint32_t(1000 + i)));
                      }},
        PictureDamage{"header_flipped", [](const std::string& p, size_t i) {
                          // Flips in the descriptor, size and code size bytes.
                          std::string b = read_file(p);
                          // One mask serves all five bytes of a picture and changes with the
                          // index. For picture 0 it is 0x5D, which turns a width of 640 (0x80
                          // 0x02) into 0xDD 0x5F, or 24541.
                          for (size_t at : {786u, 787u, 788u, 789u, 791u})
                              b[at] = char(uint8_t(b[at]) ^ uint8_t(0x5D + i));
                          write_file(p, b);
                      }},
        PictureDamage{"not_a_picture", [](const std::string& p, size_t) {
                          write_file(p, "This is not a picture.\n");
                      }},
        PictureDamage{"a_directory", [](const std::string& p, size_t) {
                          // The file has to go first, as a directory cannot be created over it.
                          // This differs from a missing picture: on Linux, opening a directory for
                          // reading can succeed and only the read fails.
                          fs::remove(p);
                          fs::create_directory(p);
                      }},
        PictureDamage{"other_sizes", resize_picture}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a read-only data directory --------------------------------------------

struct Entry {
    uintmax_t size;
    int64_t mtime_ns;
    unsigned mode;
};

// Maps paths relative to `dir` to their state. The directory itself is not among the entries, so
// its own times need a separate stat. lstat describes a symbolic link itself and not its target.
std::map<std::string, Entry> listing(const std::string& dir) {
    std::map<std::string, Entry> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st{};
        ::lstat(e.path().c_str(), &st);
        out[fs::relative(e.path(), dir).string()] =
            Entry{uintmax_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                  unsigned(st.st_mode)};
    }
    return out;
}

// Comparing two listings with == uses this for the values. The time catches a rewrite that leaves
// the size unchanged.
bool operator==(const Entry& a, const Entry& b) {
    return a.size == b.size && a.mtime_ns == b.mtime_ns && a.mode == b.mode;
}

TEST(ReadOnlyData, ShowWritesNothingIntoItsDirectory) {
    const std::string d = temp_dir("readonly");
    copy_dir(kit_dir(), d);
    for (const auto& e : fs::directory_iterator(d))
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Read and execute without write: files can be listed and opened, but not created, renamed or
    // removed.
    fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Taken after the permissions are set, because the mode is part of each entry.
    const auto before = listing(d);
    // A directory's modification time moves when an entry is added or removed. It reveals a file
    // created and deleted again during the run, which the two listings would miss.
    struct stat dir_before{};
    ::stat(d.c_str(), &dir_before);

    // The trace goes elsewhere. (Run as root the permissions do not stop a
    // write; the listing does.)
    const std::string trace = temp_dir("readonly-trace") + "/trace";
    const ProcResult r = render(d, {"--trace", trace, "--key-at-retrace", KEY_AFTER_MAIN_PART});
    const auto after = listing(d);
    struct stat dir_after{};
    ::stat(d.c_str(), &dir_after);
    // Gives the owner write access back so that the directory can be emptied later; removing a
    // file needs write permission on its directory, not on the file.
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, intact_run().out);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
    EXPECT_EQ(dir_after.st_mtim.tv_sec, dir_before.st_mtim.tv_sec);
    EXPECT_EQ(dir_after.st_mtim.tv_nsec, dir_before.st_mtim.tv_nsec);
}

// ---- music modules -----------------------------------------------------------

struct ModuleCase {
    const char* name;
    const char* file;                                        // which module
    std::function<void(const std::string& path)> make;      // what it becomes
    int status;
    // Read only when status is 255; a run that ends with 0 is checked against the time line
    // instead.
    std::string console_tail;   // after the listing and the sign-off (status 255)
    // Also read only for status 255. It is 0 when the main module fails and 100 when the finale's
    // does.
    int first_empty;            // first sprite-table entry listed
    std::string error;          // the whole error stream
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

// The space after \x82 also ends the hex escape, which would otherwise swallow a following hex
// digit such as the d of "dans".
const std::string path_a = "T'as chi\x82 dans la pate!\n";
const std::string path_b = "Bouillie: le code a plat\x82 a cause de midas!\n";
const std::string cannot_open = "MIDAS Error: Unable to open module file\n";
const std::string not_module = "MIDAS Error: Invalid or unsupported module\n";

class BrokenModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(BrokenModule, EndsWithTheMusicSystemsErrorOrPlaysWhatIsThere) {
    const ModuleCase& c = GetParam();
    const std::string d = minimal_show_dir(std::string("module-") + c.name);
    const std::string path = d + "/" + c.file;
    // Clears the name first, since some cases create a directory there.
    fs::remove(path);
    c.make(path);
    const std::string trace_path = temp_dir(std::string("mtrace-") + c.name) + "/trace";
    const ProcResult r = render(d, {"--trace", trace_path, "--key-at-retrace", "5"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.error);
    const auto trace = read_lines(trace_path);
    ASSERT_FALSE(trace.empty());
    if (c.status == 255) {
        EXPECT_EQ(r.out, empty_entries(c.first_empty) + SIGN_OFF_TEXT + c.console_tail);
    } else {
        // The time line counts whole seconds from the start of the main music to the exit: with
        // play at 601 and exit at 1500, 899 / 60 gives 14.
        const long play = trace_retrace_of(trace, "music play Ruziv1.xm");
        const long exit_at = trace_retrace_of(trace, "exit 0");
        EXPECT_EQ(r.out, empty_entries(100) + SIGN_OFF_TEXT + time_lines((exit_at - play) / 60));
    }
    EXPECT_EQ(trace.back().substr(trace.back().find(' ')), " exit " + std::to_string(c.status));
}

// Reads from the kit and not from the test's directory, where the module has already been removed
// when `make` runs.
std::string kit_module_prefix(const char* name, double fraction) {
    const std::string m = read_file(kit_dir() + "/" + name);
    return m.substr(0, size_t(double(m.size()) * fraction));
}

// A directory in place of a module gives the "unable to open" error, while a file that opens but
// lacks a whole header, even an empty one, gives the "invalid" error.
INSTANTIATE_TEST_SUITE_P(
    Modules, BrokenModule,
    ::testing::Values(
        ModuleCase{"main_is_a_directory", "Ruziv1.xm",
                   [](const std::string& p) { fs::create_directory(p); }, 255, path_a, 0,
                   cannot_open},
        ModuleCase{"main_is_a_picture", "Ruziv1.xm",
                   [](const std::string& p) { write_file(p, rel::encode_gif(8, 8, rel::test_pixels(8, 8))); },
                   255, path_a, 0, not_module},
        ModuleCase{"main_cut_in_its_header", "Ruziv1.xm",
                   [](const std::string& p) { write_file(p, tiny_xm().substr(0, 64)); }, 255,
                   path_a, 0, not_module},
        ModuleCase{"main_signature_only", "Ruziv1.xm",
                   [](const std::string& p) { write_file(p, "Extended Module: "); }, 255, path_a, 0,
                   not_module},
        ModuleCase{"finale_empty", "conspir.xm", [](const std::string& p) { write_file(p, ""); },
                   255, path_b, 100, not_module},
        ModuleCase{"finale_cut_in_its_header", "conspir.xm",
                   [](const std::string& p) { write_file(p, tiny_xm().substr(0, 70)); }, 255,
                   path_b, 100, not_module},
        ModuleCase{"finale_is_a_directory", "conspir.xm",
                   [](const std::string& p) { fs::create_directory(p); }, 255, path_b, 100,
                   cannot_open},
        // Cut after the header: the music system plays what is there.
        ModuleCase{"main_cut_in_its_patterns", "Ruziv1.xm",
                   [](const std::string& p) { write_file(p, kit_module_prefix("Ruziv1.xm", 0.5)); },
                   0, "", 100, ""},
        ModuleCase{"finale_cut_in_its_patterns", "conspir.xm",
                   [](const std::string& p) { write_file(p, kit_module_prefix("conspir.xm", 0.3)); },
                   0, "", 100, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- configuration files -------------------------------------------------------

struct ConfigRun {
    const char* name;
    std::string content;
    // Used as a divisor, so it must not be zero; the zero and negative settings expect 60 here.
    int rate;   // the rate the time line is counted at
};

void PrintTo(const ConfigRun& c, std::ostream* os) { *os << c.name; }

class ConfigWholeRun : public ::testing::TestWithParam<ConfigRun> {};

TEST_P(ConfigWholeRun, ShowRunsAtTheRateTheFileGives) {
    const ConfigRun& c = GetParam();
    const std::string d = minimal_show_dir(std::string("cfgrun-") + c.name);
    write_file(d + "/Vz_defs._Vz", c.content);
    // The key matters at the largest rate, where the intro does not end by its own clock and the
    // main music would not start.
    const ProcResult r = render(d, {"--trace", d + "/trace", "--key-at-retrace", "100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto trace = read_lines(d + "/trace");
    EXPECT_EQ(trace_retrace_of(trace, "mode 101"), 0);   // the file was read
    const long play = trace_retrace_of(trace, "music play Ruziv1.xm");
    const long exit_at = trace_retrace_of(trace, "exit 0");
    // A missing line would give -1 and a wrong number of seconds below.
    ASSERT_GT(play, 0);
    EXPECT_EQ(r.out, empty_entries(100) + SIGN_OFF_TEXT + time_lines((exit_at - play) / c.rate));
}

std::string binary_noise() {
    std::string s(4096, '\0');
    // A fixed seed and the raw generator output, which the C++ standard defines exactly, give the
    // same bytes on each platform.
    std::mt19937 rng(7);
    for (char& ch : s) ch = char(rng() % 256);
    return s;
}

// A space before the key makes it a token of its own, and 75 applies; glued to the long token it
// is not recognised, and 60 stays. The NUL case uses the count constructor because a literal would
// end at its first NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigWholeRun,
    ::testing::Values(
        ConfigRun{"token_of_100000_characters",
                  "\n" + std::string(100000, 'x') + " Vblank_rate: 75\n", 75},
        ConfigRun{"key_glued_to_a_long_token", "\n" + std::string(100000, 'y') + "Vblank_rate: 75\n",
                  60},
        ConfigRun{"rate_zero", "\nVblank_rate: 0\n", 60},
        ConfigRun{"rate_negative", "\nVblank_rate: -5\n", 60},
        ConfigRun{"rate_largest", "\nVblank_rate: 2147483647\n", 2147483647},
        ConfigRun{"binary_noise", binary_noise(), 60},
        ConfigRun{"only_nul_bytes", std::string(5000, '\0'), 60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigWholeRun, LargestRateKeepsDemoTimeAtZero) {
    // frame_count * 50 / 2147483647 stays 0: the intro never reaches 500
    // ticks and the main part never starts; the run is cut.
    const std::string d = minimal_show_dir("cfg-maxrate");
    write_file(d + "/Vz_defs._Vz", "\nVblank_rate: 2147483647\n");
    // No key is given, so nothing but the clock could end the intro. At the cut, 3000 * 50 /
    // 2147483647 is still 0.
    const ProcResult r = render(d, {"--trace", d + "/trace", "--max-retraces", "3000"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto trace = read_lines(d + "/trace");
    // Without a file name the search covers both modules.
    EXPECT_EQ(trace_retrace_of(trace, "music play"), -1);
    EXPECT_EQ(trace.back(), "3000 exit 0");
}

}  // namespace
