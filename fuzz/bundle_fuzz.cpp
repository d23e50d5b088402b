// Bundle files: any bytes either load as a bundle whose every asset loads or fails with an
// error line, or give a null bundle; never a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Prefab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    engine::Log::setSink([](engine::LogType, std::string_view) {});
    return true;
  }();
  (void)quiet;
  engine::Engine e;
  engine::Bytes bytes(data, data + size);
  if (engine::AssetBundle* b = engine::AssetBundle::LoadFromMemory(bytes, "fuzz.ab")) {
    for (const auto& name : b->GetAllAssetNames())
      if (auto* p = dynamic_cast<engine::Prefab*>(b->LoadAsset(name))) p->Instantiate();
    for (const auto& scene : b->toc().assets)
      if (scene.type == engine::AssetType::Scene) e.sceneManager().loadScene(scene.scene);
    b->Unload(true);
  }
  return 0;
}
