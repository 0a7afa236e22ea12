// SPDX-License-Identifier: MIT
#include "host/realtime/options.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Gathers the player's settings in two layers that share the same strict value parsers.
// realtime_options_from_env() starts from the built-in defaults and reports and skips environment
// values it can't use; its result is meant to be passed to parse_command_line(), which copies it
// and lets the arguments override it. There a bad value is not skipped: parsing stops at the first
// error, and the result carries the message for the caller to show.
std::optional<long> whole_number(const char* s, long lo, long hi) {
    if (!s || !*s) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so a leftover value would make a good
    // number look bad.
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    // The end check refuses trailing text such as "12x", and also text with no digits, where end
    // stays at the start of the string.
    if (*end != '\0' || errno != 0 || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<double> number(const char* s, double lo, double hi) {
    if (!s || !*s) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // strtod accepts "nan" and "inf". A NaN would pass both range comparisons, as they are false
    // for it, so isfinite() has to refuse it; it also catches overflow.
    if (*end != '\0' || !std::isfinite(v) || v < lo || v > hi) return std::nullopt;
    return v;
}

// "--scale wants ..., not 'x'" (or without the value when none was given).
std::string wants(const char* what, const char* value) {
    std::string s = what;
    if (value) s += std::string(", not '") + value + "'";
    return s;
}

std::optional<Pacing> pacing_named(const char* s) {
    // Null stands for an option whose value is missing at the end of the command line. Names must
    // match exactly, including case.
    if (!s) return std::nullopt;
    if (std::strcmp(s, "auto") == 0) return Pacing::automatic;
    if (std::strcmp(s, "vsync") == 0) return Pacing::vsync;
    if (std::strcmp(s, "timer") == 0) return Pacing::timer;
    return std::nullopt;
}

std::optional<Scaling> scaling_named(const char* s) {
    if (!s) return std::nullopt;
    if (std::strcmp(s, "sharp") == 0) return Scaling::sharp;
    if (std::strcmp(s, "integer") == 0) return Scaling::integer;
    return std::nullopt;
}

}   // namespace

RealtimeOptions realtime_options_from_env() {
    RealtimeOptions o;
    auto read_int = [](const char* name, int lo, int hi, int& out) {
        const char* s = std::getenv(name);
        // A variable that is unset or empty leaves the default without a message; only a value
        // that can't be used is reported.
        if (!s || !*s) return;
        if (const auto v = whole_number(s, lo, hi))
            out = int(*v);
        else
            std::fprintf(stderr, "vzdemo: ignoring %s=%s (expected %d to %d)\n", name, s, lo, hi);
    };
    auto read_double = [](const char* name, double lo, double hi, double& out) {
        const char* s = std::getenv(name);
        if (!s || !*s) return;
        if (const auto v = number(s, lo, hi))
            out = *v;
        else
            std::fprintf(stderr, "vzdemo: ignoring %s=%s\n", name, s);
    };
    read_int("VZDEMO_REFRESH", 1, 1000, o.refresh);
    read_int("VZDEMO_SCALE", 1, 16, o.scale);
    // A refused value leaves fs at 0, so the show starts in a window, as it does by default.
    int fs = 0;
    read_int("VZDEMO_FULLSCREEN", 0, 1, fs);
    o.fullscreen = fs == 1;
    read_double("VZDEMO_KEY_AFTER", 0, 1e9, o.key_after);
    // This setting and VZDEMO_PACING_LOG have no command-line option.
    read_double("VZDEMO_HOST_VSYNC", 1, 1000, o.host_vsync);
    if (const char* s = std::getenv("VZDEMO_PACING"); s && *s) {
        if (const auto p = pacing_named(s))
            o.pacing = *p;
        else
            std::fprintf(stderr, "vzdemo: ignoring VZDEMO_PACING=%s (auto, vsync or timer)\n", s);
    }
    if (const char* s = std::getenv("VZDEMO_SCALING"); s && *s) {
        if (const auto k = scaling_named(s))
            o.scaling = *k;
        else
            std::fprintf(stderr, "vzdemo: ignoring VZDEMO_SCALING=%s (sharp or integer)\n", s);
    }
    if (const char* s = std::getenv("VZDEMO_PACING_LOG")) o.pacing_log = s;
    // With a null buffer getcwd allocates the string itself, hence the free(). If it fails,
    // start_dir stays empty.
    if (char* here = ::getcwd(nullptr, 0)) {
        o.start_dir = here;
        std::free(here);
    }
    return o;
}

CommandLine parse_command_line(int argc, const char* const* argv, const RealtimeOptions& defaults) {
    CommandLine c;
    c.options = defaults;
    RealtimeOptions& o = c.options;
    // Records the error in c and returns a copy of it, so an option can stop the parse with
    // "return bad(...)". Options read before the error stay changed in the result.
    auto bad = [&](std::string why) {
        c.what = CommandLine::bad;
        c.error = std::move(why);
        return c;
    };
    bool dir_given = false, options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty argument count as the data directory. After "--" everything
        // does, which allows a directory whose name starts with a dash.
        if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
            if (dir_given) return bad("more than one data directory: '" + arg + "'");
            o.data_dir = arg;
            dir_given = true;
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // --name=value or --name value
        std::optional<std::string> inline_value;
        // Only names with two dashes are split, at the first '=': "--scale=4" becomes "--scale"
        // and "4", while "-h=1" stays whole and ends as an unknown option.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inline_value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // Calls bad() only for its effect on c; when this returns false the caller returns c,
        // which already holds the error.
        auto flag = [&]() {
            if (inline_value) bad(arg + " takes no value");
            return !inline_value;
        };
        std::string value_text;
        // Takes the text after '=' or else consumes the next argument, even one that starts with a
        // dash: "--scale --window" fails with "--window" as the bad value. value_text lives
        // outside the lambda so that the returned pointer stays valid while the option is handled.
        // Call it once per option, as each call may move i on.
        auto value = [&]() -> const char* {
            if (inline_value) return (value_text = *inline_value).c_str();
            if (i + 1 >= argc) return nullptr;
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            if (!flag()) return c;
            // Returns at once, so later arguments are not checked: "--help --bogus" shows the
            // help, but "--bogus --help" is an error.
            c.what = CommandLine::help;
            return c;
        } else if (arg == "--version") {
            if (!flag()) return c;
            c.what = CommandLine::version;
            return c;
        } else if (arg == "--fullscreen") {
            if (!flag()) return c;
            o.fullscreen = true;
        } else if (arg == "--window") {
            if (!flag()) return c;
            // The last of --fullscreen and --window wins, and this one can also undo
            // VZDEMO_FULLSCREEN.
            o.fullscreen = false;
        } else if (arg == "--scale") {
            const char* v = value();
            const auto k = whole_number(v, 1, 16);
            // An empty value, as in "--scale=", is refused with "not ''", whereas a missing one
            // gives null and a message without that part.
            if (!k) return bad(wants("--scale wants a whole number from 1 to 16", v));
            o.scale = int(*k);
        } else if (arg == "--scaling") {
            const char* v = value();
            const auto k = scaling_named(v);
            if (!k) return bad(wants("--scaling wants sharp or integer", v));
            o.scaling = *k;
        } else if (arg == "--refresh") {
            const char* v = value();
            const auto r = whole_number(v, 1, 1000);
            if (!r) return bad(wants("--refresh wants a rate in Hz from 1 to 1000", v));
            o.refresh = int(*r);
        } else if (arg == "--pacing") {
            const char* v = value();
            const auto p = pacing_named(v);
            if (!p) return bad(wants("--pacing wants auto, vsync or timer", v));
            o.pacing = *p;
        } else if (arg == "--key-after") {
            const char* v = value();
            // Zero is a valid delay here, and negative values are refused, so the default of -1
            // can't be given as an option.
            const auto s = number(v, 0, 1e9);
            if (!s) return bad(wants("--key-after wants a number of seconds", v));
            o.key_after = *s;
        } else {
            return bad("unknown option " + arg);
        }
    }
    // c.what is still play here, its initial value, because the other outcomes return from inside
    // the loop.
    return c;
}

std::string usage_text() {
    // The ranges and defaults are written out by hand here, in the parser's checks and messages,
    // and in the environment reader, so a changed limit has to be changed in each of them.
    return "Usage: vzdemo [OPTIONS] [DATADIR]\n"
           "Plays the show with the files in DATADIR (default: the current directory, or\n"
           "the installed kit where that holds none of the show's files).\n"
           "\n"
           "  --fullscreen        start in fullscreen (F11 or Alt+Enter toggles it)\n"
           "  --window            start in a window (the default)\n"
           "  --scale K           window size K times 640x480, 1-16 (default: the largest that "
           "fits)\n"
           "  --scaling MODE      sharp (default: the picture fills the window or screen, its\n"
           "                      pixels crisp and all of one size) or integer (whole multiples\n"
           "                      of 640x480 only)\n"
           "  --refresh R         emulated display refresh rate in Hz, 1-1000 (default 60)\n"
           "  --pacing MODE       auto (default), vsync or timer\n"
           "  --key-after S       press the show's key after S seconds\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "Keys: F11 or Alt+Enter fullscreen, F12 screenshot, F5 or Pause pause and go on,\n"
           "F6 one retrace on while paused, F7 chapter before, F8 next chapter, F9 the show\n"
           "from its start; any other key ends the show.\n"
           "\n"
           "VZDEMO_REFRESH, VZDEMO_SCALE, VZDEMO_SCALING, VZDEMO_FULLSCREEN, VZDEMO_PACING and\n"
           "VZDEMO_KEY_AFTER give the defaults; the options override them. See vzdemo(6).\n";
}
