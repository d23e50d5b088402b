// Engine.QualitySettings and Engine.RenderSettings.
#include <optional>
#include <string>
#include <vector>

#include "engine/render/QualitySettings.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

// Binds two sets of engine-wide values into the Engine namespace for scripts. What is registered
// for either class is a static property or a function, so scripts use the class itself and never
// need an instance. Reads and writes go straight to the static functions of the C++ classes, and
// nothing is cached here. In both chains a doc call describes the class or member registered just
// before it, so a new member goes in together with its own doc.
void OpenQualityExports(luabind::State& state) {
  using engine::render::QualitySettings;
  using engine::render::RenderSettings;
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // The level functions accept applyExpensiveChanges only so that calls passing it still work; the
  // lambdas drop it, and true, false and no value act alike. masterTextureLimit shares its getter
  // and setter with globalTextureMipmapLimit, so writing 2 to one reads back as 2 from the other,
  // and a 1024-texel mipmapped texture is then drawn from its 256-texel level.
  ns.beginClass<QualitySettings>("QualitySettings")
      .doc("Quality levels; a level sets what the renderer and the window do, each value settable on its own")
      .staticProperty("names", [] { return QualitySettings::names(); })
      .doc("The levels' names, lowest first")
      .function("GetQualityLevel", &QualitySettings::GetQualityLevel)
      .doc("The current level's index (0-based)")
      .params({})
      .function("SetQualityLevel",
                [](int index, std::optional<bool> /*applyExpensiveChanges*/) { QualitySettings::SetQualityLevel(index); })
      .doc("Takes a level's values; an index outside the levels is an error")
      .params({"index", "applyExpensiveChanges"})
      .function("IncreaseLevel", [](std::optional<bool>) { QualitySettings::IncreaseLevel(); })
      .doc("One level up (stays at the top)")
      .params({"applyExpensiveChanges"})
      .function("DecreaseLevel", [](std::optional<bool>) { QualitySettings::DecreaseLevel(); })
      .doc("One level down (stays at the bottom)")
      .params({"applyExpensiveChanges"})
      .staticProperty("pixelLightCount", &QualitySettings::pixelLightCount, &QualitySettings::setPixelLightCount)
      .doc("Point lights a lit draw takes, 0 to 4")
      .staticProperty("globalTextureMipmapLimit", &QualitySettings::globalTextureMipmapLimit,
                      &QualitySettings::setGlobalTextureMipmapLimit)
      .doc("Mip levels skipped on mipmapped textures: 1 draws them at half size")
      .staticProperty("masterTextureLimit", &QualitySettings::globalTextureMipmapLimit,
                      &QualitySettings::setGlobalTextureMipmapLimit)
      .doc("The older name of globalTextureMipmapLimit")
      .staticProperty("vSyncCount", &QualitySettings::vSyncCount, &QualitySettings::setVSyncCount)
      .doc("0: a window presents at once; 1 or more: it waits for the display's refresh")
      .endClass();
  ns.beginClass<RenderSettings>("RenderSettings")
      .doc("Scene-wide render values")
      .staticProperty("ambientLight", &RenderSettings::ambientLight, &RenderSettings::setAmbientLight)
      .doc("The light every lit surface gets besides its lights (default grey 0.3)")
      .endClass();
}

}  // namespace vastmoor::exports
