// SPDX-License-Identifier: MIT
// The flyer (a pigeon flapping, wings up, then down, and gliding), the ghost rising over the
// house and the arm that reaches into the computer picture, from their SVG files.
#include <string>

#include "embedded.h"
#include "figure.h"
#include "pictures.h"

namespace {

constexpr const char* FLYER = "figures/flyer.svg";

void pigeon(Canvas& c, int frame) {
    const std::string pose = frame == 1 ? "up" : frame == 2 ? "down" : "glide";
    // The file's gradients come with its parts: the defs first.
    const std::string_view svg = embedded_file(FLYER);
    std::string doc;
    const size_t d0 = svg.find("<defs>"), d1 = svg.find("</defs>");
    doc.append(svg.substr(d0, d1 + 7 - d0));
    for (const std::string& id :
         {std::string("tail"), "far-wing-" + pose, std::string("body"), "wing-" + pose})
        doc.append("<g>").append(svg_part(FLYER, id)).append("</g>");
    if (frame == 3) doc.append(svg_part(FLYER, "glide-lid"));
    paint_svg_sprite(c, doc);
}

}   // namespace

bool paint_flyer(std::string_view name, Canvas& c, PaletteBuilder&) {
    if (name == "OI1.gif")
        pigeon(c, 1);
    else if (name == "OI2.gif")
        pigeon(c, 2);
    else if (name == "OI3.gif")
        pigeon(c, 3);
    else
        return false;
    return true;
}

bool paint_ride(std::string_view name, Canvas& c, PaletteBuilder&) {
    if (name == "SHD2.gif")
        paint_svg_sprite(c, embedded_file("figures/ghost.svg"));
    else if (name == "Bras.gif")
        paint_svg_sprite(c, embedded_file("figures/arm.svg"));
    else
        return false;
    return true;
}
