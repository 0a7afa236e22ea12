// SPDX-License-Identifier: MIT
// The show's chapters, for a player's jumps: the intro, each timeline
// position of the main part and each pass of the finale, in the order the
// show passes them, with the retrace each began at. A jump replays the show
// from its start up to the first chapter past its aim.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/schedule.h"

class Chapters {
public:
    enum class Jump { start, previous, next };

    // The chapter's key: the intro 0, the main part's position p 1+p, the
    // finale's pass q FINALE+q (keys grow as the show goes on).
    static constexpr int64_t FINALE = 1000000;
    static int64_t key(const ShowPhase& p);
    // "the intro", "main part, position 12", "finale, pass 2".
    static std::string name(int64_t key);

    // The show has reached a chapter; `first`: the first retrace of it;
    // `ideal`: on the ideal clock (a replay), whose retraces hold over a real
    // run's.
    void reached(int64_t key, uint32_t first, bool ideal);
    // The chapter the show is in (-1: none yet).
    int64_t current() const { return current_; }
    // A new run begins.
    void restart() { current_ = -1; }
    // Where a jump aims at retrace `now`: the replay goes to the first
    // chapter whose key is past *aim. Previous goes to this chapter's
    // beginning once `second` retraces of it have passed, else to the one
    // before; next from the finale's last pass (`last_pass`) is no jump.
    bool aim(Jump j, uint32_t now, uint32_t second, int32_t last_pass, int64_t* aim) const;

private:
    std::map<int64_t, uint32_t> first_;
    int64_t current_ = -1;
};
