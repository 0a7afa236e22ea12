// SPDX-License-Identifier: MIT
// The kit's pictures, drawn in code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "asset_table.h"
#include "draw.h"

struct Picture {
    const AssetPicture* asset;
    Canvas canvas;
    Palette palette;
};

// Draws one picture of the table; the result has exactly the table's size. A picture whose vector
// source (vector_source) is built in is rendered from it; the others are painted in code.
// Throws std::logic_error naming the picture when its drawing fails.
Picture render_picture(const AssetPicture& asset);
std::vector<Picture> render_all_pictures();

// The built-in SVG file a picture is drawn from ("scenes/tarvel_1.svg" for "tarvel~1.gif").
std::string vector_source(std::string_view asset_name);

// Scene painters. Each returns false for a name it does not draw. Full-screen painters get a
// palette builder for their own colours (128-255); sprite painters use the shared colours only.
bool paint_people(std::string_view name, Canvas& c, PaletteBuilder& pal);
bool paint_flyer(std::string_view name, Canvas& c, PaletteBuilder& pal);
bool paint_lab(std::string_view name, Canvas& c, PaletteBuilder& pal);
bool paint_ride(std::string_view name, Canvas& c, PaletteBuilder& pal);

// SVG groups rendered over a full-screen picture's vector source: the cast posed by the figure
// rig (figure.h) on the greetings pictures; empty for most.
std::string scene_figures_svg(std::string_view name);
