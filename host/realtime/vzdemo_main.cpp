// SPDX-License-Identifier: MIT
// vzdemo: the show in a window, with sound: `vzdemo [OPTIONS] [DATADIR]`.
#include <malloc.h>

#include <cstdio>

#include "check/check.h"
#include "check/data_dir.h"
#include "host/realtime/options.h"
#include "host/realtime/realtime_host.h"

int main(int argc, char** argv) {
    // Blocks of 128 KB and more (pictures, modules, file contents) are mapped
    // on their own and given back when freed. The allocator would otherwise
    // raise that bound to the largest block freed so far and keep such
    // blocks in its heaps, where the show's load-and-free of each scene
    // leaves them scattered: the player's memory would grow by that much.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const CommandLine c = parse_command_line(argc, argv, realtime_options_from_env());
    switch (c.what) {
    case CommandLine::help: std::fputs(usage_text().c_str(), stdout); return 0;
    case CommandLine::version: std::printf("vzdemo %s\n", VZDEMO_VERSION); return 0;
    case CommandLine::bad:
        std::fprintf(stderr, "vzdemo: %s\n%s", c.error.c_str(), usage_text().c_str());
        return 2;
    case CommandLine::play: break;
    }
    // The show reads its files from the current directory, as on DOS.
    if (!enter_data_dir(c.options.data_dir, "vzdemo", stderr)) return 2;

    // What the data directory lacks, before the show's own output.
    warn_about_data(".", "vzdemo", stderr, where_the_kit_is());

    return run_realtime(c.options);
}
