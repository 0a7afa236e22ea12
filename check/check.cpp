// SPDX-License-Identifier: MIT
#include "check.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "asset_table.h"
#include "gfx/gfx.h"
#include "gif_reader.h"
#include "platform/data_files.h"
#include "platform/dos.h"
#include "platform/music.h"
#include "platform/xm_layout.h"

namespace {

// A data file as the show reads it: a plain file, at most `limit` bytes. False with the reason.
bool read_bounded(const std::string& dir, const std::string& name, size_t limit,
                  std::vector<uint8_t>& out, std::string& why, bool* cut = nullptr) {
    // `why` is written only on failure; after DataRead::ok it keeps what the caller had in it,
    // which read_picture relies on to hand back an empty reason.
    switch (read_data_file((std::filesystem::path(dir) / name).string(), out, limit, cut)) {
    case DataRead::ok: return true;
    case DataRead::not_a_file: why = "not a plain file (the show does not open it)"; break;
    case DataRead::missing: why = "missing"; break;
    case DataRead::failed: why = "cannot be read"; break;
    }
    return false;
}

// Fills found_as, twins and origin; false (with the row's detail set) when the file is
// missing. The bytes are those the show would read, at most `limit` of them.
bool find_and_read(CheckRow& r, const std::string& dir, size_t limit, const KitDigests& kit,
                   std::vector<uint8_t>& bytes, bool* cut = nullptr) {
    // The matches may differ from r.name in case. The first one is taken as the file the show
    // opens, and the rest become twins, which print_check turns into warnings.
    auto matches = data_name_matches(dir, r.name);
    if (matches.empty()) {
        r.detail = "missing";
        return false;
    }
    // Set before the read, so that a file which exists but can't be read is reported as BAD and
    // not as MISSING: the callers tell the two apart by whether found_as is empty.
    r.found_as = matches.front();
    r.twins.assign(matches.begin() + 1, matches.end());
    std::string why;
    if (!read_bounded(dir, r.found_as, limit, bytes, why, cut)) {
        r.detail = why;
        return false;
    }
    // Without kit digests the origin stays empty. It also stays empty for a missing or unreadable
    // file, which print_check shows as "-".
    if (!kit.empty()) {
        const auto k = kit.find(r.name);
        bool same = false;
        // Bytes known to be cut at the limit are only the start of a file, so they are not
        // compared and count as "yours".
        if (k != kit.end() && !(cut && *cut)) {
            const uint64_t d = content_digest(bytes);
            // One name may have several digests in the kit; a match with one of them is enough.
            same = std::find(k->second.begin(), k->second.end(), d) != k->second.end();
        }
        r.origin = same ? "kit" : "yours";
    }
    return true;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : "; ") + x;
    return s;
}

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

CheckRow check_module(const std::string& dir, const std::string& name, double min_seconds,
                      const KitDigests& kit) {
    // The row starts as not ok, so each early return below only has to supply the detail.
    CheckRow r{name, "module", "", false, "", "", {}};
    std::vector<uint8_t> bytes;
    bool cut = false;
    if (!find_and_read(r, dir, MUSIC_MODULE_LIMIT, kit, bytes, &cut)) return r;
    // This has to come before the header check: a buffer cut at the limit would otherwise be
    // reported as a truncated file.
    if (cut) {
        r.detail = "larger than the music system's limit of " +
                   std::to_string(MUSIC_MODULE_LIMIT >> 20) + " MB, the show does not load it";
        return r;
    }
    // Zero means nothing is missing. With 900 bytes read and 100 missing, the text speaks of 100
    // bytes missing of 1000.
    if (const uint64_t missing = xm_missing_bytes(bytes.data(), bytes.size())) {
        r.detail = "truncated: " + std::to_string(missing) + " bytes missing of the " +
                   std::to_string(bytes.size() + missing) +
                   " its headers state; the show does not load it";
        return r;
    }
    std::ostringstream log;
    try {
        // The constructor throws on data it can't parse, and the handler below turns that into the
        // row's detail. Loader messages are collected in log.
        openmpt::module mod(bytes, log);
        const std::string type = mod.get_metadata("type");
        const double secs = mod.get_duration_seconds();
        std::ostringstream d;
        d << std::fixed << std::setprecision(1) << secs << " s, " << mod.get_num_channels()
          << " channels";
        // libopenmpt reads many module formats, so a successful load does not yet prove that this
        // is an XM file.
        if (type != "xm") {
            r.detail = "not an XM module (" + type + "), the show's player reads XM only";
            return r;
        }
        // From here on the module is usable; a short playing time or loader messages only add to
        // the detail.
        r.ok = true;
        if (secs < min_seconds) {
            // A separate stream keeps the fixed one-decimal format of d away from the limit, which
            // prints as 200 and not 200.0.
            std::ostringstream m;
            m << "; shorter than the " << min_seconds << " s its part runs, it will loop";
            d << m.str();
        }
        std::string warnings = log.str();
        if (!warnings.empty()) {
            // Line feeds would break the report's one line per file.
            std::replace(warnings.begin(), warnings.end(), '\n', ' ');
            d << "; player notes: " << warnings;
        }
        r.detail = d.str();
    } catch (const std::exception& e) {
        r.detail = std::string("does not load: ") + e.what();
    }
    return r;
}

CheckRow check_config(const std::string& dir, const KitDigests& kit) {
    CheckRow r{CONFIG_NAME, "config", "", false, "", "", {}};
    std::vector<uint8_t> bytes;
    // Only a file that was not found gets the longer text; for one that exists but can't be read,
    // the reason from find_and_read stands.
    if (!find_and_read(r, dir, DOS_FOPEN_LIMIT, kit, bytes)) {
        if (r.found_as.empty())
            r.detail =
                "missing (the show prints a help text, keeps 60 Hz and does not switch the "
                "display)";
        return r;
    }
    auto rate = config_rate(bytes);
    const std::string key = "Vblank_rate:";
    if (rate && *rate > 0) {
        r.ok = true;
        r.detail = "sets Vblank_rate " + std::to_string(*rate);
    } else if (rate) {
        // Reached for zero and negative numbers, which parse but fail the test above.
        r.detail = "Vblank_rate " + std::to_string(*rate) + " is not a usable refresh rate";
    } else if (bytes.size() >= key.size() && std::equal(key.begin(), key.end(), bytes.begin())) {
        // With the first character dropped, the key is read as "blank_rate:" and never matches,
        // although the file looks right in an editor.
        r.detail =
            "starts with \"Vblank_rate:\", whose first character the show does not read; "
            "put a line feed before it";
    } else {
        std::string s(bytes.begin(), bytes.end());
        r.detail = s.find(key) == std::string::npos
                       ? "no \"Vblank_rate:\" setting"
                       : "\"Vblank_rate:\" is not followed by a number";
    }
    return r;
}

}   // namespace

uint64_t content_digest(const std::vector<uint8_t>& bytes) {
    // This is 64-bit FNV-1a; the unsigned product wraps modulo 2^64 by design. Kit digests must
    // come from the same function, or no file would be recognised as the kit's.
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::string find_case_insensitive(const std::string& dir, const std::string& name) {
    return resolve_data_name(dir, name);
}

bool read_picture(const std::string& dir, const std::string& found_as, size_t pixels,
                  std::vector<uint8_t>& bytes, std::string* why) {
    std::string w;
    const bool ok =
        !found_as.empty() && read_bounded(dir, found_as, gif_file_bound(pixels), bytes, w);
    // The reason is also written on success, as an empty string. With an empty found_as nothing is
    // read and bytes is left as it was.
    if (why) *why = found_as.empty() ? "missing" : w;
    return ok;
}

// Replays the show's reading loop: drop one character, read one word, repeat until the key is met.
// For "\nVblank_rate: 60\n" the line feed is dropped, the word matches, 60 is parsed, and the next
// pass drops the last line feed and stops. The result is empty when the key is absent or no number
// follows it.
std::optional<int> config_rate(const std::vector<uint8_t>& bytes) {
    // Text mode: carriage returns vanish and Ctrl-Z ends the file.
    std::string s;
    for (uint8_t b : bytes) {
        if (b == 0x1A) break;
        if (b != '\r') s.push_back(char(b));
    }
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t pos = 0;
    bool found = false;
    std::optional<int> rate;
    for (;;) {
        if (pos >= s.size()) break;   // the character read reports end of file
        ++pos;                        // ... and is discarded otherwise
        // Stops after the first key, with or without a number, so a later setting has no effect.
        if (found) break;
        while (pos < s.size() && space(s[pos])) ++pos;
        // Only white space was left; the next pass ends the loop at its first test.
        if (pos >= s.size()) continue;
        size_t end = pos;
        while (end < s.size() && !space(s[end])) ++end;
        std::string token = s.substr(pos, std::min<size_t>(end - pos, 127));
        pos = end;
        if (token != "Vblank_rate:") continue;
        found = true;
        size_t p = pos;
        while (p < s.size() && space(s[p])) ++p;
        size_t q = p;
        if (q < s.size() && (s[q] == '-' || s[q] == '+')) ++q;
        size_t digits = q;
        while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
        // A sign alone is no number and leaves rate empty. "-5" gives -5, "+50" gives 50, and
        // "60.5" gives 60 since the digits end at the point.
        if (digits > q) {
            rate = int(std::strtol(s.substr(p, digits - p).c_str(), nullptr, 10));
            pos = digits;
        }
    }
    return rate;
}

// Collects as many problems as it can in one go, and returns early only where the later facts
// would have no meaning: no GIF at all, or no image descriptor. An empty result means that the
// file passed.
std::vector<std::string> gif_problems(const std::vector<uint8_t>& file, int width, int height,
                                      const std::string* path) {
    std::vector<std::string> p;
    GifFacts g = inspect_gif(file);
    if (!g.is_gif) return {"not a GIF file"};
    if (!g.has_global_table)
        p.push_back(
            "no global colour table (the show reads 256 colours right after the screen "
            "descriptor)");
    else if (g.global_table_entries < 256)
        p.push_back("global colour table of " + std::to_string(g.global_table_entries) +
                    " colours, the show reads 256");
    if (g.has_extension) p.push_back("extension block before the image, the show does not skip it");
    if (!g.has_image) {
        p.push_back("no image descriptor found");
        return p;
    }
    if (g.local_table) p.push_back("local colour table, the show ignores it");
    if (g.interlaced) p.push_back("interlaced, the show stores the rows in coded order");
    if (g.min_code_size < 2 || g.min_code_size > 9)
        p.push_back("LZW minimum code size " + std::to_string(g.min_code_size) + " outside 2..9");
    if (g.width != width || g.height != height)
        p.push_back("is " + size_text(g.width, g.height) + ", the show loads it at " +
                    size_text(width, height));
    // Decoding is tried only once the header facts hold, so its error is not mixed with their
    // consequences. With a path the decoder reads the file from disk, and the bytes passed in
    // serve only the checks above.
    if (p.empty()) {
        DecodedGif d;
        std::string err;
        if (!(path ? decode_gif_file(*path, d, &err) : decode_gif(file, d, &err)))
            p.push_back("image data: " + err);
    }
    return p;
}

std::vector<CheckRow> check_directory(const std::string& dir, const KitDigests& kit) {
    std::vector<CheckRow> rows;
    for (size_t i = 0; i < ASSET_PICTURE_COUNT; ++i) {
        const AssetPicture& a = ASSET_PICTURES[i];
        CheckRow r{a.name, "picture", "", false, "", "", {}};
        std::vector<uint8_t> bytes;
        if (find_and_read(r, dir, gif_file_bound(size_t(a.width) * size_t(a.height)), kit, bytes)) {
            const std::string path = (std::filesystem::path(dir) / r.found_as).string();
            auto problems = gif_problems(bytes, a.width, a.height, &path);
            r.ok = problems.empty();
            r.detail = r.ok ? size_text(a.width, a.height) : join(problems);
        }
        rows.push_back(std::move(r));
    }
    // Modules and config follow the pictures, each adding one row even when missing, so the row
    // count does not depend on the directory.
    rows.push_back(check_module(dir, MAIN_MODULE_NAME, MAIN_MODULE_MIN_SECONDS, kit));
    rows.push_back(check_module(dir, FINALE_MODULE_NAME, FINALE_MODULE_MIN_SECONDS, kit));
    rows.push_back(check_config(dir, kit));
    return rows;
}

int print_check(const std::string& dir, std::ostream& out, const KitDigests& kit) {
    std::error_code ec;
    // The error_code form makes a failed query count as "not a directory" instead of throwing.
    if (!std::filesystem::is_directory(dir, ec)) {
        out << dir << ": not a directory\n";
        return 2;
    }
    auto rows = check_directory(dir, kit);
    size_t bad = 0;
    const bool origins = !kit.empty();
    out << std::left << std::setw(16) << "file" << std::setw(9) << "kind" << std::setw(9)
        << "status";
    if (origins) out << std::setw(7) << "origin";
    out << "detail\n";
    std::vector<std::string> warnings;
    for (const auto& r : rows) {
        std::string detail = r.detail;
        if (!r.found_as.empty() && r.found_as != r.name)
            detail = "found as " + r.found_as + "; " + detail;
        out << std::left << std::setw(16) << r.name << std::setw(9) << r.kind << std::setw(9)
            << (r.ok                 ? "ok"
                : r.found_as.empty() ? "MISSING"
                                     : "BAD");
        if (origins) out << std::setw(7) << (r.origin.empty() ? "-" : r.origin);
        out << detail << "\n";
        if (!r.ok) ++bad;
        // Twins do not count as bad: the show still has a file to read. The warnings are held back
        // until the table is complete.
        for (const std::string& t : r.twins)
            warnings.push_back("warning: " + r.found_as + " and " + t +
                               " differ only in case; the show reads " + r.found_as +
                               " and never " + t);
    }
    if (!warnings.empty()) out << "\n";
    for (const std::string& w : warnings) out << w << "\n";
    if (bad == 0)
        out << "\nAll " << rows.size() << " files are in place: " << dir << " can run the show.\n";
    else
        out << "\n"
            << bad << " of " << rows.size() << " files missing or unusable: " << dir
            << " cannot run the show as it is.\n";
    // 0 means that every row is ok, 1 that at least one is not; 2 was returned above for a path
    // that is no directory.
    return bad == 0 ? 0 : 1;
}

int warn_about_data(const std::string& dir, const char* program, std::FILE* err,
                    const std::string& kit_hint) {
    std::error_code ec;
    std::string where = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (ec) where = dir;
    // Normalising "data/" keeps the final slash, which is removed here; the size test leaves the
    // root "/" alone.
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    const auto rows = check_directory(dir);
    // The config is left out of the count, so a directory holding nothing but a config still gets
    // the single hint below instead of one line for each file.
    size_t present = 0;
    for (const auto& r : rows)
        if (!r.found_as.empty() && r.kind != "config") ++present;
    if (present == 0) {
        std::fprintf(err, "%s: none of the show's pictures and modules is in %s; %s\n", program,
                     where.c_str(), kit_hint.c_str());
        return 1;
    }
    int lines = 0;
    for (const auto& r : rows) {
        if (r.ok) continue;
        const std::string name = r.found_as.empty() ? r.name : r.found_as;
        std::fprintf(err, "%s: %s in %s: %s (see vzdemo-assets --check %s)\n", program,
                     name.c_str(), where.c_str(), r.detail.c_str(), where.c_str());
        ++lines;
    }
    // The number of lines written, so 0 means that there was nothing to warn about.
    return lines;
}
