// SPDX-License-Identifier: MIT
// The figure rig: reads each character's parts from its SVG file, poses them joint by joint and
// lights every form from the one light of the kit (upper left, a little in front).
//
// A character's file (figures/<name>.svg) holds one group per body part, found by its id. Each
// part is drawn in its own frame, its joint at the origin: a limb hangs down the +y axis from
// the joint to the next one (the lengths are the `Build` below), a hand or a shoe points its
// thumb or toe along +x, the head and the face features are centred on the origin. The groups'
// own transforms only lay the parts out as the character stands, for whoever opens the file;
// the rig replaces them with its own. A shape with class "form" is shaded as a cylinder round
// its part's +y axis, one with class "ball" as a sphere: the rig swaps its flat fill for a
// gradient of its ramp, worked out for the way the part lies in the pose, so a turned limb or
// a spinning head is lit from the same side as everything else.
#include "figure.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include "colour_map.h"
#include "embedded.h"
#include "svg_render.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;

// The light, toward the viewer from the upper left.
constexpr double LIGHT_X = -0.48, LIGHT_Y = -0.58, LIGHT_Z = 0.66;
// How far one unit of light (the cosine of the angle to the light) moves along a ramp, in shades.
constexpr double SHADES_PER_LIGHT = 3.4;
// The cosine that a part's flat colour stands for: a surface facing the viewer.
constexpr double FLAT_LIGHT = LIGHT_Z;
// Far limbs (behind the body in a turned view) sit this many shades darker.
constexpr double FAR_SHADES = 1.2;
// The scale the parts' line weights are drawn for (pixels a unit of the files); drawn smaller
// or larger, a line keeps part of its weight in pixels, so that small figures keep readable
// contours and big ones do not turn heavy.
constexpr double REFERENCE_SCALE = 0.8;
constexpr double LINE_KEEP = 0.6;

// An affine map: x' = a x + c y + e, y' = b x + d y + f.
struct Mat {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
Mat operator*(const Mat& m, const Mat& n) {
    return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}
Mat translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
Mat rotate(double degrees) {
    const double s = std::sin(degrees * DEG), c = std::cos(degrees * DEG);
    return {c, s, -s, c, 0, 0};
}
Mat scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
struct Vec {
    double x, y;
};
Vec apply(const Mat& m, Vec p) {
    return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

// A character's skeleton, in the units of its SVG file (y up is negative, the soles at 0).
struct Build {
    double skull_top;   // top of the skull above the soles (negative), standing straight
    double head_r;      // the skull's radius
    double neck_y;      // base of the neck (top of the torso)
    double shoulder_x, shoulder_y;
    double hip_x, hip_y;                             // the thighs' joints, under the torso
    double upper_arm, forearm, thigh, shin, ankle;   // ankle: from the ankle joint to the sole
    double heel, toe;    // the sole's ends behind and in front of the ankle
    double side_width;   // the torso's width seen three-quarter, against the front view
    double ear_y, eye_x, eye_y, brow_y, mouth_y, nose_y;
    double stride = 1;   // how far a turned figure's legs swing against the pose's angles
};

struct Art {
    const char* file;
    Build build;
    const char* base = nullptr;   // where the parts the file lacks come from, before common.svg
};

// Skeletons: every file draws its parts to these lengths.
const Art& art_of(Character who) {
    // clang-format off
    static const Art ARTS[] = {
        //                    skull  head  neck  shoulder    hip         arm  fore thigh shin ankle
        //                                                                   heel toe  side  ear eye x, y  brow mouth nose
        {"figures/gux.svg",   {-240, 40, -160, 33, -150, 13, -84,  40, 34, 42, 36, 10,
                                                                     13, 28, 0.8,  4, 15, -6, -19, 19, 7}},
        {"figures/dru.svg",   {-240, 34, -172, 29, -163, 12, -100, 46, 40, 50, 44, 10,
                                                                     12, 27, 0.8,  4, 13, -4, -16, 17, 7}},
        {"figures/volem.svg", {-240, 42, -152, 38, -143, 16, -66,  38, 32, 30, 28, 10,
                                                                     14, 30, 0.86, 4, 16, -3, -16, 23, 10,
                                                                     1.5}},
        {"figures/zafe.svg",  {-240, 38, -164, 33, -154, 13, -88,  41, 35, 44, 36, 10,
                                                                     13, 28, 0.8,  4, 14, -6, -18, 18, 7}},
        {"figures/b.svg",     {-240, 38, -164, 40, -154, 15, -88,  41, 36, 44, 36, 10,
                                                                     14, 30, 0.8,  4, 14, -6, -18, 18, 7}},
        {"figures/b_coat.svg",{-240, 38, -164, 40, -154, 15, -88,  41, 36, 44, 36, 10,
                                                                     14, 30, 0.8,  4, 14, -6, -18, 18, 7},
                               "figures/b.svg"},
        {"figures/chief.svg", {-240, 44, -152, 44, -142, 17, -70,  38, 33, 36, 30, 10,
                                                                     14, 30, 0.82, 4, 16, -6, -20, 27, 8},
                               "figures/b.svg"},
        {"figures/penguin.svg", {-236, 46, -150, 54, -120, 22, -10, 80, 0, 0, 0, 10,
                                                                     12, 24, 0.9,  0, 15, -8, -22, 8, 4}},
        {"figures/penguin_surgeon.svg", {-236, 46, -150, 54, -120, 22, -10, 80, 0, 0, 0, 10,
                                                                     12, 24, 0.9,  0, 15, -8, -22, 8, 4},
                               "figures/penguin.svg"},
    };
    // clang-format on
    return ARTS[int(who)];
}

// The inner text of the group with id `id` in `svg`; a view without data when there is none
// (a group that is there but empty stands for a part the character has not: the penguins'
// ears).
std::string_view group(std::string_view svg, std::string_view id) {
    const std::string key = "id=\"" + std::string(id) + "\"";
    size_t at = 0;
    while ((at = svg.find(key, at)) != std::string_view::npos) {
        const size_t open = svg.rfind('<', at);
        if (open != std::string_view::npos && svg.substr(open, 3) == "<g ") break;
        at += key.size();
    }
    if (at == std::string_view::npos) return {};
    const size_t start = svg.find('>', at) + 1;
    int depth = 1;
    size_t pos = start;
    while (depth > 0) {
        const size_t next = svg.find("<", pos);
        if (next == std::string_view::npos) throw std::logic_error("unclosed group " + key);
        if (svg.substr(next, 4) == "</g>")
            --depth;
        else if (svg.substr(next, 3) == "<g " || svg.substr(next, 3) == "<g>")
            ++depth;
        pos = next + 1;
        if (depth == 0) return svg.substr(start, next - start);
    }
    return {};
}

int hex_digit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

struct Rgb8 {
    double r, g, b;
};

// The shared ramps as 8-bit colours.
const std::array<Rgb8, 128>& ramps() {
    static const std::array<Rgb8, 128> table = [] {
        std::array<Rgb8, 128> t{};
        const Palette p = shared_palette();
        for (int i = 0; i < 128; ++i)
            t[size_t(i)] = {double(p[size_t(i) * 3]), double(p[size_t(i) * 3 + 1]),
                            double(p[size_t(i) * 3 + 2])};
        return t;
    }();
    return table;
}

// The ramp and shade nearest to a flat colour (index 0, the see-through colour, excepted).
void ramp_of(Rgb8 c, int& ramp, int& shade) {
    double best = 1e18;
    for (int i = 1; i < 128; ++i) {
        const Rgb8 q = ramps()[size_t(i)];
        const double d = (q.r - c.r) * (q.r - c.r) * 0.3 + (q.g - c.g) * (q.g - c.g) * 0.59 +
                         (q.b - c.b) * (q.b - c.b) * 0.11;
        if (d < best) best = d, ramp = i / 8, shade = i % 8;
    }
}

// A colour part way along a ramp: shade 4.5 lies half way between its shades 4 and 5.
std::string ramp_colour(int ramp, double s) {
    s = std::clamp(s, ramp == 0 ? 1.0 : 0.0, 7.0);
    const int lo = std::min(6, int(s));
    const double t = s - lo;
    const Rgb8 a = ramps()[size_t(ramp * 8 + lo)], b = ramps()[size_t(ramp * 8 + lo + 1)];
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", int(std::lround(a.r + (b.r - a.r) * t)),
                  int(std::lround(a.g + (b.g - a.g) * t)), int(std::lround(a.b + (b.b - a.b) * t)));
    return out;
}

std::string num(double v) {
    char out[32];
    std::snprintf(out, sizeof out, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
    return out;
}

std::string matrix(const Mat& m) {
    return "matrix(" + num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " +
           num(m.e) + " " + num(m.f) + ")";
}

std::string without_editor_attributes(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t at = std::string_view::npos;
        for (std::string_view ns : {" inkscape:", " sodipodi:"})
            at = std::min(at, text.find(ns, pos));
        if (at == std::string_view::npos) break;
        const size_t eq = text.find("=\"", at);
        const size_t end = eq == std::string_view::npos ? eq : text.find('"', eq + 2);
        if (end == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        pos = end + 1;
    }
    out.append(text.substr(pos));
    return out;
}

std::string_view shared_parts() {
    static const std::string_view svg = embedded_file("figures/common.svg");
    return svg;
}

std::string_view source_of(Character who) {
    const Art& art = art_of(who);
    const std::string_view svg = embedded_file(art.file);
    if (svg.empty()) throw std::logic_error(std::string("no figure art ") + art.file);
    return svg;
}

std::string_view base_of(Character who) {
    const char* base = art_of(who).base;
    return base ? embedded_file(base) : std::string_view();
}

// Writes posed parts, their gradients first.
class Sketch {
public:
    // `px_per_unit`: the scale the parts are drawn at, for the line weights.
    Sketch(Character who, std::string_view prefix, double px_per_unit = REFERENCE_SCALE)
        : svg_(source_of(who)),
          base_(base_of(who)),
          prefix_(prefix),
          line_scale_(std::pow(REFERENCE_SCALE / px_per_unit, LINE_KEEP)) {}

    // Part `id` of the character (or, when it has none, of its base or of the shared parts)
    // under `m`, `darker` shades toward the shadow.
    void part(std::string_view id, const Mat& m, double darker = 0) {
        std::string_view inner = group(svg_, id);
        if (!inner.data()) inner = group(base_, id);
        if (!inner.data()) inner = group(shared_parts(), id);
        if (inner.empty()) return;
        body_ += "<g transform=\"" + matrix(m) + "\">" + lit(inner, m, darker) + "</g>\n";
    }
    void raw(std::string_view s) { body_ += s; }
    bool has(std::string_view id) const { return group(svg_, id).data(); }
    bool finds(std::string_view id) const {
        return has(id) || group(base_, id).data() || group(shared_parts(), id).data();
    }
    std::string text() const { return "<defs>\n" + defs_ + "</defs>\n" + body_; }

private:
    std::string next_id() { return prefix_ + std::to_string(count_++); }

    // The part's text with the flat fill of each "form" and "ball" replaced by its lighting,
    // and without the editor's own attributes (Inkscape's and Sodipodi's, whose namespaces the
    // picture that takes the part need not declare).
    std::string lit(std::string_view raw, const Mat& m, double darker) {
        const std::string clean = weighted(without_editor_attributes(raw));
        const std::string_view inner = clean;
        std::string out;
        size_t pos = 0;
        while (true) {
            const size_t tag = inner.find('<', pos);
            if (tag == std::string_view::npos) break;
            const size_t end = inner.find('>', tag);
            std::string_view t = inner.substr(tag, end - tag);
            out.append(inner.substr(pos, tag - pos));
            pos = end;
            const bool form = t.find("class=\"form") != std::string_view::npos;
            const bool ball = t.find("class=\"ball") != std::string_view::npos;
            size_t fill = t.find("fill=\"#");
            size_t skip = 6;
            if (fill == std::string_view::npos) fill = t.find("fill:#"), skip = 5;
            if ((!form && !ball) || fill == std::string_view::npos) {
                out.append(t);
                continue;
            }
            const size_t hex = fill + skip + 1;
            Rgb8 c{};
            double* ch[3] = {&c.r, &c.g, &c.b};
            for (int k = 0; k < 3; ++k)
                *ch[k] = hex_digit(t[hex + 2 * k]) * 16 + hex_digit(t[hex + 2 * k + 1]);
            const std::string id = form ? cylinder(c, m, darker) : sphere(c, m, darker);
            out.append(t.substr(0, hex - 1));
            out += "url(#" + id + ")";
            out.append(t.substr(hex + 6));
        }
        out.append(inner.substr(pos));
        return out;
    }

    // The text with its stroke widths scaled by line_scale_.
    std::string weighted(const std::string& text) const {
        std::string out;
        size_t pos = 0;
        while (true) {
            size_t at = text.find("stroke-width", pos);
            if (at == std::string::npos) break;
            at += 12;
            while (at < text.size() && (text[at] == '=' || text[at] == '"' || text[at] == ':'))
                ++at;
            size_t end = at;
            while (end < text.size() && (std::isdigit(uint8_t(text[end])) || text[end] == '.'))
                ++end;
            out.append(text, pos, at - pos);
            if (end > at) out += num(std::stod(text.substr(at, end - at)) * line_scale_);
            pos = end;
        }
        out.append(text, pos);
        return out;
    }

    static double light(double nx, double ny, double nz) {
        return nx * LIGHT_X + ny * LIGHT_Y + nz * LIGHT_Z;
    }

    // Across the part's local x axis: each side's normal turned by the pose, against the light.
    std::string cylinder(Rgb8 flat, const Mat& m, double darker) {
        int ramp = 0, s0 = 0;
        ramp_of(flat, ramp, s0);
        double ax = m.a, ay = m.b;
        const double len = std::hypot(ax, ay);
        ax /= len, ay /= len;
        const std::string id = next_id();
        defs_ += "<linearGradient id=\"" + id + "\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">";
        constexpr int STOPS = 9;
        for (int i = 0; i < STOPS; ++i) {
            const double u = -0.98 + 1.96 * i / (STOPS - 1);
            const double l = std::max(0.12, light(u * ax, u * ay, std::sqrt(1 - u * u)));
            const double s = s0 - darker + (l - FLAT_LIGHT) * SHADES_PER_LIGHT;
            defs_ += "<stop offset=\"" + num(0.01 + 0.98 * i / (STOPS - 1)) + "\" stop-color=\"" +
                     ramp_colour(ramp, s) + "\"/>";
        }
        defs_ += "</linearGradient>\n";
        return id;
    }

    // A sphere: brightest where it faces the light, darkest at the rim away from it; the light
    // brought back into the part's own frame, so the highlight keeps its side whatever the turn.
    std::string sphere(Rgb8 flat, const Mat& m, double darker) {
        int ramp = 0, s0 = 0;
        ramp_of(flat, ramp, s0);
        const double det = m.a * m.d - m.b * m.c;
        double lx = (m.d * LIGHT_X - m.c * LIGHT_Y) / det,
               ly = (-m.b * LIGHT_X + m.a * LIGHT_Y) / det;
        const double len = std::hypot(lx, ly);
        lx /= len, ly /= len;
        const std::string id = next_id();
        defs_ += "<radialGradient id=\"" + id + "\" cx=\"" + num(0.5 + 0.12 * lx) + "\" cy=\"" +
                 num(0.5 + 0.12 * ly) + "\" r=\"0.62\" fx=\"" + num(0.5 + 0.3 * lx) + "\" fy=\"" +
                 num(0.5 + 0.3 * ly) + "\">";
        constexpr double OFFSETS[] = {0, 0.2, 0.45, 0.7, 0.85, 1};
        constexpr double LIGHTS[] = {1.0, 0.9, 0.78, 0.64, 0.48, 0.34};
        for (size_t i = 0; i < 6; ++i) {
            const double s = s0 - darker + (LIGHTS[i] - FLAT_LIGHT) * SHADES_PER_LIGHT;
            defs_ += "<stop offset=\"" + num(OFFSETS[i]) + "\" stop-color=\"" +
                     ramp_colour(ramp, s) + "\"/>";
        }
        defs_ += "</radialGradient>\n";
        return id;
    }

    std::string_view svg_, base_;
    std::string prefix_;
    double line_scale_;
    std::string defs_, body_;
    int count_ = 0;
};

std::string_view eye_part(Eyes e) {
    switch (e) {
    case Eyes::Closed: return "eye-closed";
    case Eyes::Wide: return "eye-wide";
    case Eyes::Shades: return "";
    default: return "eye-open";
    }
}

std::string_view mouth_part(Mouth m) {
    switch (m) {
    case Mouth::Talk: return "mouth-talk";
    case Mouth::Oh: return "mouth-oh";
    case Mouth::Flat: return "mouth-flat";
    case Mouth::Grin: return "mouth-grin";
    case Mouth::Frown: return "mouth-frown";
    default: return "mouth-smile";
    }
}

std::string_view brow_part(const Pose& p) {
    if (p.eyes == Eyes::Wide || p.mouth == Mouth::Oh) return "brow-up";
    if (p.mouth == Mouth::Frown) return "brow-sad";
    return "brow";
}

// The head in the frame `m` (its origin the skull's centre, in file units), the face turned
// by `turn`.
void put_head(Sketch& s, const Build& b, const Pose& p, const Mat& m) {
    const double r = b.head_r;
    const double turn = std::clamp(p.turn, -1.0, 1.0);
    const double fx = turn * r * 0.36;
    s.part("hair-back", m);
    // The ear on the side the face turns toward goes behind the head; the other shows, moved a
    // little toward the back of the head.
    if (turn > -0.45)
        s.part("ear", m * translate(-r * 0.96 + turn * r * 0.3, b.ear_y) * scale(-1, 1));
    if (turn < 0.45) s.part("ear", m * translate(r * 0.96 + turn * r * 0.3, b.ear_y));
    s.part("head", m);
    if (std::fabs(turn) > 0.3) s.part(turn > 0 ? "jaw-right" : "jaw-left", m);
    s.part("face", m * translate(fx, 0));
    for (int side = -1; side <= 1; side += 2) {
        const bool far = (turn > 0.2 && side < 0) || (turn < -0.2 && side > 0);
        const double squeeze = far ? 0.75 : 1.0;
        const double ex = fx + side * b.eye_x * (far ? 0.72 : 1.0);
        const Mat eye = m * translate(ex, b.eye_y) * scale(squeeze * (side < 0 ? -1 : 1), 1);
        const std::string_view e = eye_part(p.eyes);
        if (!e.empty()) s.part(e, eye);
        if (p.eyes == Eyes::Open || p.eyes == Eyes::Wide || p.eyes == Eyes::Up) {
            const double py = p.eyes == Eyes::Up ? -4 : 1;
            // Upright however the head turns, so the glint keeps to the side of the light.
            const Mat at = m * translate(ex + p.look * 1.2 * squeeze, b.eye_y + py);
            const double k = std::hypot(at.a, at.b);
            s.part(p.eyes == Eyes::Wide ? "pupil-small" : "pupil",
                   translate(at.e, at.f) * scale(k * squeeze, k));
        }
        s.part(brow_part(p), m * translate(ex, b.brow_y) * scale(squeeze * (side < 0 ? -1 : 1), 1));
    }
    s.part("nose", m * translate(fx + turn * r * 0.22, b.nose_y) * scale(turn < -0.2 ? -1 : 1, 1));
    s.part("moustache", m * translate(fx + turn * r * 0.2, b.nose_y + 6));
    s.part(mouth_part(p.mouth),
           m * translate(fx + turn * r * 0.1, b.mouth_y) * scale(1 - std::fabs(turn) * 0.2, 1));
    s.part("mask", m * translate(fx, b.mouth_y));   // a surgeon's, over the mouth
    if (p.eyes == Eyes::Shades)
        s.part("shades", m * translate(fx, b.eye_y) * scale(1 - std::fabs(turn) * 0.15, 1));
    s.part("glasses", m * translate(fx, b.eye_y) * scale(1 - std::fabs(turn) * 0.15, 1));
    s.part("hair", m * translate(turn * r * 0.08, 0));
}

// The figure in file units (soles at 0) under `place`, which maps file units to the picture's.
std::string posed(Character who, const Pose& p, const Mat& place, std::string_view prefix,
                  double px_per_unit, double reach) {
    const Build& b = art_of(who).build;
    Sketch s(who, prefix, px_per_unit);
    const int f = p.facing;
    const bool turned = f != 0;
    const double bob = p.bob / px_per_unit;

    // Legs: joint positions with the soles on the ground, then the pieces.
    struct Leg {
        Mat thigh, shin, shoe;
        bool far;
    };
    auto leg = [&](int side, double hip_a, double knee_a, double ankle_a) {
        Leg l;
        double t, sh, foot;
        Vec hip;
        Mat turn_foot;
        if (turned) {
            l.far = side < 0;
            hip = {f * b.hip_x * 0.45 * (l.far ? 1 : -1), b.hip_y};
            hip_a *= b.stride;   // short legs under big boots step further
            t = -f * hip_a;
            sh = -f * (hip_a - knee_a);
            foot = -f * ankle_a;
            turn_foot = scale(f, 1);
        } else {
            l.far = false;
            hip = {side * b.hip_x, b.hip_y};
            t = -side * (3 + hip_a + 9 * std::fabs(p.stride)) - p.stride * 4;
            sh = t * 0.4 + side * knee_a * 0.3;
            foot = 0;
            turn_foot = scale(side * 0.78, 1);
        }
        l.thigh = translate(hip.x, hip.y) * rotate(t);
        l.shin = l.thigh * translate(0, b.thigh) * rotate(sh - t);
        const Vec ankle = apply(l.shin, {0, b.shin});
        l.shoe = translate(ankle.x, ankle.y) * rotate(foot) * turn_foot;
        return l;
    };
    Leg legs[2] = {leg(-1, p.left_hip, p.left_knee, p.left_ankle),
                   leg(1, p.right_hip, p.right_knee, p.right_ankle)};
    double lowest = -1e9;
    for (const Leg& l : legs)
        for (double x : {-b.heel, b.toe}) lowest = std::max(lowest, apply(l.shoe, {x, b.ankle}).y);
    // The lower sole on the ground line, or above it in a jump.
    const Mat lift = translate(0, -lowest - p.jump / px_per_unit);
    const Mat body = place * lift * translate(0, bob);
    auto put_leg = [&](const Leg& l) {
        const double d = l.far ? FAR_SHADES : 0;
        s.part("thigh", place * lift * l.thigh, d);
        s.part("shin", place * lift * l.shin, d);
        s.part("shoe", place * lift * l.shoe, d);
    };

    // Arms.
    struct Arm {
        Mat upper, fore, hand;
        bool far;
    };
    auto arm = [&](int side, double a, double e, double wrist) {
        Arm r;
        Vec sh;
        double dir;
        if (turned) {
            r.far = side < 0;
            sh = {f * b.shoulder_x * (r.far ? 0.42 : -0.5), b.shoulder_y + (r.far ? 1 : 0)};
            dir = f;
        } else {
            r.far = false;
            sh = {side * b.shoulder_x, b.shoulder_y};
            dir = side;
        }
        r.upper = translate(sh.x, sh.y) * rotate(-dir * a);
        r.fore = r.upper * translate(0, b.upper_arm) * rotate(-dir * e);
        // The thumb toward the body, or forward in a turned view.
        const double thumb = turned ? f : -side;
        r.hand = r.fore * translate(0, b.forearm) * rotate(-dir * wrist) * scale(thumb, 1);
        return r;
    };
    // Within `reach` of the middle, an arm that would stretch beyond it swings in toward the
    // body, a little at a time, until the elbow and the hand keep inside.
    auto fitted_arm = [&](int side, double a, double e, double wrist) {
        for (double k = 1;; k -= 0.05) {
            // A raised limb turns further up, a lowered one further down: a raised hand stays
            // up.
            auto in = [k](double angle) {
                return angle > 90 ? angle + (180 - angle) * (1 - k) : angle * k;
            };
            const double a2 = in(a);
            const Arm r = arm(side, a2, in(a + e) - a2, wrist);
            if (reach <= 0 || k < 0.3) return r;
            const Mat at_elbow = body * r.fore, at_hand = body * r.hand;
            const double x0 = apply(place, {0, 0}).x;
            const double margin = 20 * px_per_unit;
            const double out = std::max({std::fabs(apply(at_elbow, {0, 0}).x - x0) + margin,
                                         std::fabs(apply(at_hand, {0, 14}).x - x0) + margin});
            if (out <= reach) return r;
        }
    };
    const Arm arms[2] = {fitted_arm(-1, p.left_arm, p.left_elbow, p.left_wrist),
                         fitted_arm(1, p.right_arm, p.right_elbow, p.right_wrist)};
    auto put_arm = [&](const Arm& a, bool right) {
        const double d = a.far ? FAR_SHADES : 0;
        // The hand under the cuff, the forearm over the elbow.
        s.part("upper-arm", body * a.upper, d);
        s.part("hand", body * a.hand, d);
        s.part("forearm", body * a.fore, d);
        if (right) s.part("forearm-right", body * a.fore, d);   // a watch, say
    };

    if (p.shadow) {   // soft at its heart, its rim cut hard like every sprite's edge
        const Vec c = apply(place, {0, -2});
        const double rx = (b.shoulder_x * 1.5 + (turned ? 10 : 0)) * px_per_unit;
        const double ry = std::max(4.5, 7 * px_per_unit);
        const std::string id = std::string(prefix) + "shadow";
        s.raw("<defs><radialGradient id=\"" + id + "\"><stop offset=\"0\" stop-color=\"" +
              ramp_colour(NAVY, 0.6) + "\"/><stop offset=\"1\" stop-color=\"" +
              ramp_colour(NAVY, 2) + "\"/></radialGradient></defs><ellipse cx=\"" + num(c.x) +
              "\" cy=\"" + num(c.y) + "\" rx=\"" + num(rx) + "\" ry=\"" + num(ry) +
              "\" fill=\"url(#" + id + ")\"/>\n");
    }
    // Turned, the torso is its own side view (drawn facing right) or else the front narrowed.
    const bool side_art = turned && s.has("torso-side");
    const Mat torso = body * translate(0, b.neck_y) *
                      scale(side_art ? f
                            : turned ? f * b.side_width
                                     : 1,
                            1);
    const double head_shift = turned ? f * b.head_r * 0.12 : 0;
    const Mat head = body * translate(p.tilt / px_per_unit + head_shift, b.skull_top + b.head_r);
    Pose hp = p;
    if (turned && p.turn == 0) hp.turn = 0.6 * f;

    if (turned) {
        put_arm(arms[0], false);
        put_leg(legs[0]);
        put_leg(legs[1]);
    } else {
        put_leg(legs[0]);
        put_leg(legs[1]);
    }
    if (!p.headless) s.part("neck", body * translate(head_shift * 0.5, b.neck_y));
    s.part(side_art ? "torso-side" : "torso", torso);
    if (p.headless) s.part("stump", body * translate(0, b.neck_y));
    if (turned) {
        put_arm(arms[1], true);
    } else if (!p.hands_over_head) {
        put_arm(arms[0], false);
        put_arm(arms[1], true);
    }
    if (!p.headless) put_head(s, b, hp, head);
    if (!turned && p.hands_over_head) {
        put_arm(arms[0], false);
        put_arm(arms[1], true);
    }
    return s.text();
}

}   // namespace

Pose arms_pose(double left_arm, double left_elbow, double right_arm, double right_elbow,
               Mouth mouth, Eyes eyes, double stride, int look) {
    Pose p;
    p.left_arm = left_arm;
    p.left_elbow = left_elbow;
    p.right_arm = right_arm;
    p.right_elbow = right_elbow;
    p.mouth = mouth;
    p.eyes = eyes;
    p.stride = stride;
    p.look = look;
    return p;
}

Pose walk_pose(int facing, int phase) {
    Pose p;
    p.facing = facing;
    p.turn = 0.6 * facing;
    // Contact: the leading leg reaches forward onto its heel, the trailing leg pushes off its toe,
    // each arm swings with the opposite leg. The far limbs lead in phase 0, the near ones in 1.
    const double lead_hip = 28, lead_knee = 4, lead_ankle = 16;
    const double trail_hip = -20, trail_knee = 26, trail_ankle = -22;
    const double fwd_arm = 30, fwd_elbow = 28, back_arm = -28, back_elbow = 10;
    const bool far_leads = phase == 0;
    p.left_hip = far_leads ? lead_hip : trail_hip;
    p.left_knee = far_leads ? lead_knee : trail_knee;
    p.left_ankle = far_leads ? lead_ankle : trail_ankle;
    p.right_hip = far_leads ? trail_hip : lead_hip;
    p.right_knee = far_leads ? trail_knee : lead_knee;
    p.right_ankle = far_leads ? trail_ankle : lead_ankle;
    p.left_arm = far_leads ? back_arm : fwd_arm;
    p.left_elbow = far_leads ? back_elbow : fwd_elbow;
    p.right_arm = far_leads ? fwd_arm : back_arm;
    p.right_elbow = far_leads ? fwd_elbow : back_elbow;
    p.bob = phase == 1 ? 3 : 0;
    return p;
}

std::string figure_svg(Character who, const Pose& pose, const Placement& at,
                       std::string_view id_prefix) {
    const Build& b = art_of(who).build;
    const double k = at.height / -b.skull_top;
    const Mat place = translate(at.x, at.ground) * scale(k, k);
    return "<g>\n" + posed(who, pose, place, id_prefix, k, at.reach) + "</g>\n";
}

std::string figure_svg_in_box(Character who, const Pose& pose, double x, double y, double w,
                              double h, std::string_view id_prefix) {
    // The hair and hats reach above the skull, the arms beside the body: leave them room.
    const double height = std::min(h * 0.86, w * 1.4);
    return figure_svg(who, pose, {x + w / 2, y + h, height}, id_prefix);
}

std::string head_svg(Character who, const Pose& pose, double cx, double cy, double r,
                     int quarter_turns, std::string_view id_prefix) {
    const Build& b = art_of(who).build;
    const double k = r / b.head_r;
    Sketch s(who, id_prefix, k);
    put_head(s, b, pose, translate(cx, cy) * rotate(90.0 * quarter_turns) * scale(k, k));
    return "<g>\n" + s.text() + "</g>\n";
}

std::string svg_part(std::string_view file, std::string_view id) {
    const std::string_view inner = group(embedded_file(file), id);
    if (!inner.data())
        throw std::logic_error("no part " + std::string(id) + " in " + std::string(file));
    return without_editor_attributes(inner);
}

std::vector<std::string> missing_parts(Character who) {
    static constexpr const char* NEEDED[] = {
        "thigh",       "shin",        "shoe",        "neck",     "torso",      "upper-arm",
        "forearm",     "hand",        "ear",         "head",     "eye-open",   "eye-wide",
        "eye-closed",  "pupil",       "pupil-small", "brow",     "brow-up",    "brow-sad",
        "nose",        "mouth-smile", "mouth-talk",  "mouth-oh", "mouth-flat", "mouth-grin",
        "mouth-frown", "shades"};
    const Sketch s(who, "");
    std::vector<std::string> missing;
    for (const char* id : NEEDED)
        if (!s.finds(id)) missing.push_back(id);
    return missing;
}

std::string svg_document(int w, int h, std::string_view body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" viewBox=\"0 0 " +
           std::to_string(w) + " " + std::to_string(h) + "\">\n" + std::string(body) + "</svg>\n";
}

void paint_svg_sprite(Canvas& c, std::string_view body) {
    const bool whole = body.substr(0, 5) == "<?xml" || body.substr(0, 4) == "<svg";
    const std::vector<uint8_t> px =
        map_sprite(render_svg(whole ? std::string(body) : svg_document(c.width(), c.height(), body),
                              c.width(), c.height()));
    for (size_t i = 0; i < px.size(); ++i)
        if (px[i] != CLEAR) c.pixels()[i] = px[i];
}
