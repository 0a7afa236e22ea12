// SPDX-License-Identifier: MIT
#include "host/ideal/render_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "check/data_dir.h"
#include "host/ideal/video.h"

namespace {
// Turns the command line into a RenderOptions, or ends the process with a message.
// parse_render_options first reads the arguments one by one, checking each value alone, then
// checks the options against each other and makes sure that no two output files coincide.
// enter_render_data_dir takes the same object afterwards, changes to the show's directory and
// makes relative output names absolute. That order matters: the comparison of output names
// resolves relative ones against the current directory, which must still be the one the run
// started in.
void usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: vzdemo-render [OPTIONS] [DATADIR]\n"
                 "Runs the show on an ideal machine with the files in DATADIR (default: the\n"
                 "current directory, or the installed kit where that holds none of the show's\n"
                 "files): every run is the same to the byte, and as fast as the machine\n"
                 "allows.\n\n"
                 "  --refresh R           emulated display rate in Hz (default 60)\n"
                 "  --trace FILE          write the display/music event trace to FILE\n"
                 "  --max-retraces N      end the run after retrace N\n"
                 "  --key-at-retrace N    a key becomes waiting at retrace N\n"
                 "  --key-at-second S     a key becomes waiting S seconds after the timer\n"
                 "                        start (retrace round(S*R))\n"
                 "Capture:\n"
                 "  --video FILE          every retrace as one frame at R frames/s, with the\n"
                 "                        music: MP4 (H.264, AAC) through ffmpeg, or Y4M\n"
                 "                        (4:4:4, full range) when FILE ends in .y4m or\n"
                 "                        ffmpeg is missing\n"
                 "  --scale K             enlarge the video K times (1-8, default 1)\n"
                 "  --audio FILE.wav      the music, 48 kHz stereo 16-bit, sample-exact\n"
                 "  --frames DIR          PNG files DIR/frame-NNNNNN.png of retraces N..M\n"
                 "  --from N, --to M      the retraces --frames writes (default: all); with\n"
                 "                        no other output the run ends after M\n"
                 "  --contact-sheet FILE  the first frame of every timeline position on one\n"
                 "                        PNG picture; alone, the run ends with the main part\n"
                 "  --progress            a progress bar on standard error (the default when\n"
                 "                        standard error is a terminal); --no-progress: none\n"
                 "  --help                show this help and exit\n"
                 "  --version             show the version and exit\n"
                 "\n"
                 "Ctrl-C (SIGINT, SIGTERM) is the show's key: the show winds down and every\n"
                 "file is completed; a second one ends the run at once.\n");
}

// The options, for telling a forgotten value from a file name.
constexpr const char* OPTION_NAMES[] = {
    "--help",         "--version",        "--refresh",       "--trace",
    "--max-retraces", "--key-at-retrace", "--key-at-second", "--video",
    "--audio",        "--frames",         "--from",          "--to",
    "--scale",        "--contact-sheet",  "--progress",      "--no-progress"};

// Only an exact match counts, so a file called -x or --videos still passes as a name.
bool is_option_name(const std::string& s) {
    for (const char* o : OPTION_NAMES)
        if (s == o) return true;
    return false;
}

// Two names of one file: the same device and inode where the file exists, else the same path
// once links of its directories are followed. The null device may take any number of outputs.
bool same_file(const std::string& a, const std::string& b) {
    // Both are zeroed, because a failed stat leaves its structure without usable values.
    struct stat sa {
    }, sb{};
    const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) {
        struct stat null {};
        // Testing a alone is enough: if only b is the null device, the comparison below already
        // finds two different files.
        if (::stat("/dev/null", &null) == 0 && sa.st_dev == null.st_dev && sa.st_ino == null.st_ino)
            return false;
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    // One name exists and the other does not, so they count as different without comparing paths.
    if (ea != eb) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // weakly_canonical follows links in the part of the path that exists and keeps the rest as
    // text. With link pointing to real, link/x.wav and real/x.wav come out equal although x.wav is
    // not there yet. On an error the path is only tidied as text.
    auto normal = [&](const std::string& p) {
        const fs::path full = fs::absolute(p, ec);
        const fs::path c = fs::weakly_canonical(full, ec);
        return ec ? full.lexically_normal() : c;
    };
    return normal(a) == normal(b);
}

// Accepts a whole decimal number of at least lo. `out` is written only on success, so a caller's
// default survives a refusal.
bool parse_int(const char* s, long long lo, long long& out) {
    char* end = nullptr;
    // strtoll reports overflow only through errno and never resets it, so an old error would
    // otherwise make a good number look bad.
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    // end == s means no digits at all, as in an empty value; a character left at end refuses input
    // such as 12x.
    if (errno != 0 || end == s || *end != '\0' || v < lo) return false;
    out = v;
    return true;
}

bool ends_with_wav(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    // The cast keeps tolower defined for bytes above 127, which are negative where char is signed.
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

}   // namespace

// Since this never returns, callers need no else branch: the code after a failed check can rely on
// the check having held.
[[noreturn]] void fail(const std::string& msg) {
    std::fprintf(stderr, "vzdemo-render: %s\n", msg.c_str());
    std::exit(2);
}

// Options may come in any order, and a repeated one overwrites the earlier value, while a second
// data directory is refused. Checks that involve more than one option therefore wait until the
// loop is done. --help and --version exit as soon as they are reached, so arguments after them are
// not looked at.
RenderOptions parse_render_options(int argc, char** argv) {
    RenderOptions r;
    IdealOptions& o = r.ideal;
    // Kept as long long because parse_int writes that type; scale is narrowed at the end, when its
    // range is known.
    long long from = 1, to = 0, scale = 1;
    // Negative stands for "not given", since the parser accepts only values above 0.
    double key_second = -1;
    // The flags are needed because an explicit --from 1 has the same value as the default.
    bool from_given = false, to_given = false, options_end = false;
    std::string &video_path = r.video_path, &audio_path = r.audio_path, &frames_dir = r.frames_dir,
                &sheet_path = r.sheet_path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves the loop's own index past it, so the value is not read
        // again as an option. It must be called just once per option.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) fail(std::string(what) + " needs a value");
            return argv[++i];
        };
        auto name = [&](const char* what) -> std::string {
            const char* v = value(what);
            if (*v == '\0') fail(std::string(what) + " needs a file name, not an empty one");
            // Catches a forgotten value: in "--trace --video x.mp4" the trace would otherwise go
            // to a file called --video.
            if (is_option_name(v))
                fail(std::string(what) + " needs a file name, not the option " + v +
                     " (for a file of that name, write ./" + v + ")");
            return v;
        };
        long long v = 0;
        // Everything after "--" is a directory name, even with a leading dash, and so is a lone
        // "-". An empty argument comes here too, to be refused below instead of being reported as
        // an unknown option.
        if (options_end || a.empty() || a[0] != '-' || a == "-") {
            if (!r.data_dir.empty()) fail("more than one data directory: '" + a + "'");
            if (a.empty()) fail("the data directory needs a name, not an empty one");
            r.data_dir = a;
        } else if (a == "--") {
            options_end = true;
        } else if (a == "--help") {
            usage(stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::printf("vzdemo-render %s\n", VZDEMO_VERSION);
            std::exit(0);
        } else if (a == "--refresh") {
            // The upper bound is tested only after parse_int succeeded, when v holds the new
            // number; it also makes the cast to int lossless.
            if (!parse_int(value("--refresh"), 1, v) || v > 1000)
                fail("--refresh takes a rate from 1 to 1000");
            o.refresh = int(v);
        } else if (a == "--trace") {
            o.trace_path = name("--trace");
        } else if (a == "--max-retraces") {
            if (!parse_int(value("--max-retraces"), 1, v))
                fail("--max-retraces takes a positive number");
            o.max_retraces = v;
        } else if (a == "--key-at-retrace") {
            if (!parse_int(value("--key-at-retrace"), 1, v))
                fail("--key-at-retrace takes a positive number");
            o.key_at_retrace = v;
        } else if (a == "--key-at-second") {
            const char* s = value("--key-at-second");
            char* end = nullptr;
            key_second = std::strtod(s, &end);
            // strtod also accepts "inf" and "nan", and turns 1e999 into infinity; isfinite refuses
            // these. The limit of 1e7 seconds keeps the later product with the rate at 1e10 or
            // less, well within long long.
            if (end == s || *end != '\0' || !std::isfinite(key_second) || key_second <= 0 ||
                key_second > 1e7)
                fail("--key-at-second takes a positive number of seconds");
        } else if (a == "--video") {
            video_path = name("--video");
        } else if (a == "--audio") {
            audio_path = name("--audio");
            if (!ends_with_wav(audio_path))
                fail("--audio writes a WAV file: give it a name that ends in .wav, not " +
                     audio_path);
        } else if (a == "--frames") {
            frames_dir = name("--frames");
        } else if (a == "--from") {
            if (!parse_int(value("--from"), 1, from))
                fail("--from takes a positive retrace number");
            from_given = true;
        } else if (a == "--to") {
            if (!parse_int(value("--to"), 1, to)) fail("--to takes a positive retrace number");
            to_given = true;
        } else if (a == "--scale") {
            if (!parse_int(value("--scale"), 1, scale) || scale > 8) fail("--scale takes 1 to 8");
        } else if (a == "--contact-sheet") {
            sheet_path = name("--contact-sheet");
        } else if (a == "--progress") {
            r.progress = 1;
        } else if (a == "--no-progress") {
            r.progress = 0;
        } else {
            std::fprintf(stderr, "vzdemo-render: unknown option %s\n", a.c_str());
            usage(stderr);
            std::exit(2);
        }
    }
    if ((from_given || to_given) && frames_dir.empty()) fail("--from and --to go with --frames");
    // Equal numbers are allowed and select one retrace. With --to alone the test compares against
    // the default from of 1, so it passes.
    if (to_given && to < from) fail("--to must not be below --from");
    if (key_second > 0) {
        // A parsed --key-at-retrace is at least 1, so a value other than 0 shows that it was
        // given.
        if (o.key_at_retrace != 0) fail("--key-at-second and --key-at-retrace exclude each other");
        // Computed after the loop so that a --refresh later on the command line counts. At 60 Hz,
        // 2.5 seconds give retrace 150, while 0.004 seconds give 0.24, which rounds to 0 and is
        // refused.
        const long long r = std::llround(key_second * o.refresh);
        if (r < 1) fail("--key-at-second is too small for one retrace at this rate");
        o.key_at_retrace = r;
    }

    // Two outputs into one file would spoil each other. The video's file is
    // the one it is written to (a Y4M name of its own without ffmpeg).
    std::string video_file;
    // Without ffmpeg, --video show.mp4 ends up in show.y4m, so that is the name that may collide
    // with, say, --trace show.y4m.
    if (!video_path.empty()) {
        VideoSettings vs;
        vs.path = video_path;
        vs.ffmpeg = find_ffmpeg();
        choose_video_format(vs, video_file);
    }
    const std::pair<const char*, const std::string*> outputs[] = {{"--trace", &o.trace_path},
                                                                  {"--video", &video_file},
                                                                  {"--audio", &audio_path},
                                                                  {"--contact-sheet", &sheet_path}};
    // j starts after i, so each of the six pairs is tested once and no output is compared with
    // itself. Outputs not asked for have empty names and are skipped.
    for (size_t i = 0; i < std::size(outputs); ++i)
        for (size_t j = i + 1; j < std::size(outputs); ++j)
            if (!outputs[i].second->empty() && !outputs[j].second->empty() &&
                same_file(*outputs[i].second, *outputs[j].second))
                fail(std::string(outputs[i].first) + " and " + outputs[j].first +
                     " both name the file " + *outputs[j].second +
                     ": give each output a file of its own");

    r.from = from;
    r.to = to_given ? to : 0;
    r.scale = int(scale);
    return r;
}

bool enter_render_data_dir(RenderOptions& r) {
    std::error_code ec;
    // Must be read before enter_data_dir, which may change the current directory.
    const std::filesystem::path started = std::filesystem::current_path(ec);
    if (!enter_data_dir(r.data_dir, "vzdemo-render", stderr)) return false;
    // With the directory unchanged, relative names still point where the user meant and are left
    // as typed.
    if (ec || std::filesystem::current_path(ec) == started) return true;
    // The output names keep meaning what they meant where the run was started.
    for (std::string* p :
         {&r.ideal.trace_path, &r.video_path, &r.audio_path, &r.frames_dir, &r.sheet_path})
        if (!p->empty() && (*p)[0] != '/') *p = (started / *p).string();
    return true;
}
