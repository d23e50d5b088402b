#include "framework/assets/BundleRequest.h"

#include "engine/assets/AssetBundle.h"

namespace vastmoor {

std::shared_ptr<engine::AssetBundleCreateRequest> SendBundleRequest(const std::string& url) {
  constexpr std::string_view kFile = "file://";
  std::string path = url.starts_with(kFile) ? url.substr(kFile.size()) : url;
  return engine::AssetBundle::LoadFromFileAsync(path);
}

}  // namespace vastmoor
