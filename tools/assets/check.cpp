/*
 * Builds one row per expected file (the pictures of the asset table, two music modules and a
 * configuration file) and turns the rows into a printed table with an exit status. Each check
 * resolves the name regardless of case, reads the file whole, then judges its bytes. A row starts
 * as not ok and becomes ok only once its content passes, so an early return needs to set nothing
 * but the detail text. Problems with a file's content are gathered as text in its row, so one bad
 * file does not stop the others from being checked.
 */
#include "check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <sstream>

#include <libopenmpt/libopenmpt.hpp>

#include "asset_table.h"
#include "gif.h"

namespace vzassets {

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes above 127 become where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// False means the file could not be opened. An empty file gives true with `out` empty, so the
// callers' content checks must cope with zero bytes.
bool read_file(const std::filesystem::path& p, std::vector<uint8_t>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : "; ") + x;
  return s;
}

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

CheckRow check_module(const std::string& dir, const std::string& name, double min_seconds) {
  CheckRow r{name, "module", find_case_insensitive(dir, name), false, ""};
  if (r.found_as.empty()) {
    r.detail = "missing";
    return r;
  }
  std::vector<uint8_t> bytes;
  // Opens the spelling found on disk, not the one asked for, which would fail on a case-sensitive
  // file system.
  if (!read_file(std::filesystem::path(dir) / r.found_as, bytes)) {
    r.detail = "cannot be read";
    return r;
  }
  // Declared before the module, which gets it as its log stream, so that it outlives the module
  // and can still be read below.
  std::ostringstream log;
  try {
    openmpt::module mod(bytes, log);
    const std::string type = mod.get_metadata("type");
    const double secs = mod.get_duration_seconds();
    std::ostringstream d;
    d << std::fixed << std::setprecision(1) << secs << " s, " << mod.get_num_channels()
      << " channels";
    // libopenmpt loads many formats, so a successful load is not enough: the type must be "xm"
    // before the row may become ok.
    if (type != "xm") {
      r.detail = "not an XM module (" + type + "), the show's player reads XM only";
      return r;
    }
    r.ok = true;
    // Too short is only a remark, the row stays ok. The text goes through a second stream because
    // `d` is set to one fixed decimal: a minimum of 90 would print there as 90.0, here as 90.
    if (secs < min_seconds) {
      std::ostringstream m;
      m << "; shorter than the " << min_seconds << " s its part runs, it will loop";
      d << m.str();
    }
    std::string warnings = log.str();
    // Line feeds become spaces so that the row stays on one line of the printed table.
    if (!warnings.empty()) {
      std::replace(warnings.begin(), warnings.end(), '\n', ' ');
      d << "; player notes: " << warnings;
    }
    r.detail = d.str();
  } catch (const std::exception& e) {
    r.detail = std::string("does not load: ") + e.what();
  }
  return r;
}

CheckRow check_config(const std::string& dir) {
  CheckRow r{kConfigName, "config", find_case_insensitive(dir, kConfigName), false, ""};
  if (r.found_as.empty()) {
    r.detail = "missing (the show prints a help text, keeps 60 Hz and does not switch the display)";
    return r;
  }
  std::vector<uint8_t> bytes;
  if (!read_file(std::filesystem::path(dir) / r.found_as, bytes)) {
    r.detail = "cannot be read";
    return r;
  }
  // Three outcomes are told apart below: a positive rate passes, zero or a negative number is
  // reported with its value, and nullopt leads to a search of the raw bytes for the reason.
  auto rate = config_rate(bytes);
  const std::string key = "Vblank_rate:";
  if (rate && *rate > 0) {
    r.ok = true;
    r.detail = "sets Vblank_rate " + std::to_string(*rate);
  } else if (rate) {
    r.detail = "Vblank_rate " + std::to_string(*rate) + " is not a usable refresh rate";
  } else if (bytes.size() >= key.size() && std::equal(key.begin(), key.end(), bytes.begin())) {
    // With the key at offset 0, config_rate drops the "V" and sees the token "blank_rate:", which
    // does not match.
    r.detail = "starts with \"Vblank_rate:\", whose first character the show does not read; "
               "put a line feed before it";
  } else {
    std::string s(bytes.begin(), bytes.end());
    r.detail = s.find(key) == std::string::npos ? "no \"Vblank_rate:\" setting"
                                                : "\"Vblank_rate:\" is not followed by a number";
  }
  return r;
}

}  // namespace

std::string find_case_insensitive(const std::string& dir, const std::string& name) {
  std::error_code ec;
  // An exact match wins and skips the scan, even if other spellings exist beside it.
  if (std::filesystem::is_regular_file(std::filesystem::path(dir) / name, ec)) return name;
  const std::string want = lower(name);
  std::vector<std::string> hits;
  // With the error code passed, a directory that cannot be opened gives an empty range instead of
  // an exception, and the result is an empty string.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (lower(n) == want && e.is_regular_file(ec)) hits.push_back(n);
  }
  // Directory order is unspecified, so sorting makes the choice repeatable: of "Logo.gif" and
  // "LOGO.GIF" the second is returned, as capitals sort first.
  std::sort(hits.begin(), hits.end());
  return hits.empty() ? std::string() : hits.front();
}

// Each round discards one character, skips blanks and takes a token. For "\nVblank_rate: 70\n" the
// line feed is discarded, the token spans offsets 1 to 12, the digits start at 14 and the result
// is 70.
std::optional<int> config_rate(const std::vector<uint8_t>& bytes) {
  // Text mode: carriage returns vanish and Ctrl-Z ends the file.
  std::string s;
  for (uint8_t b : bytes) {
    if (b == 0x1A) break;
    if (b != '\r') s.push_back(static_cast<char>(b));
  }
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t pos = 0;
  bool found = false;
  std::optional<int> rate;
  for (;;) {
    if (pos >= s.size()) break;  // the character read reports end of file
    ++pos;                       // ... and is discarded otherwise
    if (found) break;
    while (pos < s.size() && space(s[pos])) ++pos;
    if (pos >= s.size()) continue;
    size_t end = pos;
    while (end < s.size() && !space(s[end])) ++end;
    std::string token = s.substr(pos, std::min<size_t>(end - pos, 127));
    pos = end;
    if (token != "Vblank_rate:") continue;
    // Set even when no number follows, so only the first matching key counts and a later one is
    // not looked at.
    found = true;
    size_t p = pos;
    while (p < s.size() && space(s[p])) ++p;
    // A sign is accepted only with a digit after it: "-5" gives -5, "60Hz" gives 60, and "+" alone
    // leaves the rate unset.
    size_t q = p;
    if (q < s.size() && (s[q] == '-' || s[q] == '+')) ++q;
    size_t digits = q;
    while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
    if (digits > q) {
      rate = static_cast<int>(std::strtol(s.substr(p, digits - p).c_str(), nullptr, 10));
      pos = digits;
    }
  }
  return rate;
}

std::vector<std::string> gif_problems(const std::vector<uint8_t>& file, int width, int height) {
  std::vector<std::string> p;
  GifFacts g = inspect_gif(file);
  if (!g.is_gif) return {"not a GIF file"};
  if (!g.has_global_table)
    p.push_back("no global colour table (the show reads 256 colours right after the screen descriptor)");
  else if (g.global_table_entries < 256)
    p.push_back("global colour table of " + std::to_string(g.global_table_entries) +
                " colours, the show reads 256");
  if (g.has_extension) p.push_back("extension block before the image, the show does not skip it");
  // Without an image descriptor there is no image to judge, so the remaining checks are skipped.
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
  // The pixel data is decoded only when the header checks found nothing, so a decoding error is
  // always the sole entry in the list.
  if (p.empty()) {
    DecodedGif d;
    std::string err;
    if (!decode_gif(file, d, &err)) p.push_back("image data: " + err);
  }
  return p;
}

std::vector<CheckRow> check_directory(const std::string& dir) {
  std::vector<CheckRow> rows;
  for (size_t i = 0; i < kAssetPictureCount; ++i) {
    const AssetPicture& a = kAssetPictures[i];
    CheckRow r{a.name, "picture", find_case_insensitive(dir, a.name), false, ""};
    std::vector<uint8_t> bytes;
    if (r.found_as.empty()) {
      r.detail = "missing";
    } else if (!read_file(std::filesystem::path(dir) / r.found_as, bytes)) {
      r.detail = "cannot be read";
    } else {
      auto problems = gif_problems(bytes, a.width, a.height);
      r.ok = problems.empty();
      r.detail = r.ok ? size_text(a.width, a.height) : join(problems);
    }
    rows.push_back(std::move(r));
  }
  rows.push_back(check_module(dir, kMainModuleName, kMainModuleMinSeconds));
  rows.push_back(check_module(dir, kFinaleModuleName, kFinaleModuleMinSeconds));
  rows.push_back(check_config(dir));
  return rows;
}

// Returns 0 when all rows are ok, 1 when at least one is not, and 2 when `dir` is not a directory,
// in which case no table is printed.
int print_check(const std::string& dir, std::ostream& out) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    out << dir << ": not a directory\n";
    return 2;
  }
  auto rows = check_directory(dir);
  size_t bad = 0;
  // setw holds for the next item only and is repeated for each column, while the last column is
  // left unpadded.
  out << std::left << std::setw(16) << "file" << std::setw(9) << "kind" << std::setw(9)
      << "status" << "detail\n";
  for (const auto& r : rows) {
    std::string detail = r.detail;
    if (!r.found_as.empty() && r.found_as != r.name) detail = "found as " + r.found_as + "; " + detail;
    // MISSING means no file matched the name; a file that exists but cannot be read or fails its
    // check shows as BAD.
    out << std::left << std::setw(16) << r.name << std::setw(9) << r.kind << std::setw(9)
        << (r.ok ? "ok" : r.found_as.empty() ? "MISSING" : "BAD") << detail << "\n";
    if (!r.ok) ++bad;
  }
  if (bad == 0)
    out << "\nAll " << rows.size() << " files are in place: " << dir << " can run the show.\n";
  else
    out << "\n" << bad << " of " << rows.size() << " files missing or unusable: " << dir
        << " cannot run the show as it is.\n";
  return bad == 0 ? 0 : 1;
}

}  // namespace vzassets
