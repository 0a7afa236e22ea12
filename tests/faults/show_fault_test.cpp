// SPDX-License-Identifier: MIT
// Whole runs of the show on data in bad shape: damaged, missing or odd-sized
// pictures, a read-only data directory, broken music modules, odd
// configuration files. The show goes on and ends as it should.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/data_files.h"
#include "tests/faults/fault_support.h"
#include "tests/support/show_fixture.h"

namespace fs = std::filesystem;

namespace {

// A key after the main part's last position: every shot of the main part
// runs on the damaged pictures, and the finale ends after one pass.
constexpr const char* KEY_AFTER_MAIN_PART = "13000";

ProcResult render(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), VZ_RENDER_BIN);
    return run_program(args, dir);
}

std::vector<std::string> picture_files(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (rel::is_picture_name(e.path().filename().string())) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The run on the intact kit that the damaged runs are compared with.
const ProcResult& intact_run() {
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

void PrintTo(const PictureDamage& c, std::ostream* os) { *os << c.name; }

void keep_prefix(const std::string& path, double fraction) {
    const std::string b = read_file(path);
    write_file(path, b.substr(0, size_t(double(b.size()) * fraction)));
}

// A picture of another size than the one it is loaded at: larger and smaller
// in turn.
void resize_picture(const std::string& path, size_t index) {
    const std::string b = read_file(path);
    const auto* u = reinterpret_cast<const uint8_t*>(b.data());
    const int w = u[786] | u[787] << 8, h = u[788] | u[789] << 8;
    const bool larger = index % 2 == 0;
    const int nw = larger ? w + w / 2 + 3 : std::max(1, w / 3);
    const int nh = larger ? h + h / 4 + 5 : std::max(1, h / 2);
    write_file(path, rel::encode_gif(nw, nh, rel::test_pixels(nw, nh, int(index % 7) + 2)));
}

class DamagedPictures : public ::testing::TestWithParam<PictureDamage> {};

TEST_P(DamagedPictures, ShowRunsToTheEndWithTheUsualConsole) {
    const PictureDamage& c = GetParam();
    const ProcResult& intact = intact_run();
    ASSERT_EQ(intact.status, 0) << intact.err;

    const std::string d = temp_dir(std::string("damaged-") + c.name);
    copy_dir(kit_dir(), d);
    const auto files = picture_files(d);
    ASSERT_GT(files.size(), 50u);
    for (size_t i = 0; i < files.size(); ++i) c.damage(files[i], i);

    const std::string trace_path = temp_dir(std::string("trace-") + c.name) + "/trace";
    const ProcResult r =
        render(d, {"--trace", trace_path, "--key-at-retrace", KEY_AFTER_MAIN_PART});
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard error holds the data check's lines alone.
    EXPECT_EQ(without_data_warnings(r.err), "");
    // The console does not depend on the pictures: the same bytes as with
    // the intact kit, time line included.
    EXPECT_EQ(r.out, intact.out);
    const auto trace = read_lines(trace_path);
    ASSERT_FALSE(trace.empty());
    EXPECT_NE(trace_retrace_of(trace, "music play conspir.xm"), -1);
    EXPECT_EQ(trace.back().substr(trace.back().find(' ')), " exit 0");
}

INSTANTIATE_TEST_SUITE_P(
    Kit, DamagedPictures,
    ::testing::Values(
        PictureDamage{"all_missing", [](const std::string& p, size_t) { fs::remove(p); }},
        PictureDamage{"all_empty", [](const std::string& p, size_t) { write_file(p, ""); }},
        PictureDamage{"header_only", [](const std::string& p,
                                        size_t) { write_file(p, read_file(p).substr(0, 792)); }},
        PictureDamage{"first_quarter", [](const std::string& p, size_t) { keep_prefix(p, 0.25); }},
        PictureDamage{"first_half", [](const std::string& p, size_t) { keep_prefix(p, 0.5); }},
        PictureDamage{"last_byte_cut", [](const std::string& p, size_t) { keep_prefix(p, 0.999); }},
        PictureDamage{"bytes_flipped",
                      [](const std::string& p, size_t i) {
                          write_file(p, rel::flip_bytes(read_file(p), 24, uint32_t(1000 + i)));
                      }},
        PictureDamage{"header_flipped",
                      [](const std::string& p, size_t i) {
                          // Flips in the descriptor, size and code size bytes.
                          std::string b = read_file(p);
                          for (size_t at : {786u, 787u, 788u, 789u, 791u})
                              b[at] = char(uint8_t(b[at]) ^ uint8_t(0x5D + i));
                          write_file(p, b);
                      }},
        PictureDamage{"not_a_picture", [](const std::string& p,
                                          size_t) { write_file(p, "This is not a picture.\n"); }},
        PictureDamage{"a_directory",
                      [](const std::string& p, size_t) {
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

std::map<std::string, Entry> listing(const std::string& dir) {
    std::map<std::string, Entry> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        out[fs::relative(e.path(), dir).string()] = Entry{
            uintmax_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            unsigned(st.st_mode)};
    }
    return out;
}

bool operator==(const Entry& a, const Entry& b) {
    return a.size == b.size && a.mtime_ns == b.mtime_ns && a.mode == b.mode;
}

// Both players on a data directory they cannot write: nothing in it changes
// (run as root the permissions do not stop a write; the listing does).
struct ReadOnlyCase {
    const char* name;
    std::function<std::string()> make_dir;
    std::function<ProcResult(const std::string& dir)> run;
    bool same_console_as_intact;   // the ideal machine's console is known to the byte
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyData : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyData, ShowWritesNothingIntoItsDirectory) {
    const ReadOnlyCase& c = GetParam();
    const std::string d = c.make_dir();
    for (const auto& e : fs::directory_iterator(d))
        fs::permissions(e.path(),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const auto before = listing(d);
    struct stat dir_before {};
    ::stat(d.c_str(), &dir_before);

    const ProcResult r = c.run(d);
    const auto after = listing(d);
    struct stat dir_after {};
    ::stat(d.c_str(), &dir_after);
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(r.status, 0) << r.err;
    if (c.same_console_as_intact) {
        EXPECT_EQ(r.out, intact_run().out);
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
    EXPECT_EQ(dir_after.st_mtim.tv_sec, dir_before.st_mtim.tv_sec);
    EXPECT_EQ(dir_after.st_mtim.tv_nsec, dir_before.st_mtim.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(
    Players, ReadOnlyData,
    ::testing::Values(
        ReadOnlyCase{
            "ideal",
            [] {
                const std::string d = temp_dir("readonly");
                copy_dir(kit_dir(), d);
                return d;
            },
            [](const std::string& d) {
                // The trace goes elsewhere.
                const std::string trace = temp_dir("readonly-trace") + "/trace";
                return render(d, {"--trace", trace, "--key-at-retrace", KEY_AFTER_MAIN_PART});
            },
            true},
        ReadOnlyCase{"realtime", [] { return minimal_show_dir("rt-readonly"); },
                     [](const std::string& d) {
                         return run_program({VZ_DEMO_BIN}, d,
                                            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                             "VZDEMO_KEY_AFTER=0.5"});
                     },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- music modules -----------------------------------------------------------

struct ModuleCase {
    const char* name;
    const char* file;                                    // which module
    std::function<void(const std::string& path)> make;   // what it becomes
    int status;
    std::string console_tail;   // after the listing and the sign-off (status 255)
    int first_empty;            // first sprite-table entry listed
    std::string error;          // the whole error stream
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

const std::string path_a = "T'as chi\x82 dans la pate!\n";
const std::string path_b = "Bouillie: le code a plat\x82 a cause de midas!\n";
const std::string cannot_open = "MIDAS Error: Unable to open module file\n";
const std::string not_module = "MIDAS Error: Invalid or unsupported module\n";
const std::string truncated = "MIDAS Error: Module file is truncated\n";

class BrokenModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(BrokenModule, EndsWithTheMusicSystemsErrorOrPlaysWhatIsThere) {
    const ModuleCase& c = GetParam();
    const std::string d = minimal_show_dir(std::string("module-") + c.name);
    const std::string path = d + "/" + c.file;
    fs::remove(path);
    c.make(path);
    const std::string trace_path = temp_dir(std::string("mtrace-") + c.name) + "/trace";
    const ProcResult r = render(d, {"--trace", trace_path, "--key-at-retrace", "5"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(without_data_warnings(r.err), c.error);
    const auto trace = read_lines(trace_path);
    ASSERT_FALSE(trace.empty());
    if (c.status == 255) {
        EXPECT_EQ(r.out, empty_entries(c.first_empty) + SIGN_OFF_TEXT + c.console_tail);
    } else {
        const long play = trace_retrace_of(trace, "music play Ruziv1.xm");
        const long exit_at = trace_retrace_of(trace, "exit 0");
        EXPECT_EQ(r.out, empty_entries(100) + SIGN_OFF_TEXT + time_lines((exit_at - play) / 60));
    }
    EXPECT_EQ(trace.back().substr(trace.back().find(' ')), " exit " + std::to_string(c.status));
}

std::string kit_module_prefix(const char* name, double fraction) {
    const std::string m = read_file(kit_dir() + "/" + name);
    return m.substr(0, size_t(double(m.size()) * fraction));
}

INSTANTIATE_TEST_SUITE_P(
    Modules, BrokenModule,
    ::testing::Values(
        ModuleCase{"main_is_a_directory", "Ruziv1.xm",
                   [](const std::string& p) { fs::create_directory(p); }, 255, path_a, 0,
                   cannot_open},
        ModuleCase{"main_is_a_picture", "Ruziv1.xm",
                   [](const std::string& p) {
                       write_file(p, rel::encode_gif(8, 8, rel::test_pixels(8, 8)));
                   },
                   255, path_a, 0, not_module},
        ModuleCase{"main_cut_in_its_header", "Ruziv1.xm",
                   [](const std::string& p) { write_file(p, tiny_xm().substr(0, 64)); }, 255,
                   path_a, 0, truncated},
        ModuleCase{"main_signature_only", "Ruziv1.xm",
                   [](const std::string& p) { write_file(p, "Extended Module: "); }, 255, path_a, 0,
                   truncated},
        ModuleCase{"finale_empty", "conspir.xm", [](const std::string& p) { write_file(p, ""); },
                   255, path_b, 100, not_module},
        ModuleCase{"finale_cut_in_its_header", "conspir.xm",
                   [](const std::string& p) { write_file(p, tiny_xm().substr(0, 70)); }, 255,
                   path_b, 100, truncated},
        ModuleCase{"finale_is_a_directory", "conspir.xm",
                   [](const std::string& p) { fs::create_directory(p); }, 255, path_b, 100,
                   cannot_open},
        // A module that ends before the content its headers state is not
        // loaded (the player would play silence where the samples were).
        ModuleCase{"main_cut_in_its_patterns", "Ruziv1.xm",
                   [](const std::string& p) { write_file(p, kit_module_prefix("Ruziv1.xm", 0.5)); },
                   255, path_a, 0, truncated},
        ModuleCase{"main_first_3000_bytes", "Ruziv1.xm",
                   [](const std::string& p) {
                       write_file(p, read_file(kit_dir() + "/Ruziv1.xm").substr(0, 3000));
                   },
                   255, path_a, 0, truncated},
        ModuleCase{"main_last_byte_missing", "Ruziv1.xm",
                   [](const std::string& p) {
                       const std::string m = read_file(kit_dir() + "/Ruziv1.xm");
                       write_file(p, m.substr(0, m.size() - 1));
                   },
                   255, path_a, 0, truncated},
        ModuleCase{
            "finale_cut_in_its_patterns", "conspir.xm",
            [](const std::string& p) { write_file(p, kit_module_prefix("conspir.xm", 0.3)); }, 255,
            path_b, 100, truncated},
        // Larger than the music system takes (a sparse file: nothing is read).
        ModuleCase{"main_of_2_gb", "Ruziv1.xm",
                   [](const std::string& p) {
                       write_file(p, read_file(kit_dir() + "/Ruziv1.xm"));
                       fs::resize_file(p, uintmax_t(2) << 30);
                   },
                   255, path_a, 0, "MIDAS Error: Module file larger than the 32 MB limit\n"},
        ModuleCase{"finale_of_2_gb", "conspir.xm",
                   [](const std::string& p) {
                       write_file(p, read_file(kit_dir() + "/conspir.xm"));
                       fs::resize_file(p, uintmax_t(2) << 30);
                   },
                   255, path_b, 100, "MIDAS Error: Module file larger than the 32 MB limit\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- configuration files -------------------------------------------------------

struct ConfigRun {
    const char* name;
    std::string content;
    int rate;   // the rate the time line is counted at
};

void PrintTo(const ConfigRun& c, std::ostream* os) { *os << c.name; }

class ConfigWholeRun : public ::testing::TestWithParam<ConfigRun> {};

TEST_P(ConfigWholeRun, ShowRunsAtTheRateTheFileGives) {
    const ConfigRun& c = GetParam();
    const std::string d = minimal_show_dir(std::string("cfgrun-") + c.name);
    write_file(d + "/Vz_defs._Vz", c.content);
    const ProcResult r = render(d, {"--trace", d + "/trace", "--key-at-retrace", "100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_data_warnings(r.err), "");
    const auto trace = read_lines(d + "/trace");
    EXPECT_EQ(trace_retrace_of(trace, "mode 101"), 0);   // the file was read
    const long play = trace_retrace_of(trace, "music play Ruziv1.xm");
    const long exit_at = trace_retrace_of(trace, "exit 0");
    ASSERT_GT(play, 0);
    EXPECT_EQ(r.out, empty_entries(100) + SIGN_OFF_TEXT + time_lines((exit_at - play) / c.rate));
}

std::string binary_noise() {
    std::string s(4096, '\0');
    std::mt19937 rng(7);
    for (char& ch : s) ch = char(rng() % 256);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigWholeRun,
    ::testing::Values(ConfigRun{"token_of_100000_characters",
                                "\n" + std::string(100000, 'x') + " Vblank_rate: 75\n", 75},
                      ConfigRun{"key_glued_to_a_long_token",
                                "\n" + std::string(100000, 'y') + "Vblank_rate: 75\n", 60},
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
    const ProcResult r = render(d, {"--trace", d + "/trace", "--max-retraces", "3000"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto trace = read_lines(d + "/trace");
    EXPECT_EQ(trace_retrace_of(trace, "music play"), -1);
    EXPECT_EQ(trace.back(), "3000 exit 0");
}

// ---- data files larger than memory -----------------------------------------

Measured render_measured(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), VZ_RENDER_BIN);
    return run_measured(args, dir);
}

struct HugeFile {
    const char* name;
    const char* file;   // a file of the kit, made this large (sparse)
    uintmax_t size;
    int status;   // 0: the whole show; 255: the music system's error
};

void PrintTo(const HugeFile& c, std::ostream* os) { *os << c.name; }

class HugeDataFile : public ::testing::TestWithParam<HugeFile> {};

// No file the show reads needs more than a few MB: the show reads what it can
// use of a larger one, or (a module over its limit) does not load it.
TEST_P(HugeDataFile, ShowRunsToItsEndInLittleMemory) {
    const HugeFile& c = GetParam();
    const std::string d = temp_dir(std::string("huge-") + c.name);
    copy_dir(kit_dir(), d);
    fs::resize_file(d + "/" + c.file, c.size);
    const std::string trace_path = temp_dir(std::string("huge-trace-") + c.name) + "/trace";
    const Measured m = render_measured(d, {"--trace", trace_path});
    EXPECT_EQ(m.status, c.status);
    EXPECT_LT(m.peak_kb, PEAK_MEMORY_LIMIT_KB);
    const auto trace = read_lines(trace_path);
    ASSERT_FALSE(trace.empty());
    if (c.status == 0) {
        EXPECT_EQ(trace.back(), "81902 exit 0");   // the whole show at 60 Hz
        EXPECT_NE(trace_retrace_of(trace, "music play conspir.xm"), -1);
    } else {
        EXPECT_EQ(trace.back().substr(trace.back().find(' ')), " exit 255");
    }
}

constexpr uintmax_t GB = uintmax_t(1) << 30;

INSTANTIATE_TEST_SUITE_P(
    Kit, HugeDataFile,
    ::testing::Values(HugeFile{"picture_of_100_gb", "Logod.gif", 100 * GB, 0},
                      HugeFile{"config_of_2_gb", "Vz_defs._Vz", 2 * GB, 0},
                      HugeFile{"main_module_of_2_gb", "Ruziv1.xm", 2 * GB, 255},
                      HugeFile{"finale_module_of_2_gb", "conspir.xm", 2 * GB, 255}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sprite pictures that cannot be read -----------------------------------

struct SpriteDamage {
    const char* name;
    std::function<void(const std::string& path)> damage;
};

void PrintTo(const SpriteDamage& c, std::ostream* os) { *os << c.name; }

class UnreadableSprite : public ::testing::TestWithParam<SpriteDamage> {};

// A sprite block whose picture is not read holds zeros: the run is the same
// whatever the memory held before (MALLOC_PERTURB_ fills fresh blocks with
// junk).
TEST_P(UnreadableSprite, GivesTheSameTraceOnEveryRun) {
    const SpriteDamage& c = GetParam();
    const std::string d = temp_dir(std::string("sprite-") + c.name);
    copy_dir(kit_dir(), d);
    c.damage(d + "/GUX6.gif");
    std::string traces[2];
    for (int i = 0; i < 2; ++i) {
        const std::string t = d + "/trace" + std::to_string(i);
        std::vector<std::string> env;
        if (i == 1) env.push_back("MALLOC_PERTURB_=165");
        const ProcResult r =
            run_program({VZ_RENDER_BIN, "--trace", t, "--max-retraces", "1500"}, d, env);
        ASSERT_EQ(r.status, 0) << r.err;
        traces[i] = read_file(t);
    }
    EXPECT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[0], traces[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, UnreadableSprite,
    ::testing::Values(SpriteDamage{"missing", [](const std::string& p) { fs::remove(p); }},
                      SpriteDamage{"empty", [](const std::string& p) { write_file(p, ""); }},
                      SpriteDamage{
                          "header_only",
                          [](const std::string& p) { write_file(p, read_file(p).substr(0, 792)); }},
                      SpriteDamage{"cut_in_half",
                                   [](const std::string& p) {
                                       const std::string b = read_file(p);
                                       write_file(p, b.substr(0, b.size() / 2));
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- modules with odd but valid layouts ------------------------------------

// An XM module built field by field, in the layouts other trackers write.
struct XmShape {
    unsigned header_extra = 0;     // bytes after the 276 of the song header
    unsigned pattern_header = 9;   // a pattern header's stated length
    bool empty_pattern = false;    // packed size 0: 64 empty rows
    int instruments = 0;
    bool instrument_without_samples = false;
    unsigned short_instrument = 263;   // stated instrument header size
    bool sixteen_bit = false;
    unsigned trailing = 0;       // bytes after the last sample
    unsigned version = 0x0104;   // before 1.04: instruments, patterns, then all sample data
};

std::string build_xm(const XmShape& s) {
    std::string x, patterns, instruments, sample_data;
    std::string* to = &x;
    auto u8 = [&](unsigned v) { *to += char(v & 0xFF); };
    auto u16 = [&](unsigned v) {
        u8(v);
        u8(v >> 8);
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    x = "Extended Module: ";
    x += std::string("odd module") + std::string(10, '\0');
    x += char(0x1A);
    x += std::string("vzdemo tests") + std::string(8, '\0');
    u16(s.version);
    u32(276 + s.header_extra);
    u16(1);
    u16(0);
    u16(2);
    u16(1);
    u16(unsigned(s.instruments));
    u16(1);
    u16(6);
    u16(125);
    x += std::string(256, '\0');
    x += std::string(s.header_extra, '\0');
    to = &patterns;
    const bool rows_in_a_byte = s.version == 0x0102;
    const unsigned pattern_header = s.pattern_header - (rows_in_a_byte ? 1 : 0);
    u32(pattern_header);
    u8(0);
    if (rows_in_a_byte)
        u8(63);
    else
        u16(64);
    u16(s.empty_pattern ? 0 : 128);
    patterns += std::string(pattern_header - patterns.size(), '\0');
    if (!s.empty_pattern) patterns += std::string(128, char(0x80));
    const bool patterns_first = s.version >= 0x0104;
    for (int i = 0; i < s.instruments; ++i) {
        to = &instruments;
        const size_t start = instruments.size();
        const bool samples = !s.instrument_without_samples;
        u32(samples ? 263 : s.short_instrument);
        instruments += std::string(22, 'i');
        u8(0);
        u16(samples ? 1 : 0);
        if (samples) {
            u32(40);
            instruments += std::string(263 - (instruments.size() - start), '\0');
            const unsigned length = s.sixteen_bit ? 200 : 100;
            u32(length);
            u32(0);
            u32(0);
            u8(64);
            u8(0);
            u8(s.sixteen_bit ? 0x10 : 0);
            u8(128);
            u8(0);
            u8(0);
            instruments += std::string(22, 's');
            if (!patterns_first) to = &sample_data;
            for (unsigned b = 0; b < length; ++b) u8(b % 7 == 0 ? 3 : 0);   // delta-coded wave
        } else {
            instruments += std::string(s.short_instrument - (instruments.size() - start), '\0');
        }
    }
    x += patterns_first ? patterns + instruments : instruments + patterns + sample_data;
    x += std::string(s.trailing, 'T');
    return x;
}

struct OddModule {
    const char* name;
    XmShape shape;
};

void PrintTo(const OddModule& c, std::ostream* os) { *os << c.name; }

class OddModuleLayout : public ::testing::TestWithParam<OddModule> {};

// A well-formed module loads whatever its layout; the same bytes one short of
// their stated content are a truncated module (path A).
TEST_P(OddModuleLayout, LoadsWhenWholeAndNotWhenCut) {
    const OddModule& c = GetParam();
    const std::string xm = build_xm(c.shape);
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole" : "one byte short");
        const std::string d =
            minimal_show_dir(std::string("oddxm-") + c.name + (whole ? "-w" : "-c"));
        const size_t cut = c.shape.trailing + 1;
        write_file(d + "/Ruziv1.xm", whole ? xm : xm.substr(0, xm.size() - cut));
        const ProcResult r = render(d, {"--trace", d + "/trace", "--key-at-retrace", "5"});
        const auto trace = read_lines(d + "/trace");
        ASSERT_FALSE(trace.empty());
        if (whole) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(trace_retrace_of(trace, "music load Ruziv1.xm ok"), -1);
        } else {
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(without_data_warnings(r.err), truncated);
            EXPECT_NE(trace_retrace_of(trace, "music load Ruziv1.xm fail"), -1);
            EXPECT_EQ(r.out, empty_entries(0) + SIGN_OFF_TEXT + path_a);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OddModuleLayout,
    ::testing::Values(OddModule{"plain", {}},
                      OddModule{"longer_song_header", {16, 9, false, 0, false, 263, false, 0}},
                      OddModule{"longer_pattern_header", {0, 13, false, 0, false, 263, false, 0}},
                      OddModule{"empty_pattern", {0, 9, true, 1, false, 263, false, 0}},
                      OddModule{"one_sample", {0, 9, false, 1, false, 263, false, 0}},
                      OddModule{"sixteen_bit_samples", {0, 9, false, 2, false, 263, true, 0}},
                      OddModule{"instrument_without_samples", {0, 9, false, 1, true, 29, false, 0}},
                      OddModule{"bytes_after_the_last_sample",
                                {0, 9, false, 1, false, 263, false, 40}},
                      // Every version the music system loads, in the order it reads it.
                      OddModule{"version_1_02", {0, 9, false, 2, false, 263, false, 0, 0x0102}},
                      OddModule{"version_1_03", {0, 9, false, 2, false, 263, true, 0, 0x0103}},
                      OddModule{"version_0", {0, 9, false, 1, false, 263, false, 0, 0x0000}},
                      OddModule{"version_1_05", {0, 9, false, 2, false, 263, false, 0, 0x0105}},
                      OddModule{"version_ffff", {0, 9, false, 1, false, 263, true, 0, 0xFFFF}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the data check before the show ----------------------------------------

// The players name every missing or damaged file on standard error, with the
// directory and the hint, before the show's own failure output; the console
// stays as it is.
TEST(DataCheckBeforeTheShow, NamesEachMissingOrDamagedFile) {
    const std::string d = temp_dir("warn");
    copy_dir(kit_dir(), d);
    fs::remove(d + "/GUX6.gif");
    const std::string m = read_file(d + "/conspir.xm");
    write_file(d + "/conspir.xm", m.substr(0, m.size() - 10));
    const ProcResult r = render(d, {"--key-at-retrace", "5"});
    EXPECT_EQ(r.status, 255);
    const std::string where = fs::canonical(d).string();
    const std::string hint = " (see vzdemo-assets --check " + where + ")\n";
    EXPECT_EQ(r.err, "vzdemo-render: GUX6.gif in " + where + ": missing" + hint +
                         "vzdemo-render: conspir.xm in " + where +
                         ": truncated: 10 bytes missing of the " + std::to_string(m.size()) +
                         " its headers state; the show does not load it" + hint + truncated);
    EXPECT_EQ(r.out, empty_entries(100) + SIGN_OFF_TEXT + path_b);
}

TEST(DataCheckBeforeTheShow, SaysWhereTheKitIsWhenNothingIsThere) {
    const std::string d = temp_dir("warn-empty");
    for (const char* program : {VZ_RENDER_BIN, VZ_DEMO_BIN}) {
        SCOPED_TRACE(program);
        const ProcResult r = run_program(
            {program}, d,
            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(r.status, 255);
        const std::string name = fs::path(program).filename().string();
        const std::string first = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_EQ(first.rfind(name + ": none of the show's pictures and modules is in " +
                                  fs::canonical(d).string() + ";",
                              0),
                  0u)
            << r.err;
        EXPECT_NE(first.find("`make play` (in build/show"), std::string::npos);
        EXPECT_NE(r.err.find("\nMIDAS Error: Unable to open module file\n"), std::string::npos);
        EXPECT_EQ(r.out, empty_entries(0) + SIGN_OFF_TEXT + path_a);
    }
}

// vzdemo-render takes the data directory as vzdemo does; the output names keep
// meaning where the run was started.
TEST(DataDirectory, RenderRunsTheShowOfTheDirectoryItIsGiven) {
    const std::string elsewhere = temp_dir("datadir-cwd");
    const std::string inside = temp_dir("datadir-in");
    const std::vector<std::string> args = {"--trace", "trace", "--key-at-retrace", "700"};
    std::vector<std::string> given = args;
    given.push_back(kit_dir());
    const ProcResult from_elsewhere = render(elsewhere, given);
    const ProcResult in_it =
        render(kit_dir(), {"--trace", inside + "/trace", "--key-at-retrace", "700"});
    ASSERT_EQ(from_elsewhere.status, 0) << from_elsewhere.err;
    EXPECT_EQ(from_elsewhere.err, "");
    EXPECT_EQ(from_elsewhere.out, in_it.out);
    EXPECT_EQ(read_file(elsewhere + "/trace"), read_file(inside + "/trace"));
    const ProcResult missing = render(elsewhere, {temp_dir("datadir-gone") + "/none"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("vzdemo-render: cannot enter the data directory "),
              std::string::npos)
        << missing.err;
    const ProcResult two = render(elsewhere, {kit_dir(), kit_dir()});
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.err.rfind("vzdemo-render: more than one data directory", 0), 0u) << two.err;
}

// Installed players run where there is no data play the installed kit and say
// so in one line; without the kit they say where it belongs, and never point
// to a source tree.
TEST(DataDirectory, InstalledPlayersPlayTheInstalledKit) {
    const std::string prefix = fs::canonical(temp_dir("installed")).string();
    const ProcResult inst = run_program(
        {"/bin/sh", "-c", "exec cmake --install \"$0\" --prefix \"$1\"", VZ_BUILD_DIR, prefix},
        prefix);
    ASSERT_EQ(inst.status, 0) << inst.out << inst.err;
    const std::string kit = prefix + "/share/vzdemo";
    const std::string cwd = fs::canonical(temp_dir("installed-cwd")).string();
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                          "DISPLAY=", "WAYLAND_DISPLAY=", "VZDEMO_KEY_AFTER="};
    struct Player {
        const char* name;
        std::vector<std::string> args;
    };
    const Player players[] = {{"vzdemo-render", {"--key-at-retrace", "700"}},
                              {"vzdemo", {"--key-after", "0.2"}}};
    for (const Player& p : players) {
        SCOPED_TRACE(p.name);
        std::vector<std::string> argv = {prefix + "/bin/" + p.name};
        argv.insert(argv.end(), p.args.begin(), p.args.end());
        const ProcResult r = run_program(argv, cwd, env);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string said = std::string(p.name) + ": no show data in " + cwd +
                                 "; playing the installed kit in " + kit + "\n";
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), said) << r.err;
        if (std::string(p.name) == "vzdemo-render") {
            EXPECT_EQ(r.err, said);
        }
        EXPECT_NE(r.out.find("Temps calcul\x82 de l'execution"), std::string::npos) << r.out;
    }
    fs::remove_all(kit);
    for (const Player& p : players) {
        SCOPED_TRACE(p.name);
        const ProcResult r = run_program({prefix + "/bin/" + p.name}, cwd, env);
        EXPECT_EQ(r.status, 255);
        const std::string first = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_EQ(first, std::string(p.name) + ": none of the show's pictures and modules is in " +
                             cwd + "; the free asset kit belongs in " + kit +
                             " but is not there: write it with vzdemo-assets " + kit + "\n");
    }
}

TEST(DataCheckBeforeTheShow, SaysNothingAboutACompleteDirectory) {
    EXPECT_EQ(intact_run().err, "");
}

// ---- names that differ only in case ----------------------------------------

// The intro with a logo whose name is taken twice in other cases: the show
// reads the first in byte order (LOGOD.GIF before logod.gif), whatever order
// the directory lists them in.
TEST(DataNames, ShowReadsTheFirstNameInByteOrder) {
    std::string traces[3];
    const char* const kinds[3] = {"intact", "upper_is_the_logo", "lower_is_the_logo"};
    for (int i = 0; i < 3; ++i) {
        const std::string d = temp_dir(std::string("case-") + kinds[i]);
        copy_dir(kit_dir(), d);
        if (i > 0) {
            const std::string logo = read_file(d + "/Logod.gif");
            const std::string other = read_file(d + "/greets.gif");
            fs::remove(d + "/Logod.gif");
            write_file(d + "/LOGOD.GIF", i == 1 ? logo : other);
            write_file(d + "/logod.gif", i == 1 ? other : logo);
        }
        const ProcResult r = render(d, {"--trace", d + "/trace", "--max-retraces", "400"});
        ASSERT_EQ(r.status, 0) << r.err;
        traces[i] = read_file(d + "/trace");
    }
    EXPECT_EQ(traces[1], traces[0]);
    EXPECT_NE(traces[2], traces[0]);
}

// The show and the check take the same file: the exact name first, then the
// first name in byte order.
TEST(DataNames, ExactNameFirstThenByteOrder) {
    struct Case {
        std::vector<std::string> files;
        const char* asked;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{"bus.gif", "BUS.GIF", "Bus.gif"}, "BUS.gif", {"BUS.GIF", "Bus.gif", "bus.gif"}},
        {{"bus.gif", "BUS.GIF", "Bus.gif"}, "bus.gif", {"bus.gif", "BUS.GIF", "Bus.gif"}},
        {{"BUS.gif", "bus.gif"}, "BUS.gif", {"BUS.gif", "bus.gif"}},
        {{"bus.gif"}, "BUS.gif", {"bus.gif"}},
        {{"busy.gif"}, "BUS.gif", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string d = temp_dir("names-" + std::to_string(n++));
        for (const auto& f : c.files) write_file(d + "/" + f, f);
        EXPECT_EQ(data_name_matches(d, c.asked), c.order) << c.asked;
        EXPECT_EQ(resolve_data_name(d, c.asked), c.order.empty() ? "" : c.order.front());
    }
}

}   // namespace
