#include "framework/assets/ABManager.h"

#include "engine/Task.h"
#include "framework/boot/TaskProxy.h"
#include "framework/platform/SDKInterface.h"

namespace vastmoor {
namespace {

// Bundles and their manifest arrive with the asset work; until then the manifest task
// ends on the next frame with nothing loaded.
engine::Task loadManifest(std::function<void()> callBack) {
  co_await engine::NextFrame{};
  if (callBack) callBack();
}

}  // namespace

void ABManager::Init(std::function<void()> callBack) {
  _offset = static_cast<uint64_t>(SDKInterface::Instance().assetBundleOffset());
  if (auto proxy = TaskProxy::Instance()) proxy->StartTask(loadManifest(std::move(callBack)));
}

}  // namespace vastmoor
