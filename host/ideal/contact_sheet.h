// SPDX-License-Identifier: MIT
// The contact sheet: the first frame presented at each timeline position
// (and the intro's last picture), labelled, on one picture.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

// The shot that timeline position 1 to SHOW_LENGTH.last_position runs,
// without its "shot_" prefix.
const char* position_shot_name(int position);

class ContactSheet {
public:
    // The show advanced to `position`. `writes` is the display write counter
    // (ideal_display_writes) now; take_display copies what display memory
    // holds now, for a frame presented but not yet shown at a retrace.
    void advance(int position, int64_t writes,
                 const std::function<void(DisplaySnapshot&)>& take_display);
    // A retrace showed `shown`; `writes` is the write counter at that retrace.
    void retrace(int64_t writes, const DisplaySnapshot& shown);

    // Cell 0 is the intro, cell p timeline position p (nullptr: nothing yet).
    const DisplaySnapshot* cell(int c) const;
    int position() const { return position_; }

    // The sheet as RGB (width and height returned).
    std::vector<uint8_t> render(int& width, int& height, int rate) const;
    bool write(const std::string& path, int rate) const;

private:
    enum class State { waiting, refining, done };
    // The intro and every position of the main part.
    std::vector<std::unique_ptr<DisplaySnapshot>> cells_ =
        std::vector<std::unique_ptr<DisplaySnapshot>>(size_t(SHOW_LENGTH.last_position) + 1);
    int position_ = -1;
    int64_t writes_at_ = 0;
    State state_ = State::done;
};
