#include "kit.h"

#include <filesystem>
#include <fstream>

#include "asset_table.h"
#include "gif.h"
#include "music.h"
#include "pictures.h"
#include "xm.h"

namespace vzassets {

std::vector<KitFile> build_kit() {
  std::vector<KitFile> files;
  for (const Picture& p : render_all_pictures())
    files.push_back({p.asset->name, encode_gif(p.canvas.width(), p.canvas.height(),
                                               p.canvas.pixels(), p.palette)});
  files.push_back({kMainModuleName, write_xm(compose_main_song())});
  files.push_back({kFinaleModuleName, write_xm(compose_finale_song())});
  std::string cfg = kConfigText;
  files.push_back({kConfigName, std::vector<uint8_t>(cfg.begin(), cfg.end())});
  return files;
}

bool write_kit(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    if (error) *error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  for (const KitFile& f : build_kit()) {
    const auto path = std::filesystem::path(dir) / f.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()),
              static_cast<std::streamsize>(f.bytes.size()));
    if (!out) {
      if (error) *error = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace vzassets
