// SPDX-License-Identifier: MIT
#include "kit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "asset_table.h"
#include "gif.h"
#include "music.h"
#include "pictures.h"
#include "platform/data_files.h"
#include "platform/music.h"
#include "xm.h"

// Builds everything in memory and touches no directory, so the same bytes serve for writing the
// kit and for telling its files from others.
std::vector<KitFile> build_kit() {
    std::vector<KitFile> files;
    for (const Picture& p : render_all_pictures())
        files.push_back({p.asset->name, encode_gif(p.canvas.width(), p.canvas.height(),
                                                   p.canvas.pixels(), p.palette)});
    files.push_back({MAIN_MODULE_NAME, write_xm(compose_main_song())});
    files.push_back({FINALE_MODULE_NAME, write_xm(compose_finale_song())});
    std::string cfg = CONFIG_TEXT;
    files.push_back({CONFIG_NAME, std::vector<uint8_t>(cfg.begin(), cfg.end())});
    return files;
}

namespace {

constexpr size_t MANIFEST_LIMIT = size_t(1) << 16;
constexpr const char* MANIFEST_TITLE = "vzdemo asset kit: the files vzdemo-assets wrote here\n";

// The manifest of `dir`: name -> digest of what the kit wrote under that name.
std::map<std::string, uint64_t> read_manifest(const std::string& dir) {
    // A manifest that is absent or cannot be read gives an empty map: nothing is then known as an
    // earlier edition's file.
    std::map<std::string, uint64_t> m;
    std::vector<uint8_t> bytes;
    if (read_data_file(dir + "/" + KIT_MANIFEST_NAME, bytes, MANIFEST_LIMIT) != DataRead::ok)
        return m;
    const std::string text(bytes.begin(), bytes.end());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // An entry is 16 hex digits, a space and a name of at least one character. The title line
        // drops out here because its character 16 is a colon.
        if (line.size() < 18 || line[16] != ' ') continue;
        const std::string hex = line.substr(0, 16);
        char* stop = nullptr;
        const uint64_t d = std::strtoull(hex.c_str(), &stop, 16);
        // Accepted only if all 16 characters were hex digits. If a name appears twice, the later
        // line wins.
        if (stop && *stop == '\0') m[line.substr(17)] = d;
    }
    return m;
}

// Writes the format that read_manifest parses; the two must change together. The digits are padded
// with zeros to 16 because the reader finds the name by position.
KitFile manifest_of(const std::vector<std::pair<std::string, uint64_t>>& written) {
    std::string text = MANIFEST_TITLE;
    char hex[17];
    for (const auto& [name, digest] : written) {
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
        text += std::string(hex) + " " + name + "\n";
    }
    return {KIT_MANIFEST_NAME, std::vector<uint8_t>(text.begin(), text.end())};
}

enum class Entry { kits_own, yours, link, directory, special };

// What the entry `name` of `dir` is, without following a link or opening anything that could
// block.
Entry classify(const std::string& dir, const std::string& name, const KitFile& f,
               const std::map<std::string, uint64_t>& manifest) {
    const std::string path = dir + "/" + name;
    struct stat st;
    // lstat reports on a link itself. An entry that cannot be examined counts as the user's, so
    // doubt never leads to overwriting without `force`.
    if (::lstat(path.c_str(), &st) != 0) return Entry::yours;
    if (S_ISLNK(st.st_mode)) return Entry::link;
    if (S_ISDIR(st.st_mode)) return Entry::directory;
    // Must come before the read below: opening a FIFO could wait forever for a writer.
    if (!S_ISREG(st.st_mode)) return Entry::special;
    const auto earlier = manifest.find(name);
    // With no earlier digest only this edition's exact bytes can match, so a different size
    // settles it without reading the file.
    if (size_t(st.st_size) != f.bytes.size() && earlier == manifest.end()) return Entry::yours;
    std::vector<uint8_t> bytes;
    bool cut = false;
    // A file that is unreadable or longer than the limit cannot be compared in full, so it is kept
    // as the user's.
    if (read_data_file(path, bytes, MUSIC_MODULE_LIMIT, &cut) != DataRead::ok || cut)
        return Entry::yours;
    if (bytes == f.bytes) return Entry::kits_own;
    return earlier != manifest.end() && earlier->second == content_digest(bytes) ? Entry::kits_own
                                                                                 : Entry::yours;
}

std::string why_kept(const std::string& name, Entry e) {
    switch (e) {
    case Entry::link:
        return name + " (a symbolic link; --force replaces the link, not what it points to)";
    case Entry::directory: return name + " (a directory)";
    case Entry::special: return name + " (not a plain file; --force replaces it)";
    default: return name + " (yours, not the kit's own; --force replaces it)";
    }
}

// Writes the bytes under a fresh name in `dir`, then renames them to `name` (replacing a link
// itself, never what it points to).
bool write_in_place(const std::string& dir, const KitFile& f, std::string* error) {
    // The temporary file lies in the target directory because rename works only within one file
    // system. Readers see the old file or the complete new one, never a part.
    std::string tmp = dir + "/.vzdemo-assets-XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot write into " + dir + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < f.bytes.size()) {
        const ssize_t n = ::write(fd, f.bytes.data() + done, f.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only some of the bytes, so the loop goes on from `done`. A result of 0
        // counts as failure, or the loop could spin.
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    // Kept now because fchmod and close may overwrite errno.
    const int saved = errno;
    // mkostemp creates the file for its owner alone; this opens it for reading by everyone. The
    // call stands before `&& ok` so that it, like the close below, runs even after a failed write.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    const std::string path = dir + "/" + f.name;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
    if (error) *error = "cannot write " + path + ": " + std::strerror(ok ? errno : saved);
    ::unlink(tmp.c_str());
    return false;
}

}   // namespace

// A name gets one digest or two, this edition's first. Both count as the kit's own, as they do in
// classify.
KitDigests kit_digests(const std::vector<KitFile>& kit, const std::string& dir) {
    const auto manifest = read_manifest(dir);
    KitDigests d;
    for (const KitFile& f : kit) {
        d[f.name].push_back(content_digest(f.bytes));
        const auto earlier = manifest.find(f.name);
        if (earlier != manifest.end()) d[f.name].push_back(earlier->second);
    }
    return d;
}

bool write_kit(const std::string& dir, bool force, std::vector<std::string>* kept,
               std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        if (error)
            *error = "cannot create " + dir + (ec ? ": " + ec.message() : ": not a directory");
        return false;
    }
    // Read before anything is written, since the last step replaces it.
    const auto manifest = read_manifest(dir);
    std::vector<std::pair<std::string, uint64_t>> written;
    for (const KitFile& f : build_kit()) {
        // Every name the show could take for this file: a user's file under any of them would
        // lose to the kit's (the exact name comes first).
        bool write = true, unlink_first = false;
        for (const std::string& m : data_name_matches(dir, f.name)) {
            const Entry e = classify(dir, m, f, manifest);
            // The kit's own file is no obstacle. A directory matters only under the exact name,
            // where the rename would fail; in another case it cannot stand in for the file.
            if (e == Entry::kits_own || (e == Entry::directory && m != f.name)) continue;
            if (!force || e == Entry::directory) {
                write = false;
                if (kept) kept->push_back(why_kept(m, e));
                continue;
            }
            if (m == f.name && e == Entry::special) unlink_first = true;
        }
        // One kept entry holds back this file only; the loop goes on with the others.
        if (!write) continue;
        if (unlink_first) ::unlink((dir + "/" + f.name).c_str());
        if (!write_in_place(dir, f, error)) return false;
        written.emplace_back(f.name, content_digest(f.bytes));
    }
    // Comes last and lists only what this run wrote. A failure above returns first and leaves the
    // old manifest in place.
    return write_in_place(dir, manifest_of(written), error);
}
