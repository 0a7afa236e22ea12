// SPDX-License-Identifier: MIT
// vzdemo-assets: writes the free asset kit, checks a directory, draws a contact sheet.
#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "contact_sheet.h"
#include "icon.h"
#include "kit.h"

#ifndef VZDEMO_VERSION
// Used when the build does not define a version.
#define VZDEMO_VERSION "unknown"
#endif

namespace {

void usage(std::ostream& o) {
    o << "usage: vzdemo-assets [--force] DIR            write the free asset kit into DIR\n"
         "       vzdemo-assets --check DIR              tell whether DIR can run the show\n"
         "       vzdemo-assets --contact-sheet DIR OUT.png\n"
         "                                              lay the pictures of DIR out on one PNG\n"
         "       vzdemo-assets --icon DIR               write the program's icon into DIR: "
         "vzdemo.svg\n"
         "                                              and vzdemo-48/64/128/256.png\n"
         "       vzdemo-assets --help | --version\n"
         "\n"
         "The kit holds every picture the show reads (GIF, in the form its decoder reads), the\n"
         "two music modules Ruziv1.xm and conspir.xm, and the configuration file Vz_defs._Vz.\n"
         "All of it is drawn and composed by this program; the output is the same on every run.\n"
         "Files of DIR that are not the kit's own are kept (--force replaces them; a symbolic\n"
         "link is replaced, never followed). --check exits with status 0 only when every file is\n"
         "present and usable, and tells the kit's own files from yours.\n";
}

// Prints the reason and the usage to standard error, leaving standard output empty, and returns
// the exit status for the caller to pass on.
int bad_usage(const std::string& what) {
    std::cerr << "vzdemo-assets: " << what << "\n";
    usage(std::cerr);
    return 2;
}

// Why `dir` cannot be checked ("no such directory", "not a directory", ...); empty when it can.
std::string not_a_directory(const std::string& dir) {
    struct stat st {};
    // stat follows links, so a link to a directory is accepted.
    if (::stat(dir.c_str(), &st) != 0)
        return errno == ENOENT ? "no such directory" : std::strerror(errno);
    return S_ISDIR(st.st_mode) ? "" : "not a directory";
}

}   // namespace

// Picks one mode from the arguments and turns its outcome into the exit status: 2 for bad usage or
// a directory that cannot be checked, 1 when writing fails. The threshold set first equals glibc's
// starting value; setting it still matters, because it stops glibc from raising the limit as large
// blocks are freed. It has to happen before any thread draws.
int main(int argc, char** argv) {
    // The pictures are drawn on several threads, each with picture-sized buffers: those go
    // straight back to the system when freed, instead of piling up in each thread's heap.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help and version count only when they stand alone; `--help DIR` ends below as an unknown
    // option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        usage(std::cout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "vzdemo-assets " << VZDEMO_VERSION << "\n";
        return 0;
    }
    // A mode option must be the first argument: `DIR --check` and `--force --check DIR` are both
    // refused as unknown options.
    if (!args.empty() && args[0] == "--check") {
        if (args.size() != 2) return bad_usage("--check takes one directory");
        // Checked first, so that a mistyped path gets a plain message and the kit is not built for
        // nothing.
        if (const std::string why = not_a_directory(args[1]); !why.empty()) {
            std::cerr << "vzdemo-assets: " << args[1] << ": " << why << "\n";
            return 2;
        }
        // The kit is built in memory to get its digests, by which the check tells its files from
        // the user's. The status is whatever print_check returns.
        return print_check(args[1], std::cout, kit_digests(build_kit(), args[1]));
    }
    if (!args.empty() && args[0] == "--contact-sheet") {
        if (args.size() != 3)
            return bad_usage("--contact-sheet takes a directory and a PNG file name");
        std::string err;
        if (!write_contact_sheet(args[1], args[2], &err)) {
            std::cerr << "vzdemo-assets: " << err << "\n";
            return 1;
        }
        return 0;
    }
    if (!args.empty() && args[0] == "--icon") {
        if (args.size() != 2) return bad_usage("--icon takes one directory");
        std::string err;
        if (!write_icons(args[1], &err)) {
            std::cerr << "vzdemo-assets: " << err << "\n";
            return 1;
        }
        return 0;
    }
    bool force = false;
    std::vector<std::string> dirs;
    // `--force` may stand before or after the directory. A lone "-" is taken as a directory name;
    // a name that starts with a dash can be given as ./-name.
    for (const std::string& a : args) {
        if (a == "--force")
            force = true;
        else if (a.size() > 1 && a[0] == '-')
            return bad_usage("unknown option " + a);
        else
            dirs.push_back(a);
    }
    // Exactly one directory is required, so a stray argument stops the run before anything is
    // written.
    if (dirs.size() != 1)
        return bad_usage(dirs.empty() ? "no directory given" : "more than one directory given");
    std::string err;
    std::vector<std::string> kept;
    if (!write_kit(dirs[0], force, &kept, &err)) {
        std::cerr << "vzdemo-assets: " << err << "\n";
        return 1;
    }
    // Kept files are reported on standard error but are no failure: the status is still 0.
    for (const std::string& k : kept) std::cerr << "vzdemo-assets: kept " << k << "\n";
    if (!kept.empty())
        std::cerr << "vzdemo-assets: " << kept.size() << " file" << (kept.size() == 1 ? "" : "s")
                  << " of " << dirs[0] << " kept; the rest of the kit is written\n";
    return 0;
}
