// SPDX-License-Identifier: MIT
// vz_grab_frames OUTDIR WHEN...: runs the show on the ideal machine in the
// current directory and writes the display as PNG at chosen moments.
// WHEN is N (retrace N of the run) or P+K (K retraces after the retrace at
// which timeline position P began; P+0 is the first retrace after it).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/png_write.h"
#include "host/ideal/ideal_host.h"
#include "platform/host.h"
#include "shots/shots.h"

namespace {

struct Want {
    int64_t retrace = 0;    // absolute, or 0 while it waits for its position
    int32_t position = 0;   // relative to this position's start when non-zero
    int64_t offset = 0;
    std::string name;
};

std::vector<Want> wants;
std::string out_dir;
size_t written = 0;

struct AdvanceObserver final : ShowObserver {
    void on_shot_advance(int32_t position) override {
        for (Want& w : wants)
            if (w.position == position && w.retrace == 0)
                w.retrace = ideal_retraces() + 1 + w.offset;
    }
};

void on_retrace(int64_t n, const DisplaySnapshot& shown) {
    for (const Want& w : wants) {
        if (w.retrace != n) continue;
        const std::string path = out_dir + "/" + w.name + ".png";
        if (!write_snapshot_png(path, shown))
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
        else
            std::printf("%s: retrace %lld, position %d\n", path.c_str(), static_cast<long long>(n),
                        shot_index);
        ++written;
    }
    if (written == wants.size()) throw ShowExit{0};   // all taken: end the run here
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vz_grab_frames OUTDIR N|P+K ...\n");
        return 2;
    }
    out_dir = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        Want w;
        const size_t plus = a.find('+');
        if (plus == std::string::npos) {
            w.retrace = std::atoll(a.c_str());
            w.name = "r" + a;
        } else {
            w.position = std::atoi(a.substr(0, plus).c_str());
            w.offset = std::atoll(a.substr(plus + 1).c_str());
            w.name = "p" + a.substr(0, plus) + "_" + a.substr(plus + 1);
        }
        wants.push_back(w);
    }
    IdealOptions o;
    std::string console, errors;
    o.console = &console;
    o.errors = &errors;
    o.on_retrace = on_retrace;
    o.max_retraces = 400000;   // the whole show with its finale at any sane rate
    AdvanceObserver observer;
    set_show_observer(&observer);
    return run_ideal(o);
}
