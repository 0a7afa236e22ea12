#include "draw.h"

#include <algorithm>
#include <cmath>

#include "font.h"

namespace vzassets {

namespace {

Rgb mix(Rgb a, Rgb b, double t) {
  auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Mid tones of the shared ramps (shade 5), in display units 0-63.
constexpr Rgb kRampMid[16] = {
    {0, 0, 0},    {60, 44, 32}, {54, 10, 8},  {60, 32, 6},  {62, 52, 10}, {14, 44, 12},
    {6, 42, 42},  {12, 24, 58}, {36, 14, 50}, {62, 30, 44}, {38, 22, 10}, {52, 42, 26},
    {10, 12, 32}, {38, 58, 8},  {30, 36, 44}, {30, 46, 62},
};
constexpr Rgb kGreyRamp[8] = {{0, 0, 0},    {5, 4, 8},    {16, 16, 18}, {26, 26, 28},
                              {36, 36, 38}, {46, 46, 48}, {55, 55, 57}, {63, 63, 63}};

Rgb shared_colour(int index) {
  int ramp = index / 8, s = index % 8;
  if (ramp == 0) return kGreyRamp[s];
  Rgb mid = kRampMid[ramp];
  if (s <= 5) return mix({0, 0, 0}, mid, 0.22 + 0.78 * s / 5.0);
  return mix(mid, {63, 63, 63}, s == 6 ? 0.3 : 0.6);
}

}  // namespace

int bayer4(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return m[y & 3][x & 3];
}

void set_entry(Palette& p, int index, Rgb c) {
  auto v = [](int x) { return static_cast<uint8_t>(std::clamp(x, 0, 63) * 4); };
  p[index * 3 + 0] = v(c.r);
  p[index * 3 + 1] = v(c.g);
  p[index * 3 + 2] = v(c.b);
}

Palette shared_palette() {
  Palette p{};
  for (int i = 0; i < kFirstOwnColour; ++i) set_entry(p, i, shared_colour(i));
  return p;
}

PaletteBuilder::PaletteBuilder() : pal_(shared_palette()) {}

uint8_t PaletteBuilder::ramp(int count, Rgb a, Rgb b) {
  int first = next_;
  for (int i = 0; i < count && next_ < 256; ++i, ++next_)
    set_entry(pal_, next_, mix(a, b, count > 1 ? double(i) / (count - 1) : 0.0));
  return static_cast<uint8_t>(first);
}

uint8_t PaletteBuilder::ramp3(int count, Rgb a, Rgb b, Rgb c) {
  int first = next_;
  int half = count / 2;
  for (int i = 0; i < count && next_ < 256; ++i, ++next_) {
    Rgb v = i <= half ? mix(a, b, half ? double(i) / half : 0.0)
                      : mix(b, c, double(i - half) / std::max(1, count - 1 - half));
    set_entry(pal_, next_, v);
  }
  return static_cast<uint8_t>(first);
}

Canvas::Canvas(int w, int h, uint8_t fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}

void Canvas::fill(uint8_t c) { std::fill(px_.begin(), px_.end(), c); }

void Canvas::rect(int x, int y, int w, int h, uint8_t c) {
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(w_, x + w), y1 = std::min(h_, y + h);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) px_[static_cast<size_t>(yy) * w_ + xx] = c;
}

void Canvas::frame(int x, int y, int w, int h, uint8_t c, int t) {
  rect(x, y, w, t, c);
  rect(x, y + h - t, w, t, c);
  rect(x, y, t, h, c);
  rect(x + w - t, y, t, h, c);
}

void Canvas::line(int x0, int y0, int x1, int y1, uint8_t c, int thick) {
  int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= n; ++i) {
    double t = n ? double(i) / n : 0.0;
    int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
    int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
    if (thick <= 1)
      set(x, y, c);
    else
      ellipse(x, y, thick / 2, thick / 2, c);
  }
}

void Canvas::ellipse(int cx, int cy, int rx, int ry, uint8_t c) {
  if (rx <= 0 || ry <= 0) {
    set(cx, cy, c);
    return;
  }
  for (int dy = -ry; dy <= ry; ++dy) {
    double f = 1.0 - (double(dy) * dy) / ((ry + 0.5) * (ry + 0.5));
    if (f < 0) continue;
    int half = static_cast<int>((rx + 0.5) * std::sqrt(f));
    int y = cy + dy;
    if (y < 0 || y >= h_) continue;
    int xa = std::max(0, cx - half), xb = std::min(w_ - 1, cx + half);
    for (int x = xa; x <= xb; ++x) px_[static_cast<size_t>(y) * w_ + x] = c;
  }
}

void Canvas::ring(int cx, int cy, int rx, int ry, uint8_t c, int thick) {
  for (int dy = -ry; dy <= ry; ++dy)
    for (int dx = -rx; dx <= rx; ++dx) {
      double o = (dx * dx) / ((rx + 0.5) * (rx + 0.5)) + (dy * dy) / ((ry + 0.5) * (ry + 0.5));
      double irx = std::max(0.5, rx - thick + 0.5), iry = std::max(0.5, ry - thick + 0.5);
      double i = (dx * dx) / (irx * irx) + (dy * dy) / (iry * iry);
      if (o <= 1.0 && i > 1.0) set(cx + dx, cy + dy, c);
    }
}

void Canvas::blob(int cx, int cy, int rx, int ry, uint8_t c, uint8_t ink, int thick) {
  ellipse(cx, cy, rx, ry, ink);
  ellipse(cx, cy, rx - thick, ry - thick, c);
}

void Canvas::ball(int cx, int cy, int rx, int ry, int ramp, int thick, int base) {
  ellipse(cx, cy, rx, ry, kInk);
  int irx = rx - thick, iry = ry - thick;
  if (irx <= 0 || iry <= 0) return;
  const double lx = -0.45, ly = -0.6, lz = 0.66;
  for (int dy = -iry; dy <= iry; ++dy)
    for (int dx = -irx; dx <= irx; ++dx) {
      double nx = dx / (irx + 0.5), ny = dy / (iry + 0.5);
      double r2 = nx * nx + ny * ny;
      if (r2 > 1.0) continue;
      double nz = std::sqrt(1.0 - r2);
      double l = std::max(0.0, nx * lx + ny * ly + nz * lz);
      double v = base + l * (7.4 - base) + (bayer4(cx + dx, cy + dy) - 7.5) / 16.0;
      set(cx + dx, cy + dy, shade(ramp, static_cast<int>(std::floor(v))));
    }
}

void Canvas::polygon(const std::vector<Pt>& pts, uint8_t c) {
  if (pts.size() < 3) return;
  int ymin = h_, ymax = -1;
  for (auto& p : pts) ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  ymin = std::max(ymin, 0);
  ymax = std::min(ymax, h_ - 1);
  std::vector<double> xs;
  for (int y = ymin; y <= ymax; ++y) {
    double sy = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      Pt a = pts[i], b = pts[(i + 1) % pts.size()];
      if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
        xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / double(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      int xa = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5)));
      int xb = std::min(w_ - 1, static_cast<int>(std::floor(xs[i + 1] - 0.5)));
      for (int x = xa; x <= xb; ++x) px_[static_cast<size_t>(y) * w_ + x] = c;
    }
  }
}

void Canvas::shaded_polygon(const std::vector<Pt>& pts, int ramp, int light, int dark) {
  Canvas mask(w_, h_, 0);
  mask.polygon(pts, 1);
  int ymin = h_, ymax = 0;
  for (auto& p : pts) ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      if (!mask.get(x, y)) continue;
      bool edge = !mask.get(x - 1, y) || !mask.get(x + 1, y) || !mask.get(x, y - 1) ||
                  !mask.get(x, y + 1) || !mask.get(x - 2, y) || !mask.get(x + 2, y) ||
                  !mask.get(x, y - 2) || !mask.get(x, y + 2);
      if (edge) {
        set(x, y, kInk);
        continue;
      }
      double t = ymax > ymin ? double(y - ymin) / (ymax - ymin) : 0.0;
      double v = light + (dark - light) * t + (bayer4(x, y) - 7.5) / 16.0;
      set(x, y, shade(ramp, static_cast<int>(std::lround(v))));
    }
}

void Canvas::vgradient(int x, int y, int w, int h, uint8_t first, int count) {
  for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx) {
      double t = h > 1 ? double(yy - y) / (h - 1) : 0.0;
      double v = t * (count - 1) + (bayer4(xx, yy) - 7.5) / 16.0;
      int i = std::clamp(static_cast<int>(std::lround(v)), 0, count - 1);
      px_[static_cast<size_t>(yy) * w_ + xx] = static_cast<uint8_t>(first + i);
    }
}

void Canvas::hgradient(int x, int y, int w, int h, uint8_t first, int count) {
  for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx) {
      double t = w > 1 ? double(xx - x) / (w - 1) : 0.0;
      double v = t * (count - 1) + (bayer4(xx, yy) - 7.5) / 16.0;
      int i = std::clamp(static_cast<int>(std::lround(v)), 0, count - 1);
      px_[static_cast<size_t>(yy) * w_ + xx] = static_cast<uint8_t>(first + i);
    }
}

void Canvas::curve(const std::vector<Pt>& p, uint8_t c, int thick) {
  if (p.empty()) return;
  if (p.size() == 1) {
    ellipse(p[0].x, p[0].y, thick / 2, thick / 2, c);
    return;
  }
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    Pt p0 = p[i ? i - 1 : 0], p1 = p[i], p2 = p[i + 1], p3 = p[i + 2 < p.size() ? i + 2 : i + 1];
    int steps = std::max(4, (std::abs(p2.x - p1.x) + std::abs(p2.y - p1.y)));
    for (int s = 0; s <= steps; ++s) {
      double t = double(s) / steps, t2 = t * t, t3 = t2 * t;
      auto cr = [&](double a, double b, double cc, double d) {
        return 0.5 * (2 * b + (-a + cc) * t + (2 * a - 5 * b + 4 * cc - d) * t2 +
                      (-a + 3 * b - 3 * cc + d) * t3);
      };
      int x = static_cast<int>(std::lround(cr(p0.x, p1.x, p2.x, p3.x)));
      int y = static_cast<int>(std::lround(cr(p0.y, p1.y, p2.y, p3.y)));
      ellipse(x, y, thick / 2, thick / 2, c);
    }
  }
}

void Canvas::outline(uint8_t ink) {
  std::vector<uint8_t> src = px_;
  auto at = [&](int x, int y) -> uint8_t {
    return (x >= 0 && y >= 0 && x < w_ && y < h_) ? src[static_cast<size_t>(y) * w_ + x] : 0;
  };
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (at(x, y) == 0 && (at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1)))
        px_[static_cast<size_t>(y) * w_ + x] = ink;
}

void Canvas::fill_specks(size_t max_pixels, uint8_t c) {
  std::vector<uint8_t> seen(px_.size(), 0);
  std::vector<size_t> patch, todo;
  for (size_t start = 0; start < px_.size(); ++start) {
    if (px_[start] != kClear || seen[start]) continue;
    patch.clear();
    todo.assign(1, start);
    seen[start] = 1;
    bool border = false;
    while (!todo.empty()) {
      size_t i = todo.back();
      todo.pop_back();
      patch.push_back(i);
      int x = int(i % w_), y = int(i / w_);
      if (x == 0 || y == 0 || x == w_ - 1 || y == h_ - 1) border = true;
      const long nb[4] = {x > 0 ? long(i) - 1 : -1, x + 1 < w_ ? long(i) + 1 : -1,
                          y > 0 ? long(i) - w_ : -1, y + 1 < h_ ? long(i) + w_ : -1};
      for (long n : nb)
        if (n >= 0 && px_[size_t(n)] == kClear && !seen[size_t(n)]) {
          seen[size_t(n)] = 1;
          todo.push_back(size_t(n));
        }
    }
    if (!border && patch.size() < max_pixels)
      for (size_t i : patch) px_[i] = c;
  }
}

void Canvas::replace(int x, int y, int w, int h, uint8_t a, uint8_t b) {
  for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx)
      if (get(xx, yy) == a) set(xx, yy, b);
}

void Canvas::blit(const Canvas& src, int x, int y, bool mirror) {
  for (int yy = 0; yy < src.height(); ++yy)
    for (int xx = 0; xx < src.width(); ++xx) {
      uint8_t c = src.get(mirror ? src.width() - 1 - xx : xx, yy);
      if (c) set(x + xx, y + yy, c);
    }
}

int Canvas::text_width(std::string_view s, int scale) {
  return s.empty() ? 0 : (static_cast<int>(s.size()) * kGlyphAdvance - 1) * scale;
}

int Canvas::text(int x, int y, std::string_view s, uint8_t c, int scale) {
  int cx = x;
  for (char ch : s) {
    for (int r = 0; r < kGlyphRows; ++r)
      for (int col = 0; col < kGlyphWidth; ++col)
        if (glyph_dot(ch, col, r)) rect(cx + col * scale, y + r * scale, scale, scale, c);
    cx += kGlyphAdvance * scale;
  }
  return cx - x;
}

void Canvas::title(int x, int y, std::string_view s, int scale, uint8_t first, int count,
                   uint8_t ink, uint8_t shadow) {
  const int pad = scale + 4;
  const int mw = text_width(s, scale) + 2 * pad, mh = kGlyphRows * scale + 2 * pad;
  Canvas mask(mw, mh, 0);
  const int rad = std::max(1, static_cast<int>(scale * 0.74));
  for (size_t i = 0; i < s.size(); ++i)
    for (int r = 0; r < kGlyphRows; ++r)
      for (int col = 0; col < kGlyphWidth; ++col)
        if (glyph_dot(s[i], col, r))
          mask.ellipse(pad + static_cast<int>(i) * kGlyphAdvance * scale + col * scale + scale / 2,
                       pad + r * scale + scale / 2, rad, rad, 1);
  const int border = std::max(2, scale / 4);
  const int drop = std::max(2, scale / 2);
  auto inside = [&](int mx, int my, int grow) {
    for (int dy = -grow; dy <= grow; ++dy)
      for (int dx = -grow; dx <= grow; ++dx)
        if (dx * dx + dy * dy <= grow * grow && mask.get(mx + dx, my + dy)) return true;
    return false;
  };
  // Shadow, then border, then the gradient face.
  for (int my = 0; my < mh; ++my)
    for (int mx = 0; mx < mw; ++mx)
      if (inside(mx - drop, my - drop, border)) set(x - pad + mx, y - pad + my, shadow);
  for (int my = 0; my < mh; ++my)
    for (int mx = 0; mx < mw; ++mx) {
      if (mask.get(mx, my)) {
        double t = double(my - pad) / (kGlyphHeight * scale);
        double v = std::clamp(t, 0.0, 1.0) * (count - 1) + (bayer4(mx, my) - 7.5) / 16.0;
        int i = std::clamp(static_cast<int>(std::lround(v)), 0, count - 1);
        bool rim = !mask.get(mx - 1, my - 1) || !mask.get(mx - 2, my - 2);
        set(x - pad + mx, y - pad + my, rim ? kWhite : static_cast<uint8_t>(first + i));
      } else if (inside(mx, my, border)) {
        set(x - pad + mx, y - pad + my, ink);
      }
    }
}

void Canvas::title_centred(int cy, std::string_view s, int scale, uint8_t first, int count,
                           uint8_t ink, uint8_t shadow) {
  int tw = text_width(s, scale);
  title((w_ - tw) / 2, cy - kGlyphHeight * scale / 2, s, scale, first, count, ink, shadow);
}

void Canvas::label(std::string_view name, bool top) {
  const int tw = text_width(name);
  auto dot = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (get(x + dx, y + dy) != kWhite) set(x + dx, y + dy, kInk);
  };
  auto glyph = [&](char ch, int gx, int gy, bool ink_pass) {
    for (int r = 0; r < kGlyphRows; ++r)
      for (int col = 0; col < kGlyphWidth; ++col)
        if (glyph_dot(ch, col, r)) {
          if (ink_pass)
            dot(gx + col, gy + r);
          else
            set(gx + col, gy + r, kWhite);
        }
  };
  // Transparent pixels under the label become ink: on a sprite the name sits on a dark plate
  // and leaves no see-through specks inside its letters.
  auto plate = [&](int x, int y, int w, int h) {
    for (int yy = y - 1; yy <= y + h; ++yy)
      for (int xx = x - 1; xx <= x + w; ++xx)
        if (xx >= 0 && yy >= 0 && xx < w_ && yy < h_ && get(xx, yy) == kClear) set(xx, yy, kInk);
  };
  if (tw + 4 <= w_ && kGlyphRows + 4 <= h_) {
    // The preferred corner, unless another one hides less of the picture (a sprite's label
    // should sit beside the figure, not on it).
    const int xs[2] = {2, w_ - tw - 2}, ys[2] = {2, h_ - kGlyphRows - 2};
    int best_x = xs[0], best_y = top ? ys[0] : ys[1];
    auto covered = [&](int x, int y) {
      int n = 0;
      for (int yy = y - 1; yy <= y + kGlyphRows; ++yy)
        for (int xx = x - 1; xx <= x + tw; ++xx) n += get(xx, yy) != kClear;
      return n;
    };
    int best = covered(best_x, best_y);
    for (int yi : {top ? 0 : 1, top ? 1 : 0})
      for (int x : xs) {
        int n = covered(x, ys[yi]);
        if (n < best) best = n, best_x = x, best_y = ys[yi];
      }
    const int x = best_x, y = best_y;
    plate(x, y, tw, kGlyphRows);
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < name.size(); ++i)
        glyph(name[i], x + static_cast<int>(i) * kGlyphAdvance, y, pass == 0);
    return;
  }
  const int th = static_cast<int>(name.size()) * kGlyphRows;
  if (kGlyphWidth + 4 <= w_ && th + 4 <= h_) {  // written downwards
    int x = 2, y = top ? 2 : h_ - th - 1;
    plate(x, y, kGlyphWidth, th);
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < name.size(); ++i)
        glyph(name[i], x, y + static_cast<int>(i) * kGlyphRows, pass == 0);
  }
}

}  // namespace vzassets
