#pragma once
// The bundle request of the request-based loaders (the WebGL paths and the Lua bundles).
// The engine has no network request for bundles, so the address is read from disk through
// the async bundle load: "file://" + path, or a plain path.
#include <memory>
#include <string>

#include "engine/assets/AssetBundleRequest.h"

namespace vastmoor {

std::shared_ptr<engine::AssetBundleCreateRequest> SendBundleRequest(const std::string& url);

}  // namespace vastmoor
