/*
 * Splits the .lua files of a folder into numbered bundles and writes a map from module name to
 * bundle number. The map is built completely before the first bundle is written, because that
 * bundle carries it. The map and the write loop both derive a file's bundle from its position in
 * one list, so that list must not change between them.
 */
#include "engine/assets/pack/LuaBundlePacker.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/assets/BundleWriter.h"
#include "engine/assets/pack/PackFiles.h"

namespace engine {

namespace fs = std::filesystem;

LuaPackResult LuaBundlePacker::pack(const std::string& luaDir, const std::string& outDir, std::size_t perBundle,
                                    const std::function<void(const std::string&)>& progress) {
  const fs::path src(luaDir), out(outDir);
  packfiles::checkFolders(src, out);
  std::vector<std::string> files;
  for (const auto& f : packfiles::list(src)) {
    if (fs::path(f).extension() != ".lua") continue;
    const std::string stem = f.substr(0, f.size() - 4);
    // The map names files by module ("a.b"), and the reader turns every dot into "/".
    if (stem.find('.') != std::string::npos || stem.empty())
      throw BundleError("\"" + (src / f).string() + "\": a module path may not hold dots");
    files.push_back(stem);
  }
  // Zero means all files in one bundle; the minimum of 1 avoids a division by zero when there are
  // none.
  const std::size_t per = perBundle == 0 ? std::max<std::size_t>(files.size(), 1) : perBundle;
  // Rounds up: 250 files at 100 each give 3 bundles. An empty folder still gives one, which holds
  // just the map.
  const std::size_t count = std::max<std::size_t>(1, (files.size() + per - 1) / per);

  LuaPackResult result;
  nlohmann::ordered_json map;
  map["TotalABNum"] = std::to_string(count);
  for (std::size_t i = 0; i < count; ++i) {
    result.bundles.push_back(i == 0 ? kFirstBundle : "lua/lua_" + std::to_string(i + 1) + ".ab");
    map[std::to_string(i + 1)] = result.bundles.back();
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string module = files[i];
    for (char& c : module)
      if (c == '/') c = '.';
    // With 100 per bundle, file 99 maps to "1" and file 100 to "2", matching the ranges of the
    // write loop.
    map[module] = std::to_string(i / per + 1);
  }
  for (std::size_t b = 0; b < count; ++b) {
    BundleToc toc;
    toc.name = result.bundles[b];
    std::vector<std::pair<TocAsset, Bytes>> entries;
    if (b == 0) {
      const std::string text = map.dump(2) + "\n";
      entries.push_back({{std::string(kPrefix) + kMapName, AssetType::TextAsset, "map/LuaFileMap.txt", {}},
                         Bytes(text.begin(), text.end())});
    }
    for (std::size_t i = b * per; i < std::min(files.size(), (b + 1) * per); ++i) {
      entries.push_back({{kPrefix + files[i] + kExtension, AssetType::TextAsset, "lua/" + files[i] + kExtension, {}},
                         packfiles::read(src / (files[i] + ".lua"))});
    }
    for (auto& [asset, bytes] : entries) toc.assets.push_back(asset);
    BundleWriter writer(toc);
    for (auto& [asset, bytes] : entries) writer.addEntry(asset.entry, std::move(bytes));
    const Bytes data = writer.toBytes();
    packfiles::write(out / result.bundles[b], data);
    // The map is not a source file, so it is left out of the count.
    result.files += entries.size() - (b == 0 ? 1 : 0);
    result.bytes += data.size();
    if (progress)
      progress("lua bundle " + std::to_string(b + 1) + "/" + std::to_string(count) + " " + result.bundles[b]);
  }
  return result;
}

}  // namespace engine
