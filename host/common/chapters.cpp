// SPDX-License-Identifier: MIT
#include "host/common/chapters.h"

#include <iterator>

// Gives the show's chapters ordered integer keys, remembers the retrace at which each began, and
// turns a jump into a key the replay must pass. reached must record a chapter before aim can step
// back to it.
int64_t Chapters::key(const ShowPhase& p) {
    switch (p.kind) {
    case ShowPhase::intro: return 0;
    case ShowPhase::main_part: return 1 + int64_t(p.position);
    case ShowPhase::finale: break;
    }
    return FINALE + int64_t(p.pass);
}

std::string Chapters::name(int64_t key) {
    if (key <= 0) return "the intro";
    if (key < FINALE) return "main part, position " + std::to_string(key - 1);
    return "finale, pass " + std::to_string(key - FINALE);
}

void Chapters::reached(int64_t key, uint32_t first, bool ideal) {
    current_ = key;
    // An ideal time overwrites what is stored; a real run's time is kept only if the chapter has
    // none.
    if (ideal)
        first_[key] = first;
    else
        first_.emplace(key, first);
}

bool Chapters::aim(Jump j, uint32_t now, uint32_t second, int32_t last_pass, int64_t* aim) const {
    switch (j) {
    case Jump::start: *aim = -1; return true;
    case Jump::next:
        if (current_ >= FINALE + last_pass) return false;
        *aim = current_;
        return true;
    case Jump::previous: break;
    }
    const auto at = first_.find(current_);
    if (at != first_.end() && now > at->second + second) {
        *aim = current_ - 1;   // this chapter's beginning
        return true;
    }
    // With chapters 0, 5 and 9 recorded and 9 current, this aims at 4, so the replay stops at 5.
    const auto before = first_.lower_bound(current_);
    *aim = before == first_.begin() ? -1 : std::prev(before)->first - 1;
    return true;
}
