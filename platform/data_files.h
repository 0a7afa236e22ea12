// SPDX-License-Identifier: MIT
// The show's data files on the host's file system: how a name the show asks
// for is found in a directory, and a bounded read of a plain file. The show
// (through dos.cpp) and the data-directory check use the same rules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Every entry of `dir` whose name equals `name` without regard to (ASCII)
// case, in the order the show prefers them: the exact name first, then the
// others in byte order. Empty when none matches.
std::vector<std::string> data_name_matches(const std::string& dir, const std::string& name);

// The entry of `dir` the show opens for `name` (the first of the matches
// above); empty when none matches.
std::string resolve_data_name(const std::string& dir, const std::string& name);

enum class DataRead {
    ok,           // the whole file, or its first `limit` bytes (see `cut`)
    missing,      // cannot be opened
    not_a_file,   // a directory, FIFO, device or socket: never read
    failed,       // a read error, or no memory for the bytes
};

// Reads at most `limit` bytes of the plain file at `path` into `out`. With
// `cut` given, it tells whether the file holds more than that, and a file
// larger than the limit is not read at all (`out` stays empty). Never blocks
// on a FIFO or a device and never throws.
DataRead read_data_file(const std::string& path, std::vector<uint8_t>& out, size_t limit,
                        bool* cut = nullptr);

// A plain file read a piece at a time (for a reader that stops where its
// data ends, whatever the file's size). Opens only what read_data_file
// reads: never a FIFO or a device. Closed when destroyed.
class DataFile {
public:
    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    ~DataFile() { close(); }

    DataRead open(const std::string& path);
    // Up to `n` bytes into `to`: the number read, 0 at the end of the file or
    // on a read error (then `failed` says so).
    size_t read(uint8_t* to, size_t n);
    // The same, reading on until `n` bytes or the end of the file.
    size_t read_all(uint8_t* to, size_t n);
    // To the byte at `offset` from the start; false when it cannot.
    bool seek(uint64_t offset);
    void close();
    bool failed() const { return failed_; }

private:
    int fd_ = -1;
    bool failed_ = false;
};
