// Engine.LuaImageEffect: a post effect written in Lua. Put on a camera's object, its
// onRenderImage(source, destination) runs in component order with the other image effects.
#include <memory>

#include "engine/Component.h"
#include "engine/render/Components.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Function.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {
namespace {

using engine::RenderTexture;

class LuaImageEffect final : public engine::Behaviour, public engine::ImageEffect {
 public:
  luabind::Function<void(RenderTexture*, RenderTexture*)> onRenderImage;

  // Without a callback, or when it raises (logged with its traceback), the image passes
  // through unchanged rather than going black.
  void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
    auto& rs = engine::render::RenderSystem::instance();
    const auto drawsBefore = rs.thisFrame().drawCalls;
    if (onRenderImage) onRenderImage(source, destination);
    if (rs.thisFrame().drawCalls == drawsBefore) rs.blit(source, destination);
  }
  void OnDestroy() override { onRenderImage.reset(); }
};

}  // namespace

void OpenImageEffectExports(luabind::State& state) {
  static const bool registered = [] {
    RegisterLuaComponentType<LuaImageEffect>("LuaImageEffect");
    return true;
  }();
  (void)registered;
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  ns.beginClass<LuaImageEffect, engine::Behaviour>("LuaImageEffect")
      .doc("A post effect in Lua on a camera's object: onRenderImage(source, destination) draws the next image")
      .property(
          "onRenderImage", [](const LuaImageEffect& e) { return e.onRenderImage; },
          [](LuaImageEffect& e, luabind::Function<void(RenderTexture*, RenderTexture*)> f) {
            e.onRenderImage = std::move(f);
          })
      .doc("fun(source, destination): usually Graphics.Blit(source, destination, material); when it draws nothing "
           "(or raises), the image passes through")
      .endClass();
}

}  // namespace vastmoor::exports
