#pragma once
// The packer's bundle step: reads "bundles.json" of a content folder, checks every
// asset with the engine's own readers (scene and template component types against
// ComponentRegistry, which the caller fills with the client's types), works out which
// bundles reference which, and writes the bundle files plus the manifest bundle "AssetBundles".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/BundleError.h"

namespace engine {

struct PackedBundle {
  std::string name;                       // plain name, as in the description
  std::string fileName;                   // as written and listed in the manifest (hashed with --hash)
  std::vector<std::string> dependencies;  // plain names, direct
  std::size_t assets = 0;
  std::uint64_t bytes = 0;
};

struct PackResult {
  std::vector<PackedBundle> bundles;  // in manifest order: a bundle after its dependencies
  std::size_t assets = 0;
  std::uint64_t bytes = 0;  // every file written, the manifest bundle included
};

class BundlePacker {
 public:
  static constexpr const char* kDescription = "bundles.json";
  static constexpr const char* kManifestBundle = "AssetBundles";
  static constexpr const char* kManifestAsset = "AssetBundleManifest";

  struct Options {
    bool hash = false;
    std::function<void(const std::string&)> progress;  // one line per call
  };

  // Throws BundleError with the file and the reason.
  static PackResult pack(const std::string& contentDir, const std::string& outDir, const Options& options);

  // stem + "_" + 32 hex + ".ab" (or name + "_" + 32 hex without the extension).
  static std::string hashedName(const std::string& name, const std::string& hex);
  static std::string md5Hex(const Bytes& bytes);
  // "*" within a path segment, "**" across segments, "?" one character.
  static bool globMatch(const std::string& pattern, const std::string& path);
};

}  // namespace engine
