// vzdemo-assets: writes the free asset kit, checks a directory, draws a contact sheet.
#include <cstring>
#include <iostream>
#include <string>

#include "check.h"
#include "contact_sheet.h"
#include "kit.h"

#ifndef VZDEMO_VERSION
#define VZDEMO_VERSION "unknown"
#endif

namespace {

void usage(std::ostream& o) {
  o << "usage: vzdemo-assets DIR                      write the free asset kit into DIR\n"
       "       vzdemo-assets --check DIR              tell whether DIR can run the show\n"
       "       vzdemo-assets --contact-sheet DIR OUT.png\n"
       "                                              lay the pictures of DIR out on one PNG\n"
       "       vzdemo-assets --help | --version\n"
       "\n"
       "The kit holds every picture the show reads (GIF, in the form its decoder reads), the\n"
       "two music modules Ruziv1.xm and conspir.xm, and the configuration file Vz_defs._Vz.\n"
       "All of it is drawn and composed by this program; the output is the same on every run.\n"
       "--check exits with status 0 only when every file is present and usable.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    usage(std::cout);
    return 0;
  }
  if (argc == 2 && !std::strcmp(argv[1], "--version")) {
    std::cout << "vzdemo-assets " << VZDEMO_VERSION << "\n";
    return 0;
  }
  if (argc == 3 && !std::strcmp(argv[1], "--check")) return vzassets::print_check(argv[2], std::cout);
  if (argc == 4 && !std::strcmp(argv[1], "--contact-sheet")) {
    std::string err;
    if (!vzassets::write_contact_sheet(argv[2], argv[3], &err)) {
      std::cerr << "vzdemo-assets: " << err << "\n";
      return 1;
    }
    return 0;
  }
  if (argc == 2 && argv[1][0] != '-') {
    std::string err;
    if (!vzassets::write_kit(argv[1], &err)) {
      std::cerr << "vzdemo-assets: " << err << "\n";
      return 1;
    }
    return 0;
  }
  usage(std::cerr);
  return 2;
}
