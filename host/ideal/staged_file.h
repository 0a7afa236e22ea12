// SPDX-License-Identifier: MIT
// An output file made under a unique temporary name next to its final one
// (created exclusively, so no file of the user's is ever touched) and renamed
// into place only when it is complete.
#pragma once
#include <string>

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile() { discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Makes FINAL.XXXXXX<suffix> in FINAL's directory. False (with the reason
    // in `error`, naming `final_path`) when that directory cannot take it or
    // FINAL is a directory.
    bool create(const std::string& final_path, const std::string& suffix, std::string& error);
    const std::string& temp_path() const { return temp_; }
    const std::string& final_path() const { return final_; }
    // Renames the temporary file to the final name; false with `error` set.
    bool commit(std::string& error);
    // Removes the temporary file (if it is still there).
    void discard();

private:
    std::string final_, temp_;
};
