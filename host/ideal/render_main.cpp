// vzdemo-render: the show on the ideal machine, for tests and capture.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/ideal/ideal_host.h"

namespace {
void usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: vzdemo-render [OPTIONS]\n"
                 "Runs the show on an ideal machine in the current directory.\n\n"
                 "  --refresh R          emulated display rate in Hz (default 60)\n"
                 "  --trace FILE         write the display/music event trace to FILE\n"
                 "  --max-retraces N     end the run after retrace N\n"
                 "  --key-at-retrace N   a key becomes waiting at retrace N\n"
                 "  --help, --version\n");
}

bool parse_int(const char* s, long long lo, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < lo) return false;
    out = v;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    IdealOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vzdemo-render: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        long long v = 0;
        if (a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("vzdemo-render %s\n", VZDEMO_VERSION);
            return 0;
        } else if (a == "--refresh") {
            if (!parse_int(value("--refresh"), 1, v) || v > 1000) {
                std::fprintf(stderr, "vzdemo-render: --refresh takes a rate from 1 to 1000\n");
                return 2;
            }
            o.refresh = int(v);
        } else if (a == "--trace") {
            o.trace_path = value("--trace");
        } else if (a == "--max-retraces") {
            if (!parse_int(value("--max-retraces"), 1, v)) {
                std::fprintf(stderr, "vzdemo-render: --max-retraces takes a positive number\n");
                return 2;
            }
            o.max_retraces = v;
        } else if (a == "--key-at-retrace") {
            if (!parse_int(value("--key-at-retrace"), 1, v)) {
                std::fprintf(stderr, "vzdemo-render: --key-at-retrace takes a positive number\n");
                return 2;
            }
            o.key_at_retrace = v;
        } else {
            std::fprintf(stderr, "vzdemo-render: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    return run_ideal(o);
}
