// The cel painter: figures drawn with the primitives of draw.h (bands, ink contours), for the
// pictures not yet drawn with the vector rig of figure.cpp.
#include <algorithm>
#include <cmath>

#include "figure.h"

using namespace vzassets;

namespace {

// Paints a character as stacked shapes on a pixel canvas, back to front, since a later shape
// simply covers an earlier one. paint_figure derives its measurements from the height and the
// proportions in a Look, turns the Pose's joint angles into points, and paints far limbs, torso,
// near limbs, neck and head in an order that depends on the view. paint_head is shared by whole
// figures and by paint_head_only. The contour passes over the canvas come after the body shapes,
// and the ground shadow after those. The look_ functions supply colours and proportions for the
// cast.
constexpr double DEG = 3.14159265358979323846 / 180.0;

// A limb in three hard bands: the ramp's shadow along the whole, the body colour toward the
// light (upper left), a thin highlight; far limbs two shades darker, so that the near and the
// far leg of a walk tell apart.
void limb(Canvas& c, const std::vector<Pt>& pts, int ramp, int thick, bool far = false) {
    const int d = far ? 2 : 0;
    c.curve(pts, kInk, thick + 3);
    // A far limb's shadow band drops one shade, from 3 to 2, while the two lighter bands drop two.
    // All three bands therefore stay distinct: 2, 3 and 4 instead of 3, 5 and 6.
    c.curve(pts, shade(ramp, far ? 2 : 3), thick);
    std::vector<Pt> body, hi;
    // The lighter curves are narrower and shifted up and left, so the base shade stays visible at
    // the lower right. With thick 10 the body band is 6 wide, moved 2 left and 1 up, and the
    // highlight is 2 wide, moved 3 left and 1 up.
    const int off = std::max(1, thick / 5);
    for (Pt p : pts) body.push_back({p.x - off, p.y - off / 2});
    for (Pt p : pts) hi.push_back({p.x - thick / 3, p.y - 1});
    c.curve(body, shade(ramp, 5 - d), std::max(2, thick * 3 / 5));
    c.curve(hi, shade(ramp, 6 - d), std::max(1, thick / 5));
}

struct Arm {
    Pt shoulder, elbow, hand;
};
// `side` is the direction a positive angle swings toward on the screen.
Arm arm_points(Pt shoulder, double angle, double elbow, double len, int side) {
    // The canvas y axis points down, so the cosine gives the drop: angle 0 hangs straight down and
    // 180 points straight up. `len` is the length of each of the two segments. From shoulder
    // (50,40) with angle 90, elbow 90, len 20 and side 1, the elbow lands at (70,40) and the hand
    // at (70,20).
    double a = angle * DEG;
    Pt e{shoulder.x + int(side * std::sin(a) * len), shoulder.y + int(std::cos(a) * len)};
    // The elbow is relative to the upper arm, so the two angles add up before the forearm is
    // placed; elbow 0 gives a straight arm.
    double b = (angle + elbow) * DEG;
    Pt h{e.x + int(side * std::sin(b) * len), e.y + int(std::cos(b) * len)};
    return {shoulder, e, h};
}

// Paints in the order back hair, ears, skull, hair or hat, eyes, eyewear, nose and mouth. It
// leaves the contour passes to its callers, so that they run once over the finished picture.
void paint_head(Canvas& c, int cx, int cy, int r, const Look& L, const Pose& P) {
    const int ry = int(r * 1.04);
    // A turned head moves its face toward the side it looks at and hides the far ear.
    const double turn = std::clamp(P.turn, -1.0, 1.0);
    // The sideways shift shared by eyes, eyewear, brows, freckles and mouth. With r 40 and turn
    // 0.6 it is 9 pixels (9.12 rounded).
    const int fx = int(std::lround(turn * r * 0.38));
    // Hair behind the head.
    if (L.hair == Hair::Dreads) {
        // The locks at -1, 0 and 1 are left out. They would hang below the chin, and paint_figure
        // paints the neck before the head, so they would cover it.
        for (int i : {-4, -3, -2, 2, 3, 4}) {
            int x = cx + i * r / 4;
            limb(c, {{x, cy - r / 2}, {x + i * 3, cy + r / 3}, {x + i * 6, cy + int(r * 1.2)}},
                 L.hair_ramp, std::max(4, r / 6));
        }
    }
    // Ears.
    // (the ear on the side the face turns toward goes behind it; the other one stays in view,
    // moved a little toward the back of the head)
    if (turn > -0.45) c.ball(cx - r + int(turn * r * 0.3), cy + r / 8, r / 5, r / 4, L.skin, 2, 2);
    // The ears come before the skull, which then covers their inner halves. The 0.6 turn that
    // paint_figure gives a side view is past the 0.45 limit, so one ear is dropped there.
    if (turn < 0.45) c.ball(cx + r + int(turn * r * 0.3), cy + r / 8, r / 5, r / 4, L.skin, 2, 2);
    c.ball(cx, cy, r, ry, L.skin, 2, 2);
    if (std::fabs(turn) > 0.3) {   // the cheek and jaw on the side the face turns to
        const int side = turn > 0 ? 1 : -1;
        // With r 40 the cheek is centred 18 pixels to the side with radius 24, so it reaches 42
        // and bulges just past the skull. The slightly smaller skull painted next hides the rest
        // of the cheek, leaving only that bulge.
        c.ball(cx + side * r * 45 / 100, cy + r * 3 / 10, r * 6 / 10, r * 6 / 10, L.skin, 0, 2);
        c.ball(cx, cy, r - 2, ry - 2, L.skin, 0, 2);
    }
    const int t = std::max(1, r / 14);   // line weight
    // Hair and hats on top.
    switch (L.hair) {
    case Hair::Spiky: {
        for (int i = -3; i <= 3; ++i) {
            int bx = cx + i * r / 4;
            // Spikes lean outward and get shorter away from the middle. With r 40 the middle tip
            // is 60 pixels above the head's centre, and the outermost tips are 48 above it and 47
            // to the side.
            int tip_x = bx + i * r / 7, tip_y = cy - r - r / 2 + std::abs(i) * r / 10;
            c.shaded_polygon({{bx - r / 5, cy - r / 2}, {tip_x, tip_y}, {bx + r / 5, cy - r / 2}},
                             L.hair_ramp, 6, 3);
        }
        // The hair mass goes over the feet of the spikes, joining them into one shape, and its
        // zigzag lower edge forms the fringe.
        c.shaded_polygon({{cx - r + 2, cy - r / 4},
                          {cx - r / 2, cy - r + 2},
                          {cx + r / 2, cy - r + 2},
                          {cx + r - 2, cy - r / 4},
                          {cx + r / 3, cy - r / 2},
                          {cx, cy - r / 3},
                          {cx - r / 3, cy - r / 2}},
                         L.hair_ramp, 6, 3);
        break;
    }
    case Hair::Cap: {
        // The dome is painted on an empty scratch canvas of the same size, so coordinates match,
        // and only its non-zero pixels above the cut line are copied. Painting it straight onto
        // `c` would cover the face with its lower half.
        Canvas tmp(c.width(), c.height(), 0);
        tmp.ball(cx, cy - r / 5, r + 2, int(r * 0.85), L.hat_ramp, 2, 2);
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x)
                if (tmp.get(x, y) && y < cy - r / 4) c.set(x, y, tmp.get(x, y));
        c.rect(cx - r - 2, cy - r / 4 - 3, 2 * r + 4, 5, kInk);
        c.shaded_polygon({{cx - r / 3, cy - r / 4 - 4},
                          {cx + r + r / 2 + r / 3, cy - r / 5},
                          {cx + r + r / 2, cy - r / 4 + 6},
                          {cx - r / 3, cy - r / 4 + 3}},
                         L.hat_ramp, 5, 3);
        c.ball(cx, cy - r - 1, r / 8, r / 10, L.hat_ramp, 1, 3);
        break;
    }
    case Hair::Beanie: {
        Canvas tmp(c.width(), c.height(), 0);
        tmp.ball(cx, cy - r / 6, r + 3, r, L.hat_ramp, 2, 2);
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x)
                if (tmp.get(x, y) && y < cy - r / 3) c.set(x, y, tmp.get(x, y));
        // The ink bar hides the dome's cut edge, and the lighter bar inside it leaves a 2 pixel
        // ink frame all round.
        c.rect(cx - r - 3, cy - r / 3 - 6, 2 * r + 6, 9, kInk);
        c.rect(cx - r - 1, cy - r / 3 - 4, 2 * r + 2, 5, shade(L.hat_ramp, 6));
        c.ball(cx, cy - r - r / 5, r / 4, r / 4, kYellow, 2, 3);
        break;
    }
    case Hair::Dreads:
        c.shaded_polygon({{cx - r - 2, cy - r / 6},
                          {cx - r / 2, cy - r - 2},
                          {cx + r / 2, cy - r - 2},
                          {cx + r + 2, cy - r / 6},
                          {cx + r / 2, cy - r / 2},
                          {cx - r / 2, cy - r / 2}},
                         L.hair_ramp, 5, 2);
        c.rect(cx - r + 2, cy - r / 2 - 2, 2 * r - 4, std::max(4, r / 7), shade(kRed, 5));
        break;
    case Hair::Bald: c.ellipse(cx - r / 3, cy - r / 2, r / 5, r / 9, shade(L.skin, 7)); break;
    case Hair::Bowler: {
        Canvas tmp(c.width(), c.height(), 0);
        tmp.ball(cx, cy - int(r * 0.78), int(r * 0.72), int(r * 0.62), kGrey, 2, 2);
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) {
                uint8_t v = tmp.get(x, y);
                // Shades brighter than 4 are capped to keep the hat dark: a 6 becomes 4, a 2 stays
                // 2. Ink is passed through unchanged, because its remainder would otherwise be
                // read as a grey shade.
                if (v && y < cy - r / 2)
                    c.set(x, y, v == kInk ? kInk : shade(kGrey, std::min(4, v % 8)));
            }
        c.rect(cx - int(r * 0.7), cy - r / 2 - r / 6, int(r * 1.4), std::max(3, r / 8),
               shade(kRed, 3));
        // The brim comes last so that it covers the cut edge of the dome and the lower part of the
        // band.
        c.blob(cx, cy - r / 2, int(r * 1.2), std::max(4, r / 8), shade(kGrey, 2), kInk, 2);
        break;
    }
    case Hair::Tuft:
        c.shaded_polygon({{cx - r / 3, cy - r + 4},
                          {cx - r / 6, cy - r - r / 2},
                          {cx, cy - r + 2},
                          {cx + r / 5, cy - r - r / 3},
                          {cx + r / 3, cy - r + 4}},
                         L.hair_ramp, 6, 3);
        break;
    }
    // Eyes.
    const int ex = r * 2 / 5, ey = cy - r / 8;
    const int erx_full = std::max(3, r / 5), ery = std::max(4, r / 4);
    const int erx = erx_full;
    for (int side = -1; side <= 1; side += 2) {
        const bool far_eye = (turn > 0.2 && side < 0) || (turn < -0.2 && side > 0);
        // paint_figure has already moved the whole head by `tilt`. The half added here, and the
        // full amount added to the nose and mouth, slide the features further across the face.
        int x = cx + side * ex * (far_eye ? 7 : 10) / 10 + P.tilt / 2 + fx;
        const int erx = far_eye ? std::max(2, erx_full * 3 / 4) : erx_full;
        switch (P.eyes) {
        case Eyes::Closed:
            c.line(x - erx, ey + 1, x, ey + 3, kInk, t + 1);
            c.line(x, ey + 3, x + erx, ey + 1, kInk, t + 1);
            break;
        // Nothing is painted per eye; both lenses and their bridge follow after the loop.
        case Eyes::Shades: break;
        default: {
            int wx = P.eyes == Eyes::Wide ? erx + 2 : erx,
                wy = P.eyes == Eyes::Wide ? ery + 3 : ery;
            c.blob(x, ey, wx, wy, kWhite, kInk, std::max(1, t));
            // Pupils normally sit a fifth of the eye's half height below its centre; looking up
            // raises them by half of it.
            int px = x + P.look, py = ey + (P.eyes == Eyes::Up ? -wy / 2 : wy / 5);
            // Wide eyes get a larger white but a smaller pupil, which makes the stare. With r 40
            // the white grows from 8 by 10 to 10 by 13 while the pupil shrinks from 4 to 3.
            int pr = P.eyes == Eyes::Wide ? std::max(2, wx / 3) : std::max(2, wx / 2);
            c.ellipse(px, py, pr, pr + 1, kInk);
            c.set(px - 1, py - 1, kWhite);
            break;
        }
        }
    }
    if (P.eyes == Eyes::Shades) {
        c.blob(cx - ex + fx, ey, erx + 4, ery, shade(kNavy, 1), kInk, 2);
        c.blob(cx + ex + fx, ey, erx + 4, ery, shade(kNavy, 1), kInk, 2);
        c.line(cx - ex + erx + fx, ey - 2, cx + ex - erx + fx, ey - 2, kInk, 3);
        c.line(cx - ex - 2 + fx, ey - ery / 2, cx - ex + 1 + fx, ey - ery / 2 + 3, shade(kSky, 6),
               2);
        c.line(cx + ex - 2 + fx, ey - ery / 2, cx + ex + 1 + fx, ey - ery / 2 + 3, shade(kSky, 6),
               2);
    }
    if (L.glasses) {
        c.ring(cx - ex + fx, ey, erx + 4, ery + 3, kInk, 2);
        c.ring(cx + ex + fx, ey, erx + 4, ery + 3, kInk, 2);
        c.line(cx - ex + erx + 3 + fx, ey, cx + ex - erx - 3 + fx, ey, kInk, 2);
    }
    // Brows for surprise.
    if (P.eyes == Eyes::Wide) {
        // The inner ends sit 2 pixels higher than the outer ones. A wide eye reaches `ery + 3`
        // above its centre, so starting at `ery + 6` keeps the brow lines off the white.
        c.line(cx - ex - erx + fx, ey - ery - 6, cx - ex + erx + fx, ey - ery - 8,
               shade(L.hair_ramp, 1), t + 1);
        c.line(cx + ex - erx + fx, ey - ery - 8, cx + ex + erx + fx, ey - ery - 6,
               shade(L.hair_ramp, 1), t + 1);
    }
    // Nose.
    const int nr = L.nose_big ? r / 4 : r / 8;
    // The nose moves further than the rest of the face (0.55 of r against 0.38), as it stands out
    // from the head. With r 40 and turn 0.6 that is 13 pixels against 9.
    const int nose_x = cx + P.tilt + int(std::lround(turn * r * 0.55));
    c.ball(nose_x, cy + r / 6, nr + 1 + int(std::fabs(turn) * nr * 0.5), nr, L.skin, 1, 1);
    if (L.freckles)
        for (int i = 0; i < 3; ++i) {
            c.set(cx - ex - 2 + i * 3 + fx, cy + r / 4 + (i % 2), shade(L.skin, 2));
            c.set(cx + ex - 4 + i * 3 + fx, cy + r / 4 + (i % 2), shade(L.skin, 2));
        }
    if (L.moustache) {
        c.ellipse(cx - r / 5 + fx, cy + r / 3, r / 4, r / 9, shade(L.hair_ramp, 1));
        c.ellipse(cx + r / 5 + fx, cy + r / 3, r / 4, r / 9, shade(L.hair_ramp, 1));
    }
    // Mouth.
    const int my = cy + r / 2, mw = r / 2;
    Pose Pm = P;
    // Folding the face shift into the copy's tilt lets each mouth shape below use one horizontal
    // offset. The caller's pose stays unchanged.
    Pm.tilt += fx;
    switch (Pm.mouth) {
    case Mouth::Smile:
        for (int x = -mw; x <= mw; ++x) {
            // The lower half of an ellipse, stamped dot by dot: the corners stay at `my` and the
            // middle sinks by r / 7. With r 40 that is 20 pixels to each side and 5 down.
            int y = my + int(std::sqrt(std::max(0.0, 1.0 - double(x * x) / (mw * mw))) * r / 7);
            c.ellipse(cx + x + Pm.tilt, y, t, t, kInk);
        }
        break;
    case Mouth::Grin:
        c.polygon(
            {{cx - mw + Pm.tilt, my - 2}, {cx + mw + Pm.tilt, my - 2}, {cx + Pm.tilt, my + r / 3}},
            kInk);
        // The red triangle is inset in the ink one to leave a rim, and the white strip of teeth
        // goes on top of both.
        c.polygon({{cx - mw + 4 + Pm.tilt, my},
                   {cx + mw - 4 + Pm.tilt, my},
                   {cx + Pm.tilt, my + r / 3 - 4}},
                  shade(kRed, 3));
        c.rect(cx - mw + 5 + Pm.tilt, my, 2 * mw - 10, 3, kWhite);
        break;
    case Mouth::Talk:
        c.blob(cx + Pm.tilt, my + 2, mw * 3 / 4, r / 5, shade(kRed, 2), kInk, 2);
        c.ellipse(cx + Pm.tilt, my + r / 8, mw / 3, r / 12, shade(kPink, 4));
        break;
    case Mouth::Oh: c.blob(cx + Pm.tilt, my + 3, r / 6, r / 5, shade(kRed, 1), kInk, 2); break;
    case Mouth::Flat:
        c.line(cx - mw / 2 + Pm.tilt, my + 2, cx + mw / 2 + Pm.tilt, my + 2, kInk, t + 1);
        break;
    case Mouth::Frown:
        for (int x = -mw; x <= mw; ++x) {
            // The smile's arc turned over: the corners lie at `my + 6` and the middle rises by r /
            // 8, so with r 40 the middle is at `my + 1`.
            int y = my + 6 - int(std::sqrt(std::max(0.0, 1.0 - double(x * x) / (mw * mw))) * r / 8);
            c.ellipse(cx + x + Pm.tilt, y, t, t, kInk);
        }
        break;
    }
}

}   // namespace

void paint_head_only(Canvas& c, int cx, int cy, int r, const Look& look, const Pose& pose) {
    paint_head(c, cx, cy, r, look, pose);
    c.outline();
    c.soften_contours();
}

void paint_figure_from_top(Canvas& c, int cx, int height, int head_top, const Look& look,
                           Pose pose) {
    // Head top = foot - height + 0.06 height; foot = canvas bottom - 4 + bob.
    pose.shadow = false;
    // paint_figure measures upward from the soles, so this solves its formula for the `bob` that
    // puts the skull's top at `head_top`, replacing any bob in the pose. For canvas height 100,
    // height 200 and head_top 10 it gives 102: the soles land at 198, below the canvas, and only
    // the upper part of the figure shows.
    pose.bob = head_top + height - int(height * 0.06) - (c.height() - 4);
    paint_figure(c, cx, height, look, pose);
}

// Sizes follow from `height`, and the painting order does the hiding. In a side view the left arm
// and leg go behind the torso and the right ones in front; in a front view both legs go behind it
// and both arms in front. The head follows the arms, so it covers a hand raised to the face.
void paint_figure(Canvas& c, int cx, int height, const Look& L, const Pose& P) {
    const int H = height;
    // `bob` moves this line, and head, neck and hips are all measured from it.
    // paint_figure_from_top depends on that to place a figure by its head.
    const int ground_y = c.height() - 4 + P.bob;   // where the soles are in a straight stance
    const int top = ground_y - H;
    const int r = int(H * L.head);
    const int head_cy = top + r + int(H * 0.06);
    if (P.body_only_head) {
        paint_head(c, cx + P.tilt, head_cy, r, L, P);
        c.outline();
        c.soften_contours();
        return;
    }
    const int f = P.facing;
    const bool side_view = f != 0;
    // Less than the skull's half height of 1.04 r, so neck and head overlap and no gap can open
    // between them.
    const int neck_y = head_cy + int(r * 0.92);
    const int hip_y = ground_y - int(H * L.leg_len);
    const int sw0 = int(H * L.width / 2);
    const int sw = side_view ? sw0 * 7 / 10 : sw0;   // half shoulder width, narrower turned
    // The hips are 0.85 of the shoulder width for a belly of 0 and 1.2 of it for a belly of 1.
    const int hw = int(sw * (0.85 + 0.35 * L.belly));
    const int limb_t = std::max(5, H / 18);
    // The length of one arm segment, so a straight arm is about 1.1 times the distance from neck
    // to hip.
    const int arm_len = int((hip_y - neck_y) * 0.55);
    const int leg_len = ground_y - hip_y - limb_t / 2;
    // The shin takes the odd pixel, so the two always add up to `leg_len`: 25 splits into 12 and
    // 13.
    const int thigh = leg_len / 2, shin = leg_len - thigh;
    // The lowest row reached by a shoe. paint_leg raises it as it paints, and the ground shadow
    // reads it at the end, so both legs must be painted first.
    int lowest = 0;

    // Legs: hip, knee, ankle, then the shoe.
    struct Leg {
        Pt hip, knee, ankle;
        double foot_angle;
        int side;
        bool far;
    };
    // Computes the joints without painting, because both ankles must be known before the legs can
    // be fitted to the ground.
    auto leg = [&](int side, double hip_a, double knee_a, double ankle_a) {
        Leg l;
        l.side = side;
        l.far = side_view && side < 0;
        if (side_view) {
            l.hip = {cx - f * hw / 5 + side * hw / 6, hip_y};
            // The knee is subtracted so that it bends the shin backward: hip 30 with knee 50 puts
            // the shin at -20. `f` mirrors the result for the direction faced.
            const double a = hip_a * DEG, b = (hip_a - knee_a) * DEG;
            l.knee = {l.hip.x + int(f * std::sin(a) * thigh), l.hip.y + int(std::cos(a) * thigh)};
            l.ankle = {l.knee.x + int(f * std::sin(b) * shin), l.knee.y + int(std::cos(b) * shin)};
            l.foot_angle = ankle_a;
        } else {
            // Seen from the front a leg can't show its swing in depth, so stride and hip angle
            // become a sideways shift, a hip of 90 counting as much as a stride of 1. With H 100
            // and stride 1 each foot moves 16 pixels outward, and both ankles stay at the same
            // height.
            const double swing = (P.stride * side) + hip_a / 90.0;
            l.hip = {cx + side * hw / 2, hip_y};
            const int fx = l.hip.x + int(swing * H * 0.16);
            l.knee = {
                (l.hip.x + fx) / 2 + int(std::fabs(swing) * H * 0.04) + side * int(knee_a / 20),
                hip_y + thigh - int(std::fabs(swing) * 3)};
            l.ankle = {fx, ground_y - limb_t};
            l.foot_angle = 0;
        }
        return l;
    };
    Leg legs[2] = {leg(-1, P.left_hip, P.left_knee, P.left_ankle),
                   leg(1, P.right_hip, P.right_knee, P.right_ankle)};
    // The legs are fitted so that the lower foot stands on the ground line.
    int max_ankle = std::max(legs[0].ankle.y, legs[1].ankle.y);
    // With ground_y 200, limb_t 10 and ankles at 185 and 178, the lift is 5: the lower foot goes
    // to 190 and the other to 183, still raised. The value can be negative, as for straight legs.
    // Front view ankles are already placed on the ground.
    const int lift = side_view ? (ground_y - limb_t) - max_ankle : 0;
    auto paint_leg = [&](const Leg& l) {
        // Only knee and ankle are shifted. The hip stays put, so the leg remains attached to the
        // torso and the thigh takes up the difference.
        Pt hip = l.hip, knee = {l.knee.x, l.knee.y + lift}, ankle = {l.ankle.x, l.ankle.y + lift};
        limb(c, {{hip.x, hip.y}, knee, ankle}, L.trousers, limb_t + 3, l.far);
        const int d = l.far ? 2 : 0;
        if (side_view) {
            // The shoe points forward; a raised toe or heel tips it about the ankle.
            const double a = l.foot_angle * DEG;
            const int len = limb_t * 2 + 2;
            // The toe rises as the heel drops, since both turn about the ankle. With limb_t 10 and
            // an ankle angle of 20, the toe is 20 pixels ahead and 7 above its level position, and
            // the heel 2 below its own.
            Pt toe{ankle.x + int(f * std::cos(a) * len),
                   ankle.y + limb_t / 2 - int(std::sin(a) * len)};
            Pt heel{ankle.x - int(f * std::cos(a) * limb_t * 0.6),
                    ankle.y + limb_t / 2 + int(std::sin(a) * limb_t * 0.6)};
            c.curve({heel, {(heel.x + toe.x) / 2, (heel.y + toe.y) / 2}, toe}, kInk, limb_t + 6);
            c.curve({heel, {(heel.x + toe.x) / 2, (heel.y + toe.y) / 2}, toe},
                    shade(L.shoes, l.far ? 2 : 3), limb_t + 2);
            c.curve({{heel.x, heel.y - 2}, {(heel.x + toe.x) / 2, (heel.y + toe.y) / 2 - 2}},
                    shade(L.shoes, 5 - d), std::max(2, limb_t / 2));
            // Half the shoe's ink width, `limb_t / 2 + 3`, is added because the curve's points run
            // along its middle.
            lowest = std::max({lowest, toe.y + limb_t / 2 + 3, heel.y + limb_t / 2 + 3});
        } else {
            const int side = l.side;
            c.ball(ankle.x + side * limb_t / 2, ground_y - limb_t / 2 - 1, limb_t + 3,
                   limb_t / 2 + 3, L.shoes, 2, 2);
            lowest = std::max(lowest, ground_y + 2);
        }
    };
    // Arms.
    Pt lsh{cx - sw + limb_t / 2, neck_y + limb_t};
    Pt rsh{cx + sw - limb_t / 2, neck_y + limb_t};
    if (side_view) {
        // In a side view the shoulders lie close to the body's middle, the far one a little behind
        // it and the near one a little ahead.
        lsh = {cx - f * sw / 4, neck_y + limb_t};
        rsh = {cx + f * sw / 3, neck_y + limb_t + 1};
    }
    auto fitted = [&](Pt sh, double a, double e, int side) {
        // Shortens the arm in steps of 2, keeping its angles, until elbow and hand clear the left,
        // right and top edges; the bottom isn't tested. Once the length falls below half, the arm
        // is returned even if it still sticks out, which ends the loop. An `arm_len` of 20 is
        // tried down to 8.
        for (int len = arm_len;; len -= 2) {
            Arm arm = arm_points(sh, a, e, len, side);
            const int m = limb_t + 4;
            bool inside = arm.hand.x >= m && arm.hand.x < c.width() - m && arm.elbow.x >= m &&
                          arm.elbow.x < c.width() - m && arm.hand.y >= m && arm.elbow.y >= m;
            if (inside || len < arm_len / 2) return arm;
        }
    };
    // In a side view both arms swing the same way for a positive angle, namely forward; in a front
    // view each swings out to its own side.
    Arm la = fitted(lsh, P.left_arm, P.left_elbow, side_view ? f : -1);
    Arm ra = fitted(rsh, P.right_arm, P.right_elbow, side_view ? f : 1);
    auto paint_arm = [&](const Arm& a, double wrist, bool far) {
        limb(c, {a.shoulder, a.elbow, a.hand}, L.shirt, limb_t + 1, far);
        // The hand, turned by the wrist, with a thumb on the side toward the body (or forward).
        const int toward = side_view ? f : (a.hand.x < cx ? 1 : -1);
        const double w = wrist * DEG;
        const int hx = a.hand.x + int(std::sin(w) * limb_t * 0.5) * toward,
                  hy = a.hand.y + int(std::cos(w) * 2);
        c.ball(hx, hy, limb_t + 2, limb_t + 2, L.skin, 2, far ? 1 : 2);
        c.ball(hx + toward * (limb_t + 1), hy - limb_t / 2, limb_t / 3 + 2, limb_t / 2 + 1, L.skin,
               2, far ? 2 : 3);
    };
    if (side_view) {
        paint_arm(la, P.left_wrist, true);
        paint_leg(legs[0]);
    } else {
        paint_leg(legs[0]);
        paint_leg(legs[1]);
    }
    // Torso.
    if (L.belly > 0) {
        // A rounded trunk replaces the tailored outline for any belly above 0. In a side view it
        // is pushed forward and bulges more.
        c.ball(cx + (side_view ? f * H / 40 : 0), (neck_y + hip_y) / 2 + int(H * 0.03),
               hw + int(L.belly * H * (side_view ? 0.07 : 0.05)), (hip_y - neck_y) / 2 + 6, L.shirt,
               2, 2);
    } else {
        // The lower corners reach 4 pixels below the hips to cover the tops of the legs painted
        // before.
        c.shaded_polygon({{cx - limb_t, neck_y - 2},
                          {cx - sw, neck_y + limb_t / 2},
                          {cx - sw - 2, neck_y + limb_t * 2},
                          {cx - hw, hip_y + 4},
                          {cx + hw, hip_y + 4},
                          {cx + sw + 2, neck_y + limb_t * 2},
                          {cx + sw, neck_y + limb_t / 2},
                          {cx + limb_t, neck_y - 2}},
                         L.shirt, 6, 3);
    }
    // Belt line, with a fold of the shirt above it.
    c.rect(cx - hw + 2, hip_y - 1, 2 * hw - 4, 3, shade(L.trousers, 2));
    c.line(cx - hw / 2, hip_y - 6, cx - hw / 4, hip_y - 3, shade(L.shirt, 3), 1);
    if (L.tie) {
        const int tx = cx + (side_view ? f * sw / 3 : 0);
        c.polygon({{tx - 4, neck_y + 2},
                   {tx + 4, neck_y + 2},
                   {tx + 7, neck_y + H / 6},
                   {tx, neck_y + H / 6 + 8},
                   {tx - 7, neck_y + H / 6}},
                  shade(kRed, 4));
        c.polygon({{tx - 10, neck_y},
                   {tx, neck_y + 10},
                   {tx + 10, neck_y},
                   {tx + 12, neck_y + 6},
                   {tx, neck_y + 16},
                   {tx - 12, neck_y + 6}},
                  kWhite);
        // The knot is painted after the white collar, which would otherwise cover it.
        c.polygon({{tx - 4, neck_y + 2},
                   {tx + 4, neck_y + 2},
                   {tx + 3, neck_y + 8},
                   {tx - 3, neck_y + 8}},
                  shade(kRed, 3));
        c.line(tx + 2, neck_y + 10, tx + 5, neck_y + H / 6, shade(kRed, 6), 1);
    }
    if (side_view) {
        paint_leg(legs[1]);
        paint_arm(ra, P.right_wrist, false);
    } else {
        paint_arm(la, P.left_wrist, false);
        paint_arm(ra, P.right_wrist, false);
    }
    // Neck and head.
    Pose hp = P;
    // The 0.6 is also enough for paint_head to add the cheek and drop an ear. A turn set in the
    // pose wins, but an exact 0 counts as unset in a side view.
    if (side_view && P.turn == 0) hp.turn = 0.6 * f;
    const int head_x = cx + P.tilt + (side_view ? f * r / 6 : 0);
    if (!P.headless) {
        // The neck goes in before the head so that the jaw covers its upper end.
        c.rect(cx - limb_t / 2 - 1 + (side_view ? f * 2 : 0), neck_y - r / 3, limb_t + 2, r / 3 + 4,
               shade(L.skin, 3));
        paint_head(c, head_x, head_cy, r, L, hp);
    } else {
        c.ball(cx, neck_y, limb_t + 2, limb_t / 2 + 2, L.skin, 2, 2);
        c.ellipse(cx, neck_y - 1, limb_t - 1, limb_t / 3, shade(kRed, 3));
    }
    // The contour passes run before the ground shadow is added, so the shadow isn't part of what
    // they work on.
    c.outline();
    c.soften_contours();
    if (P.shadow && lowest > 0) {
        // Keeps the shadow on the canvas when the shoes reach the bottom edge. For canvas height
        // 100 and lowest 98, it is centred at row 96 and its last argument is cut from 5 to 3.
        const int sy = std::min(c.height() - 3, lowest - 2);
        c.ground_shadow(cx, sy, sw0 + limb_t * 2, std::min(5, c.height() - 1 - sy));
    }
}

// Like the other look_ functions, sets only what differs and leaves the remaining fields at Look's
// defaults. `head` is the skull's radius and `width` the full shoulder width, both as fractions of
// the height: at height 100, a radius of about 18 and 15 pixels to each side.
Look look_gux() {
    Look l;
    l.hair = Hair::Spiky;
    l.hair_ramp = kOrange;
    l.shirt = kGreen;
    l.trousers = kBlue;
    l.shoes = kRed;
    l.head = 0.18;
    l.width = 0.30;
    l.freckles = true;
    return l;
}
Look look_dru() {
    Look l;
    l.hair = Hair::Cap;
    l.hat_ramp = kTeal;
    l.shirt = kPurple;
    l.trousers = kNavy;
    l.shoes = kGrey;
    l.head = 0.15;
    l.width = 0.26;
    l.leg_len = 0.36;
    // Independent of the pose's eyes: the rims are painted after them, over open eyes and shades
    // alike.
    l.glasses = true;
    return l;
}
Look look_volem() {
    Look l;
    l.hair = Hair::Beanie;
    l.hat_ramp = kRed;
    l.shirt = kYellow;
    l.trousers = kBrown;
    l.shoes = kNavy;
    l.head = 0.18;
    l.width = 0.34;
    l.belly = 1.0;
    // Short legs lower the hips, which lengthens the trunk and with it the arms, as their length
    // is taken from the distance between neck and hip.
    l.leg_len = 0.24;
    l.nose_big = true;
    return l;
}
Look look_zafe() {
    Look l;
    l.hair = Hair::Dreads;
    // Colours the locks behind the head as well as the hair on top, which paint_head paints in two
    // separate steps.
    l.hair_ramp = kBrown;
    l.skin = kTan;
    l.shirt = kOrange;
    l.trousers = kTeal;
    l.shoes = kYellow;
    l.head = 0.17;
    l.width = 0.30;
    return l;
}
// `coat` changes the clothes' colour and adds the moustache; the proportions are the same either
// way.
Look look_b(bool coat) {
    Look l;
    l.hair = Hair::Bald;
    l.shirt = coat ? kBrown : kSteel;
    l.trousers = coat ? kBrown : kSteel;
    l.shoes = kGrey;
    l.head = 0.17;
    l.width = 0.36;
    l.tie = true;
    l.moustache = coat;
    // Needed despite the bald head, because the moustache and the brows of wide eyes take their
    // colour from this ramp.
    l.hair_ramp = kGrey;
    return l;
}
Look look_chief() {
    Look l;
    // This hat is painted in fixed greys with a red band, so `hat_ramp` has no effect on it.
    l.hair = Hair::Bowler;
    l.shirt = kNavy;
    l.moustache = true;
    l.hair_ramp = kGrey;
    l.head = 0.22;
    l.width = 0.42;
    l.nose_big = true;
    return l;
}
