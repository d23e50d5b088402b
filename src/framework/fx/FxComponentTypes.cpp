// The effect components' fields in scene and template descriptions (the Lua export registers the
// types by name; these add what content sets on the objects).
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/render/RenderTexture.h"
#include "framework/camera/CameraRenderComponents.h"
#include "framework/fx/EffectComponents.h"
#include "framework/fx/ScreenBlurEffect.h"

namespace vastmoor {

using engine::Component;
using engine::ComponentFields;
using engine::ComponentRegistry;

// Each registration pairs a type name with a factory and, where content sets fields, a function
// that reads them. The static_cast in a reader is valid because the factory beside it makes
// exactly that type, so the two must be changed together. Number and flag reads pass the member's
// current value as the fallback, so a field left out keeps its default.
void RegisterFxComponentTypes() {
  ComponentRegistry::Register(
      "ScreenBlurEffect", [] { return std::make_unique<ScreenBlurEffect>(); },
      [](Component& c, const ComponentFields& f) {
        auto& b = static_cast<ScreenBlurEffect&>(c);
        // The check keeps a material that is already set when the description names none.
        if (f.has("blur_mat")) b.blur_mat = f.asset<engine::Material>("blur_mat");
        b.blur_size = f.getFloat("blur_size", b.blur_size);
        b.blur_iteration = f.getInt("blur_iteration", b.blur_iteration);
        b.blur_spread = f.getFloat("blur_spread", b.blur_spread);
        b.blur_down_sample = f.getInt("blur_down_sample", b.blur_down_sample);
      });
  // No reader: the chain starts empty and is filled through AddMat.
  ComponentRegistry::Register("GamePostEffect", [] { return std::make_unique<GamePostEffect>(); });
  ComponentRegistry::Register(
      "TemplateLightmapData", [] { return std::make_unique<TemplateLightmapData>(); },
      [](Component& c, const ComponentFields& f) {
        auto& t = static_cast<TemplateLightmapData&>(c);
        // An absent field leaves the list alone, while a present one replaces it whole.
        if (!f.has("m_Lightmaps")) return;
        t.m_Lightmaps.clear();
        // An asset that is not a texture becomes a null entry instead of being dropped, so the
        // textures after it keep the index that renderers refer to.
        for (engine::Object* o : f.assets("m_Lightmaps")) t.m_Lightmaps.emplace_back(dynamic_cast<engine::Texture*>(o));
      });
  ComponentRegistry::Register(
      "EffectScaler", [] { return std::make_unique<EffectScaler>(); },
      [](Component& c, const ComponentFields& f) {
        auto& e = static_cast<EffectScaler&>(c);
        // Only stores the values. The transform changes when SetScale, IgnoreParent or UpdateScale
        // is called.
        e._scaleVal = f.getFloat("_scaleVal", e._scaleVal);
        e._ignoreParent = f.getBool("_ignoreParent", e._ignoreParent);
      });
  ComponentRegistry::Register(
      "SoldiersShowDarkToLight", [] { return std::make_unique<SoldiersShowDarkToLight>(); },
      [](Component& c, const ComponentFields& f) {
        auto& s = static_cast<SoldiersShowDarkToLight&>(c);
        // The light, the spot and the scene name are not read here because Awake finds them.
        s.startDistance = f.getFloat("startDistance", s.startDistance);
        s.endDistance = f.getFloat("endDistance", s.endDistance);
        s.minLightIntensity = f.getFloat("minLightIntensity", s.minLightIntensity);
        s.maxLightIntensity = f.getFloat("maxLightIntensity", s.maxLightIntensity);
      });
  ComponentRegistry::Register(
      "BottleVolum", [] { return std::make_unique<BottleVolum>(); },
      [](Component& c, const ComponentFields& f) {
        auto& b = static_cast<BottleVolum&>(c);
        b.downSpeed = f.getFloat("downSpeed", b.downSpeed);
      });
  ComponentRegistry::Register(
      "AutoDelayDestroy", [] { return std::make_unique<AutoDelayDestroy>(); },
      [](Component& c, const ComponentFields& f) {
        auto& a = static_cast<AutoDelayDestroy&>(c);
        // OnEnable reads time when it starts the timer, so this value counts only for enables that
        // come after it.
        a.time = f.getFloat("time", a.time);
        a.isDestory = f.getBool("isDestory", a.isDestory);
      });
  ComponentRegistry::Register(
      "DepthTextureCamera", [] { return std::make_unique<DepthTextureCamera>(); },
      [](Component& c, const ComponentFields& f) {
        // The cast waits until the field is known to be present, and a missing field leaves _rt as
        // it was.
        if (f.has("_rt")) static_cast<DepthTextureCamera&>(c)._rt = f.asset<engine::RenderTexture>("_rt");
      });
  ComponentRegistry::Register("CameraRenderTo", [] { return std::make_unique<CameraRenderTo>(); });
  ComponentRegistry::Register("DrawCircle", [] { return std::make_unique<DrawCircle>(); });
}

}  // namespace vastmoor
