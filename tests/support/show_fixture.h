// SPDX-License-Identifier: MIT
// Shared pieces of the program-run tests.
#pragma once
#include <string>
#include <vector>

#include "driver/demo.h"
#include "tests/support/test_support.h"

// A data directory with the configuration file and two tiny modules, no
// pictures.
inline std::string minimal_show_dir(const std::string& tag, bool with_config = true) {
    const std::string d = temp_dir(tag);
    if (with_config) write_file(d + "/Vz_defs._Vz", "\nVblank_rate: 60\n");
    write_file(d + "/Ruziv1.xm", tiny_xm());
    write_file(d + "/conspir.xm", tiny_xm());
    return d;
}

inline std::string empty_entries(int from) {
    std::string s;
    for (int i = from; i <= 256; ++i) s += " " + std::to_string(i);
    return s;
}

inline std::string time_lines(long seconds) {
    return "Temps calcul\x82 de l'execution: " + std::to_string(seconds) +
           " seconds..\n si le temps est incorrect,editez le fichier config\n\n";
}

inline const std::string& help_text() {
    static const std::string t =
        "Error: config file 'Vz_defs._Vz' not find! \n\n\nce fichier texte contient une ligne \n"
        " 'Vblank_rate: ' suivie de votre frequence  \n d'affichage necessaire,pour la "
        "synchronisation! \n"
        "\n\nSi ce fichier n'existe pas,cr\x82"
        "ez le!\n\n\n Processus en attente d'une tappiotte!\n";
    return t;
}

// Number of the retrace on the first trace line that contains `what`, or -1.
inline long trace_retrace_of(const std::vector<std::string>& trace, const std::string& what) {
    for (const std::string& l : trace)
        if (l.find(what) != std::string::npos) return std::stol(l);
    return -1;
}

#include <unistd.h>

#include "gfx/gfx.h"
#include "tests/support/quiet_machine.h"
