#include "pictures.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "colour_map.h"
#include "embedded.h"
#include "svg_render.h"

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

// Figures painted in code (shared colours on a clear canvas) as an RGBA layer whose outer edge
// is softened by a fringe a quarter covered, in the colour of the figure pixels beside it.
RgbaImage soft_edged(const Canvas& c) {
    const Palette pal = shared_palette();
    const int w = c.width(), h = c.height();
    RgbaImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* out = img.at(x, y);
            const int v = c.get(x, y);
            if (v != kClear) {
                for (int k = 0; k < 3; ++k) out[k] = pal[v * 3 + k];
                out[3] = 255;
                continue;
            }
            int sum[3] = {0, 0, 0}, n = 0;
            for (const Pt d : {Pt{-1, 0}, Pt{1, 0}, Pt{0, -1}, Pt{0, 1}}) {
                const int u = c.get(x + d.x, y + d.y);
                if (u == kClear || x + d.x < 0 || y + d.y < 0 || x + d.x >= w || y + d.y >= h)
                    continue;
                for (int k = 0; k < 3; ++k) sum[k] += pal[u * 3 + k];
                ++n;
            }
            if (!n) continue;
            for (int k = 0; k < 3; ++k) out[k] = uint8_t(sum[k] / n);
            out[3] = uint8_t(std::min(255, 64 * n));
        }
    return img;
}

// A picture drawn as vector art: rendered, then mapped to the show's palettes (a full-screen
// picture gets its own colours, a sprite the shared ones with a hard outer edge).
bool draw_vector_picture(const AssetPicture& asset, Canvas& canvas, Palette& palette) {
    const std::string_view svg = embedded_file(vector_source(asset.name));
    if (svg.empty()) return false;
    RgbaImage img = render_svg(svg, asset.width, asset.height);
    if (asset.kind == PictureKind::FullScreen) {
        Canvas over(asset.width, asset.height, kClear);
        if (paint_over_scene(asset.name, over)) composite_over(img, soft_edged(over));
        MappedPicture m = map_scene(img);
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
    Canvas canvas(asset.width, asset.height, kClear);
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
    // Pictures are independent of one another: drawn side by side, each the same bytes as alone.
    std::vector<std::optional<Picture>> done(kAssetPictureCount);
    std::vector<std::string> failed(kAssetPictureCount);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < kAssetPictureCount; i = next++) try {
                done[i] = render_picture(kAssetPictures[i]);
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
    out.reserve(kAssetPictureCount);
    for (size_t i = 0; i < kAssetPictureCount; ++i) {
        if (!failed[i].empty()) throw std::logic_error(failed[i]);
        out.push_back(std::move(*done[i]));
    }
    return out;
}

}   // namespace vzassets
