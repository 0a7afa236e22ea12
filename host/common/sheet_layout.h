// SPDX-License-Identifier: MIT
// The layout shared by our contact sheets: a picture of labelled cells in a
// grid under a title, drawn into RGB and written as PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SheetGrid {
    int cols;
    int cell_w, cell_h;   // one cell with the space to its right and below
    int left, top;        // margin before the first cell (the title is in `top`)
    int right = 0, bottom = 0;

    int rows(int cells) const { return (cells + cols - 1) / cols; }
    int width() const { return left + cols * cell_w + right; }
    int height(int cells) const { return top + rows(cells) * cell_h + bottom; }
    int x(int cell) const { return left + (cell % cols) * cell_w; }
    int y(int cell) const { return top + (cell / cols) * cell_h; }
};

// A colour of the sheet: 8-bit red, green and blue.
struct Rgb8 {
    uint8_t r, g, b;
};

class SheetCanvas {
public:
    SheetCanvas(int width, int height, Rgb8 background);
    int width() const { return w_; }
    int height() const { return h_; }
    uint8_t* pixels() { return px_.data(); }
    std::vector<uint8_t> take() { return std::move(px_); }

    // Outside the canvas nothing is drawn.
    void set(int x, int y, Rgb8 c);
    void rect(int x, int y, int w, int h, Rgb8 c);
    // Text in the pixel font, each dot a k x k block. The compact face keeps
    // every letter in seven rows; the full one hangs descenders below.
    enum class Face { compact, full };
    void text(int x, int y, const std::string& s, Rgb8 c, int k = 1, Face face = Face::compact);

    bool write_png(const std::string& path) const;

private:
    int w_, h_;
    std::vector<uint8_t> px_;   // RGB
};
