#pragma once
// Turns an entry's bytes into the asset object of its type. decode() is pure and runs
// on any thread; a template still needs its check on the main thread (AssetBundle).
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/BundleToc.h"
#include "engine/assets/ObjectDescription.h"

namespace engine {

struct DecodedAsset {
  std::shared_ptr<Object> object;                  // every type but templates
  std::shared_ptr<const ObjectDescription> templ;  // templates
};

class AssetDecoder {
 public:
  // Throws BundleError naming `file`; scenes are not assets and are refused. Text and
  // navigation assets keep `bytes` itself.
  static DecodedAsset decode(const TocAsset& asset, std::shared_ptr<const Bytes> bytes, const std::string& file);
  // The same over a copy of `bytes` (the packer's checks).
  static DecodedAsset decode(const TocAsset& asset, const Bytes& bytes, const std::string& file) {
    return decode(asset, std::make_shared<const Bytes>(bytes), file);
  }
};

}  // namespace engine
