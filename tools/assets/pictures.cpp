// SPDX-License-Identifier: MIT
#include "pictures.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "colour_map.h"
#include "embedded.h"
#include "figure.h"
#include "svg_render.h"

namespace {

using Painter = bool (*)(std::string_view, Canvas&, PaletteBuilder&);
constexpr Painter PAINTERS[] = {paint_people, paint_flyer, paint_lab, paint_ride};

// A stand-in for a picture that no painter draws: a plain card with its name.
void paint_card(const AssetPicture& a, Canvas& c, PaletteBuilder& pal) {
    if (a.kind == PictureKind::FullScreen) {
        uint8_t g = pal.ramp(32, {8, 8, 20}, {30, 30, 50});
        c.vgradient(0, 0, c.width(), c.height(), g, 32);
    } else {
        c.rect(0, 0, c.width(), c.height(), shade(PINK, 5));
        c.frame(0, 0, c.width(), c.height(), INK, 2);
    }
}

// A picture drawn as vector art: rendered, then mapped to the show's palettes (a full-screen
// picture gets its own colours, a sprite the shared ones with a hard outer edge).
bool draw_vector_picture(const AssetPicture& asset, Canvas& canvas, Palette& palette) {
    const std::string_view source = embedded_file(vector_source(asset.name));
    if (source.empty()) return false;
    RgbaImage img = render_svg(source, asset.width, asset.height);
    if (asset.kind == PictureKind::FullScreen) {
        // The cast is rendered on its own and laid over the scene; where it covers the picture,
        // nearest colours only: figures and faces are never dithered.
        std::vector<uint8_t> figure_mask;
        const std::string figures = scene_figures_svg(asset.name);
        if (!figures.empty()) {
            const RgbaImage cast = render_svg(svg_document(asset.width, asset.height, figures),
                                              asset.width, asset.height);
            composite_over(img, cast);
            figure_mask.resize(size_t(asset.width) * asset.height);
            for (size_t i = 0; i < figure_mask.size(); ++i) figure_mask[i] = cast.rgba[i * 4 + 3];
        }
        MappedPicture m = map_scene(img, figure_mask.empty() ? nullptr : &figure_mask);
        canvas.pixels() = std::move(m.pixels);
        palette = m.palette;
    } else {
        canvas.pixels() = map_sprite(img);
        canvas.fill_specks(64);
        palette = shared_palette();
    }
    return true;
}

}   // namespace

std::string vector_source(std::string_view asset_name) {
    std::string stem(asset_name.substr(0, asset_name.rfind('.')));
    std::replace(stem.begin(), stem.end(), '~', '_');
    return "scenes/" + stem + ".svg";
}

Picture render_picture(const AssetPicture& asset) {
    Canvas canvas(asset.width, asset.height, CLEAR);
    Palette palette{};
    try {
        if (draw_vector_picture(asset, canvas, palette))
            return Picture{&asset, std::move(canvas), palette};
    } catch (const std::exception& e) {
        throw std::logic_error(std::string(asset.name) + ": " + e.what());
    }
    PaletteBuilder pal;
    bool drawn = false;
    try {
        for (Painter p : PAINTERS)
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
    // Pictures are independent of one another: drawn side by side, each the same bytes as alone.
    std::vector<std::optional<Picture>> done(ASSET_PICTURE_COUNT);
    std::vector<std::string> failed(ASSET_PICTURE_COUNT);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < ASSET_PICTURE_COUNT; i = next++) try {
                done[i] = render_picture(ASSET_PICTURES[i]);
            } catch (const std::exception& e) {
                failed[i] = e.what();
            }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 3u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    std::vector<Picture> out;
    out.reserve(ASSET_PICTURE_COUNT);
    for (size_t i = 0; i < ASSET_PICTURE_COUNT; ++i) {
        if (!failed[i].empty()) throw std::logic_error(failed[i]);
        out.push_back(std::move(*done[i]));
    }
    return out;
}
