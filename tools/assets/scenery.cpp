/*
 * Strokes the lit copy of a crease first, so the dark line covers it where they overlap.
 */
#include "scenery.h"

namespace vzassets {

void folds(Canvas& c, const std::vector<Pt>& creases, int ramp) {
    // Leftover points short of three are ignored.
    for (size_t i = 0; i + 2 < creases.size(); i += 3) {
        std::vector<Pt> crease = {creases[i], creases[i + 1], creases[i + 2]};
        std::vector<Pt> lit;
        for (Pt p : crease) lit.push_back({p.x - 1, p.y - 2});
        c.curve(lit, shade(ramp, 7), 2);
        c.curve(crease, shade(ramp, 3), 2);
    }
}

}   // namespace vzassets
