// SPDX-License-Identifier: MIT
#include "contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "asset_table.h"
#include "check.h"
#include "gif.h"
#include "host/common/sheet_layout.h"

namespace {

// Draws a decoded picture scaled into a box, averaging the source pixels under each target
// pixel. Sprites get a checkerboard where they are transparent.
void thumbnail(SheetCanvas& sheet, const DecodedGif& g, bool sprite, int bx, int by, int bw,
               int bh) {
    // The smaller of the two ratios makes the whole picture fit. A 320x200 picture in a 200x150
    // box gets 0.625 and is drawn at 200x125.
    double scale = std::min(double(bw) / g.width, double(bh) / g.height);
    // Enlargement uses a whole factor, so source pixels become equal squares, and it stops at 4. A
    // 24x24 sprite would allow 6.25 but is drawn at 96x96.
    if (scale >= 1.0) scale = std::min(4.0, std::floor(scale));
    int tw = std::max(1, int(g.width * scale)), th = std::max(1, int(g.height * scale));
    int ox = bx + (bw - tw) / 2, oy = by + (bh - th) / 2;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            // The source span under one target pixel. At scale 0.625, x = 1 covers source columns
            // 1 and 2. When enlarging, both ends can round to the same column, so the end is
            // pushed one further and the average has at least one pixel.
            int sx0 = std::min(g.width - 1, int(x / scale)),
                sx1 = std::max(sx0 + 1, int((x + 1) / scale));
            int sy0 = std::min(g.height - 1, int(y / scale)),
                sy1 = std::max(sy0 + 1, int((y + 1) / scale));
            sx1 = std::min(sx1, g.width), sy1 = std::min(sy1, g.height);
            // The squares are measured in target pixels, so they stay 6 wide at whatever scale the
            // sprite is drawn.
            int checker = ((x / 6) + (y / 6)) % 2 ? 200 : 160;
            long r = 0, gg = 0, b = 0, n = 0;
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    uint8_t c = g.pixels[size_t(sy) * g.width + sx];
                    if (sprite && c == 0) {
                        r += checker, gg += checker, b += checker;
                    } else {
                        // Stretches the palette's 0-252 range to 0-255, so that its brightest
                        // value comes out as full white.
                        r += g.palette[c * 3] * 255 / 252;
                        gg += g.palette[c * 3 + 1] * 255 / 252;
                        b += g.palette[c * 3 + 2] * 255 / 252;
                    }
                    ++n;
                }
            if (n) sheet.set(ox + x, oy + y, {uint8_t(r / n), uint8_t(gg / n), uint8_t(b / n)});
        }
}

}   // namespace

bool write_contact_sheet(const std::string& dir, const std::string& png_path, std::string* error) {
    constexpr int COLS = 6, CELL_W = 216, CELL_H = 200, BOX_W = 200, BOX_H = 150, MARGIN = 16,
                  HEADER = 56;
    constexpr auto FULL = SheetCanvas::Face::full;
    const SheetGrid grid{COLS, CELL_W, CELL_H, MARGIN, HEADER, MARGIN, MARGIN};
    const int cells = int(ASSET_PICTURE_COUNT);
    SheetCanvas sheet(grid.width(), grid.height(cells), {28, 30, 40});
    sheet.text(MARGIN, 14, "VZDEMO PICTURE KIT", {250, 220, 120}, 3, FULL);
    sheet.text(MARGIN, 40,
               std::to_string(ASSET_PICTURE_COUNT) + " pictures from " + dir +
                   "   (sprites on a checkerboard: colour 0 is transparent)",
               {180, 190, 210}, 1, FULL);
    for (size_t i = 0; i < ASSET_PICTURE_COUNT; ++i) {
        const AssetPicture& a = ASSET_PICTURES[i];
        const int cx = grid.x(int(i)), cy = grid.y(int(i));
        sheet.rect(cx + 2, cy + 2, CELL_W - 4, CELL_H - 4, {44, 47, 60});
        const std::string found = find_case_insensitive(dir, a.name);
        std::vector<uint8_t> bytes;
        DecodedGif g;
        bool ok = false;
        // The table's declared size, not the file's own, gives read_picture its pixel count. The
        // test for positive dimensions must pass before thumbnail runs, because it divides by
        // both.
        if (read_picture(dir, found, size_t(a.width) * size_t(a.height), bytes))
            ok = decode_gif(bytes, g) && g.width > 0 && g.height > 0;
        if (ok)
            thumbnail(sheet, g, a.kind == PictureKind::Sprite, cx + 8, cy + 8, BOX_W, BOX_H);
        else
            sheet.text(cx + 60, cy + 75, found.empty() ? "missing" : "unreadable", {255, 90, 90}, 2,
                       FULL);
        // A picture of the wrong size is still drawn, but its caption turns red and gives both
        // sizes, such as "320x200 (file 320x240)". A picture that failed to decode also gets the
        // red caption, with the declared size alone.
        const bool size_ok = ok && g.width == a.width && g.height == a.height;
        sheet.text(cx + 8, cy + BOX_H + 14, a.name, {255, 255, 255}, 1, FULL);
        std::string sz = std::to_string(a.width) + "x" + std::to_string(a.height);
        if (ok && !size_ok)
            sz += " (file " + std::to_string(g.width) + "x" + std::to_string(g.height) + ")";
        const Rgb8 sz_colour = size_ok ? Rgb8{150, 200, 150} : Rgb8{255, 90, 90};
        sheet.text(cx + 8, cy + BOX_H + 24, sz, sz_colour, 1, FULL);
        sheet.text(cx + 8, cy + BOX_H + 34, a.scene, {160, 170, 200}, 1, FULL);
    }
    // Failing to write the PNG is what makes the function return false. Missing or unreadable
    // pictures are reported on the sheet itself. The error pointer may be null.
    if (!sheet.write_png(png_path)) {
        if (error) *error = "cannot write " + png_path;
        return false;
    }
    return true;
}
