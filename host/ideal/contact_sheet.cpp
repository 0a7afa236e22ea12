// SPDX-License-Identifier: MIT
#include "host/ideal/contact_sheet.h"

#include <cstring>
#include <iterator>

#include "host/common/png_write.h"
#include "host/common/sheet_layout.h"

namespace {
// Collects one picture for each timeline position and one for the intro, and draws them as a
// labelled grid. advance and retrace drive a small state machine: advance opens a position as
// waiting, the first retrace with a new write count fills its cell and moves to refining, and the
// next new count may replace that picture and ends in done. Both compare the counter with
// writes_at_, so the calls must come in show order. render only reads the cells and can run with
// some still empty.
const char* const shot_names[] = {
    "",
    "bus_walk_in",
    "bus_stand",
    "bus_hold",
    "bus_volem_talks",
    "bus_volem_still",
    "bus_volem_chatters",
    "bus_volem_still",
    "bus_volem_chatters",
    "bus_gux_walks_in",
    "bus_gux_arrives",
    "oi_flies_in",
    "viseur_moves_in",
    "oi_glides",
    "crotte_falls",
    "oi_flies_off",
    "crotte_splash",
    "splash_hold",
    "gux_falls",
    "bus_solo",
    "zafe_arrives",
    "zafe_anim",
    "bus_duo",
    "saucer_bars",
    "saucer_bars",
    "still_dessus",
    "still_bleu",
    "still_portech",
    "head_peek",
    "ping_rise",
    "table_op",
    "bus_solo",
    "zafe_deco",
    "bus_solo",
    "chef_deco",
    "car_arrives",
    "head_flight",
    "car_halt",
    "bus_solo",
    "car_parked",
    "bus_duo",
    "car_parked",
    "stop_enter",
    "stop_b_anim",
    "stop_freeze",
    "car_parked",
    "stop_dru_anim",
    "car_parked",
    "stop_b_anim_fixed",
    "operating_table",
    "stop_b_waits",
    "stop_b_anim",
    "stop_dru_anim",
    "stop_b_anim",
    "car_parked",
    "car_leaves",
    "stop_b_anim",
    "stop_freeze",
    "stop_dru_anim",
    "stop_b_anim",
    "stop_b_waits",
    "stop_b_anim",
    "bus_arrives",
    "bus_boarding",
    "bus_seating",
    "bus_departs",
    "house_arrival",
    "house_drop_off",
    "computer_still",
    "computer_arm_in",
    "computer_arm_out",
    "end of the main part",
};

// The position that ends the main part: the sheet's last cell.
int last_position() { return SHOW_LENGTH.last_position; }
// The thumbnail is a quarter of 640x480 each way; the 4x4 filter in render depends on that ratio.
constexpr int COLS = 9, THUMB_W = 160, THUMB_H = 120, LABEL_H = 12, GAP = 8, HEADER_H = 28;
}   // namespace

const char* position_shot_name(int position) {
    // Entry 0 of the table is a placeholder, so that a position is its own index.
    if (position < 1 || position >= int(std::size(shot_names))) return "";
    return shot_names[position];
}

void ContactSheet::advance(int position, int64_t writes,
                           const std::function<void(DisplaySnapshot&)>& take_display) {
    // position_ is negative only until the first call, so the intro's cell is taken once.
    if (position_ < 0) {
        // The first advance: the display still shows the intro's last picture.
        cells_[0] = std::make_unique<DisplaySnapshot>();
        take_display(*cells_[0]);
    } else if (state_ == State::waiting && position_ >= 1 && position_ <= last_position() &&
               writes != writes_at_) {
        // The position presented a frame that no retrace has shown yet.
        cells_[position_] = std::make_unique<DisplaySnapshot>();
        take_display(*cells_[position_]);
    }
    position_ = position;
    // Marks what is already on display as old: after an advance at count 10, a retrace still at 10
    // is skipped and one at 11 fills the cell.
    writes_at_ = writes;
    // The last position goes straight to done, so retrace takes no picture for it; positions out
    // of range do too, which keeps retrace from indexing cells_ with them.
    state_ = (position >= 1 && position < last_position()) ? State::waiting : State::done;
}

void ContactSheet::retrace(int64_t writes, const DisplaySnapshot& shown) {
    // An unchanged count means that this retrace repeats a picture already considered.
    if (state_ == State::done || writes == writes_at_) return;
    writes_at_ = writes;
    if (state_ == State::waiting) {
        cells_[position_] = std::make_unique<DisplaySnapshot>(shown);
        state_ = State::refining;
        return;
    }
    // A set-up frame reaches the display before its palette does: when the
    // next picture of the position brings new colours, it is the one that
    // shows the position as it looks.
    if (std::memcmp(cells_[position_]->dac, shown.dac, sizeof shown.dac) != 0)
        *cells_[position_] = shown;
    // At most two pictures are considered for a position: with counts 11 and 12 seen, 13 changes
    // nothing.
    state_ = State::done;
}

const DisplaySnapshot* ContactSheet::cell(int c) const {
    // A null result therefore means either a number out of range or a cell not filled yet.
    if (c < 0 || c > last_position()) return nullptr;
    return cells_[c].get();
}

std::vector<uint8_t> ContactSheet::render(int& width, int& height, int rate) const {
    const int cells = int(cells_.size());
    // Each cell takes 168 by 140 pixels: the thumbnail, the label under it and the gap.
    const SheetGrid grid{COLS, THUMB_W + GAP, THUMB_H + LABEL_H + GAP, GAP, HEADER_H};
    width = grid.width();
    height = grid.height(cells);
    SheetCanvas out(width, height, {24, 24, 28});
    out.text(GAP, 7,
             "vzdemo: intro and timeline positions 1-" + std::to_string(cells - 1) +
                 ", first frame of each, " + std::to_string(rate) + " hz",
             {230, 230, 230}, 2);
    // One full-size buffer serves all the cells in turn.
    std::vector<uint8_t> rgb(640 * 480 * 3);
    for (int c = 0; c < cells; ++c) {
        const int x0 = grid.x(c), y0 = grid.y(c);
        const DisplaySnapshot* s = cells_[c].get();
        if (s) {
            snapshot_to_rgb(*s, rgb.data());
            // 4x4 box filter.
            for (int ty = 0; ty < THUMB_H; ++ty)
                for (int tx = 0; tx < THUMB_W; ++tx) {
                    unsigned sum[3] = {0, 0, 0};
                    for (int dy = 0; dy < 4; ++dy)
                        for (int dx = 0; dx < 4; ++dx) {
                            // The last thumbnail pixel, 159 by 119, reads up to column 159 * 4 + 3
                            // = 639 and row 479, the frame's last.
                            const uint8_t* p =
                                rgb.data() + (size_t(ty * 4 + dy) * 640 + size_t(tx * 4 + dx)) * 3;
                            sum[0] += p[0];
                            sum[1] += p[1];
                            sum[2] += p[2];
                        }
                    // Adding 8, half the divisor, rounds to nearest: a sum of 24 gives 2, and the
                    // largest, 16 * 255 = 4080, gives 255.
                    out.set(x0 + tx, y0 + ty,
                            {uint8_t((sum[0] + 8) / 16), uint8_t((sum[1] + 8) / 16),
                             uint8_t((sum[2] + 8) / 16)});
                }
        } else {
            // A cell without a picture keeps its place as a grey box with a dimmer label.
            out.rect(x0, y0, THUMB_W, THUMB_H, {48, 48, 48});
        }
        const std::string text =
            c == 0 ? std::string("intro") : std::to_string(c) + " " + position_shot_name(c);
        out.text(x0, y0 + THUMB_H + 3, text, s ? Rgb8{200, 200, 200} : Rgb8{110, 110, 110});
    }
    return out.take();
}

bool ContactSheet::write(const std::string& path, int rate) const {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = render(w, h, rate);
    return write_png_rgb(path, rgb.data(), w, h);
}
