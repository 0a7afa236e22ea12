// SPDX-License-Identifier: MIT
#include "colour_map.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int FIRST_OWN = FIRST_OWN_COLOUR;
constexpr int KMEANS_ROUNDS = 5;
// A 3x3 neighbourhood whose luminance spans more than this holds an edge or detail: no dither.
constexpr int DITHER_EDGE = 20;
// The precision of the colour-to-entry cache, bits a channel: the display's own.
constexpr int MAP_BITS = 6;
// How far (8-bit RGB) a colour may lie from its entry and still be that entry: the rounding of
// 8-bit colours to the display's 6 bits, 2 a channel.
constexpr int DITHER_ROUNDING = 4;

float srgb_to_linear(int v) {
    const double c = v / 255.0;
    return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

const std::array<float, 256>& linear_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = srgb_to_linear(i);
        return t;
    }();
    return table;
}

int linear_to_srgb(double c) {
    c = std::clamp(c, 0.0, 1.0);
    const double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return std::clamp(int(std::lround(v * 255)), 0, 255);
}

OkLab entry_lab(const Palette& pal, int i) {
    return oklab(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
}

int rgb_distance2(const int* p, const int* q) {
    const int dr = p[0] - q[0], dg = p[1] - q[1], db = p[2] - q[2];
    return dr * dr + dg * dg + db * db;
}

int nearest_of(const OkLab* lab, int first, int count, const OkLab& c, int skip = -1) {
    int best = first;
    float bd = 1e30f;
    for (int i = first; i < first + count; ++i) {
        if (i == skip) continue;
        const float d = oklab_distance2(c, lab[i]);
        if (d < bd) bd = d, best = i;
    }
    return best;
}

// A colour of the histogram: the mean of the pixels in one bin, and their weight.
struct Sample {
    OkLab lab;
    float weight;
};

std::vector<Sample> histogram(const RgbaImage& img) {
    // 5 bits a channel; a bin keeps the mean of its pixels, so nothing is rounded away.
    constexpr int BINS = 1 << 15;
    std::vector<double> sum(size_t(BINS) * 3, 0.0);
    std::vector<int> count(BINS, 0);
    const auto& lin = linear_table();
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        const int a = img.rgba[i + 3];
        const int r = img.rgba[i] * a / 255, g = img.rgba[i + 1] * a / 255,
                  b = img.rgba[i + 2] * a / 255;
        const int key = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        sum[size_t(key) * 3] += lin[r];
        sum[size_t(key) * 3 + 1] += lin[g];
        sum[size_t(key) * 3 + 2] += lin[b];
        ++count[key];
    }
    std::vector<Sample> out;
    for (int key = 0; key < BINS; ++key) {
        if (!count[key]) continue;
        const int r = linear_to_srgb(sum[size_t(key) * 3] / count[key]),
                  g = linear_to_srgb(sum[size_t(key) * 3 + 1] / count[key]),
                  b = linear_to_srgb(sum[size_t(key) * 3 + 2] / count[key]);
        // The square root of the area: a large flat area gets its colour without taking
        // entries that gradients and edges need.
        out.push_back({oklab(r, g, b), float(std::sqrt(double(count[key])))});
    }
    return out;
}

// The palette value (a multiple of 4, the display's 6 bits) nearest to an 8-bit value.
int to_display(int v) { return std::min(63, (v + 2) / 4) * 4; }

}   // namespace

OkLab oklab(int r, int g, int b) {
    const auto& lin = linear_table();
    const float lr = lin[std::clamp(r, 0, 255)], lg = lin[std::clamp(g, 0, 255)],
                lb = lin[std::clamp(b, 0, 255)];
    const float l = std::cbrt(0.4122214708f * lr + 0.5363325363f * lg + 0.0514459929f * lb);
    const float m = std::cbrt(0.2119034982f * lr + 0.6806995451f * lg + 0.1073969566f * lb);
    const float s = std::cbrt(0.0883024619f * lr + 0.2817188376f * lg + 0.6299787005f * lb);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

void srgb_of(const OkLab& c, int rgb[3]) {
    const double l = c.l + 0.3963377774 * c.a + 0.2158037573 * c.b;
    const double m = c.l - 0.1055613458 * c.a - 0.0638541728 * c.b;
    const double s = c.l - 0.0894841775 * c.a - 1.2914855480 * c.b;
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    rgb[0] = linear_to_srgb(4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3);
    rgb[1] = linear_to_srgb(-1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3);
    rgb[2] = linear_to_srgb(-0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3);
}

int nearest_colour(const Palette& pal, int first, int count, const OkLab& c) {
    std::array<OkLab, 256> lab;
    for (int i = first; i < first + count; ++i) lab[i] = entry_lab(pal, i);
    return nearest_of(lab.data(), first, count, c);
}

Palette choose_scene_palette(const RgbaImage& img) {
    Palette pal = shared_palette();
    const std::vector<Sample> samples = histogram(img);
    const size_t n = samples.size();
    std::vector<OkLab> centre(256);
    for (int i = 0; i < FIRST_OWN; ++i) centre[i] = entry_lab(pal, i);
    // Greedy start: each own colour goes where the weighted error of the colours so far is
    // largest; then rounds of k-means move them to the means of what they stand for.
    std::vector<float> err(n);
    for (size_t k = 0; k < n; ++k) {
        float d = 1e30f;
        for (int i = 1; i < FIRST_OWN; ++i)
            d = std::min(d, oklab_distance2(samples[k].lab, centre[i]));
        err[k] = d;
    }
    int used = FIRST_OWN;
    auto add_farthest = [&](auto acceptable) {
        size_t best = n;
        float bw = 0;
        for (size_t k = 0; k < n; ++k) {
            const float w = err[k] * samples[k].weight;
            if (w > bw && acceptable(samples[k].lab)) bw = w, best = k;
        }
        if (best == n) return false;
        centre[used] = samples[best].lab;
        for (size_t k = 0; k < n; ++k)
            err[k] = std::min(err[k], oklab_distance2(samples[k].lab, centre[used]));
        ++used;
        return true;
    };
    while (used < 256 && add_farthest([](const OkLab&) { return true; })) {}
    std::vector<int> owner(n);
    for (int round = 0; round < KMEANS_ROUNDS && used > FIRST_OWN; ++round) {
        std::vector<double> acc(size_t(used) * 4, 0.0);
        for (size_t k = 0; k < n; ++k) {
            int best = 1;
            float bd = 1e30f;
            for (int i = 1; i < used; ++i) {
                const float d = oklab_distance2(samples[k].lab, centre[i]);
                if (d < bd) bd = d, best = i;
            }
            owner[k] = best;
            const double w = samples[k].weight;
            acc[size_t(best) * 4] += w * samples[k].lab.l;
            acc[size_t(best) * 4 + 1] += w * samples[k].lab.a;
            acc[size_t(best) * 4 + 2] += w * samples[k].lab.b;
            acc[size_t(best) * 4 + 3] += w;
        }
        for (int i = FIRST_OWN; i < used; ++i) {
            const double w = acc[size_t(i) * 4 + 3];
            if (w > 0)
                centre[i] = {float(acc[size_t(i) * 4] / w), float(acc[size_t(i) * 4 + 1] / w),
                             float(acc[size_t(i) * 4 + 2] / w)};
        }
    }
    // Onto the display's 6-bit values, dropping any colour that would be a near-twin of one
    // already in the palette; the entries freed go, again greedily, where the error is largest
    // among the colours that are not near-twins.
    std::vector<std::array<int, 3>> rgb;
    for (int i = 0; i < FIRST_OWN; ++i) rgb.push_back({pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]});
    auto distinct = [&](const OkLab& c, std::array<int, 3>& out) {
        int v[3];
        srgb_of(c, v);
        out = {to_display(v[0]), to_display(v[1]), to_display(v[2])};
        for (const auto& q : rgb)
            if (rgb_distance2(out.data(), q.data()) <=
                NEAR_DUPLICATE_DISTANCE * NEAR_DUPLICATE_DISTANCE)
                return false;
        return true;
    };
    std::vector<OkLab> own(centre.begin() + FIRST_OWN, centre.begin() + used);
    for (const OkLab& c : own) {
        std::array<int, 3> v;
        if (distinct(c, v)) rgb.push_back(v);
    }
    // Refill from the error left by what was kept.
    std::vector<OkLab> kept;
    for (size_t i = 1; i < rgb.size(); ++i) kept.push_back(oklab(rgb[i][0], rgb[i][1], rgb[i][2]));
    for (size_t k = 0; k < n; ++k) {
        float d = 1e30f;
        for (const OkLab& c : kept) d = std::min(d, oklab_distance2(samples[k].lab, c));
        err[k] = d;
    }
    while (rgb.size() < 256) {
        std::array<int, 3> v{};
        size_t best = n;
        float bw = 0;
        for (size_t k = 0; k < n; ++k) {
            const float w = err[k] * samples[k].weight;
            if (w > bw && distinct(samples[k].lab, v)) bw = w, best = k;
        }
        if (best == n) break;
        distinct(samples[best].lab, v);
        rgb.push_back(v);
        const OkLab lab = oklab(v[0], v[1], v[2]);
        for (size_t k = 0; k < n; ++k)
            err[k] = std::min(err[k], oklab_distance2(samples[k].lab, lab));
    }
    // Entries nothing needs stay black; sorted by lightness, the own range reads as ramps.
    std::sort(rgb.begin() + FIRST_OWN, rgb.end(), [](const auto& p, const auto& q) {
        const int lp = 299 * p[0] + 587 * p[1] + 114 * p[2],
                  lq = 299 * q[0] + 587 * q[1] + 114 * q[2];
        return lp != lq ? lp < lq : p < q;
    });
    for (size_t i = FIRST_OWN; i < rgb.size(); ++i)
        for (int k = 0; k < 3; ++k) pal[i * 3 + k] = uint8_t(rgb[i][k]);
    return pal;
}

std::vector<uint8_t> map_pixels(const RgbaImage& img, const Palette& pal, bool dither,
                                const std::vector<uint8_t>* no_dither) {
    std::array<OkLab, 256> lab;
    for (int i = 0; i < 256; ++i) lab[i] = entry_lab(pal, i);
    // Per colour (6 bits a channel): the nearest entry, and the entry on the far side of the
    // colour from it, which a dithered gradient mixes in.
    constexpr int SHIFT = 8 - MAP_BITS;
    std::vector<uint16_t> cache(size_t(1) << (3 * MAP_BITS), 0);
    auto lookup = [&](int r, int g, int b) -> uint16_t {
        const int key = (r >> SHIFT) << (2 * MAP_BITS) | (g >> SHIFT) << MAP_BITS | (b >> SHIFT);
        uint16_t& slot = cache[size_t(key)];
        if (slot) return slot;
        const int half = 1 << SHIFT >> 1;
        const OkLab c = oklab((r >> SHIFT << SHIFT) + half, (g >> SHIFT << SHIFT) + half,
                              (b >> SHIFT << SHIFT) + half);
        const int c1 = nearest_of(lab.data(), 1, 255, c);
        const OkLab beyond{2 * c.l - lab[c1].l, 2 * c.a - lab[c1].a, 2 * c.b - lab[c1].b};
        const int c2 = nearest_of(lab.data(), 1, 255, beyond, c1);
        slot = uint16_t(c2 << 8 | c1);
        return slot;
    };
    // How far (0-256) a colour lies from entry c1 toward c2 (in RGB, where the eye mixes the
    // dots of a dither); 0 within the display's rounding of c1, where the colour is that entry.
    auto toward = [&](const uint8_t* p, int c1, int c2) {
        const int e[3] = {p[0] - pal[c1 * 3], p[1] - pal[c1 * 3 + 1], p[2] - pal[c1 * 3 + 2]};
        if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] <= DITHER_ROUNDING * DITHER_ROUNDING) return 0;
        const int d[3] = {pal[c2 * 3] - pal[c1 * 3], pal[c2 * 3 + 1] - pal[c1 * 3 + 1],
                          pal[c2 * 3 + 2] - pal[c1 * 3 + 2]};
        const int len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (len2 <= 0) return 0;
        return std::clamp((e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) * 256 / len2, 0, 256);
    };
    const int w = img.width, h = img.height;
    std::vector<uint8_t> luma(size_t(w) * h);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < luma.size(); ++i) {
        const int a = img.rgba[i * 4 + 3];
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = uint8_t(img.rgba[i * 4 + k] * a / 255);
        luma[i] = uint8_t((299 * rgb[i * 3] + 587 * rgb[i * 3 + 1] + 114 * rgb[i * 3 + 2]) / 1000);
    }
    auto smooth = [&](int x, int y) {
        int lo = 255, hi = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
                const int l = luma[size_t(yy) * w + xx];
                lo = std::min(lo, l), hi = std::max(hi, l);
            }
        return hi - lo <= DITHER_EDGE;
    };
    std::vector<uint8_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const uint8_t* p = rgb.data() + i * 3;
            const uint16_t m = lookup(p[0], p[1], p[2]);
            const int c1 = m & 255, c2 = m >> 8;
            out[i] = uint8_t(c1);
            if (dither && (!no_dither || !(*no_dither)[i]) &&
                (bayer4(x, y) * 16 + 8) < toward(p, c1, c2) && smooth(x, y))
                out[i] = uint8_t(c2);
        }
    return out;
}

MappedPicture map_scene(const RgbaImage& img, const std::vector<uint8_t>* no_dither) {
    MappedPicture m;
    m.palette = choose_scene_palette(img);
    m.pixels = map_pixels(img, m.palette, true, no_dither);
    return m;
}

std::vector<uint8_t> map_sprite(const RgbaImage& img, int alpha_threshold) {
    const Palette pal = shared_palette();
    std::array<OkLab, 256> lab;
    for (int i = 0; i < FIRST_OWN; ++i) lab[i] = entry_lab(pal, i);
    // The shared colours never change: what one sprite found, the next one drawn on this thread
    // reuses.
    thread_local std::vector<int16_t> cache(size_t(1) << 18, -1);
    std::vector<uint8_t> out(size_t(img.width) * img.height, CLEAR);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = img.rgba.data() + i * 4;
        if (p[3] < alpha_threshold) continue;
        const int key = (p[0] >> 2) << 12 | (p[1] >> 2) << 6 | (p[2] >> 2);
        if (cache[size_t(key)] < 0)
            cache[size_t(key)] = int16_t(nearest_colour(
                pal, 1, FIRST_OWN - 1, oklab((p[0] & ~3) + 2, (p[1] & ~3) + 2, (p[2] & ~3) + 2)));
        out[i] = uint8_t(cache[size_t(key)]);
    }
    return out;
}

double soft_edge_share(const std::vector<uint8_t>& pixels, int width, int height,
                       const Palette& pal) {
    auto luma = [&](int x, int y) {
        const int v = pixels[size_t(y) * width + x];
        return (299 * pal[v * 3] + 587 * pal[v * 3 + 1] + 114 * pal[v * 3 + 2]) / 1000;
    };
    long strong = 0, soft = 0;
    auto pair = [&](int a, int m, int b) {
        const int step = std::abs(a - b);
        if (step < 96) return;
        ++strong;
        const int lo = std::min(a, b), hi = std::max(a, b);
        if (m - lo >= step / 8 && hi - m >= step / 8) ++soft;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x + 2 < width) pair(luma(x, y), luma(x + 1, y), luma(x + 2, y));
            if (y + 2 < height) pair(luma(x, y), luma(x, y + 1), luma(x, y + 2));
        }
    return strong ? double(soft) / double(strong) : 1.0;
}

double near_duplicate_share(const std::vector<uint8_t>& pixels, const Palette& pal) {
    std::array<bool, 256> used{};
    for (uint8_t v : pixels) used[v] = true;
    int count = 0, twins = 0;
    for (int i = 0; i < 256; ++i) {
        if (!used[i]) continue;
        ++count;
        const int p[3] = {pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]};
        for (int j = 0; j < 256; ++j) {
            if (j == i || !used[j]) continue;
            const int q[3] = {pal[j * 3], pal[j * 3 + 1], pal[j * 3 + 2]};
            if (rgb_distance2(p, q) <= NEAR_DUPLICATE_DISTANCE * NEAR_DUPLICATE_DISTANCE) {
                ++twins;
                break;
            }
        }
    }
    return count ? double(twins) / count : 0.0;
}
