#include "pictures.h"

#include <stdexcept>
#include <string>

namespace vzassets {

namespace {

using Painter = bool (*)(std::string_view, Canvas&, PaletteBuilder&);
constexpr Painter kPainters[] = {paint_titles, paint_bus_stop, paint_people, paint_flyer,
                                 paint_lab,    paint_street,   paint_ride};

// A stand-in for a picture that no painter draws: a plain card with its name.
void paint_card(const AssetPicture& a, Canvas& c, PaletteBuilder& pal) {
    if (a.kind == PictureKind::FullScreen) {
        uint8_t g = pal.ramp(32, {8, 8, 20}, {30, 30, 50});
        c.vgradient(0, 0, c.width(), c.height(), g, 32);
    } else {
        c.rect(0, 0, c.width(), c.height(), shade(kPink, 5));
        c.frame(0, 0, c.width(), c.height(), kInk, 2);
    }
}

}   // namespace

Picture render_picture(const AssetPicture& asset) {
    Canvas canvas(asset.width, asset.height, kClear);
    PaletteBuilder pal;
    bool drawn = false;
    try {
        for (Painter p : kPainters)
            if (p(asset.name, canvas, pal)) {
                drawn = true;
                break;
            }
    } catch (const std::logic_error& e) {
        throw std::logic_error(std::string(asset.name) + ": " + e.what());
    }
    if (!drawn) paint_card(asset, canvas, pal);
    if (asset.kind == PictureKind::FullScreen) antialias_ink(canvas, pal);
    if (asset.kind == PictureKind::Sprite) canvas.fill_specks(64);
    return Picture{&asset, std::move(canvas), pal.palette()};
}

std::vector<Picture> render_all_pictures() {
    std::vector<Picture> out;
    out.reserve(kAssetPictureCount);
    for (size_t i = 0; i < kAssetPictureCount; ++i)
        out.push_back(render_picture(kAssetPictures[i]));
    return out;
}

}   // namespace vzassets
