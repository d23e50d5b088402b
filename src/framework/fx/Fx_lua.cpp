// The visual effects for the scripts (ScreenBlurEffect with BlurData and BlurType, GamePostEffect,
// TemplateLightmapData, EffectScaler, SoldiersShowDarkToLight, BottleVolum, AutoDelayDestroy)
// and the engine's trail renderer as Engine.TrailRenderer.
#include <vector>

#include "framework/fx/EffectComponents.h"
#include "framework/fx/ScreenBlurEffect.h"
#include "framework/luaapi/EngineConv.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

// Defined in FxComponentTypes.cpp and called once by OpenFxLuaApi below.
void RegisterFxComponentTypes();

namespace {

// Gives scripts plain pointers in place of the engine's references. Length and order stay the
// same, and an empty reference becomes a null entry, so light-map indices still match.
template <class T>
std::vector<T*> raw(const std::vector<engine::Ref<T>>& v) {
  std::vector<T*> out;
  for (const auto& r : v) out.push_back(r.get());
  return out;
}

// Binds the camera effects. The enumeration and the parameter class come before ScreenBlurEffect,
// whose EnableBlurRender takes both.
void openBlur(luabind::Scope& m) {
  m.enumeration<BlurType>("BlurType")
      .doc("How ScreenBlurEffect blurs")
      .value("Normal", BlurType::Normal)
      .doc("Blur every frame")
      .value("ScreenShot", BlurType::ScreenShot)
      .doc("Deliver one blurred image, then stop")
      .endEnum();
  // A new BlurData holds the same values that EnableBlurRender uses for nil: size 1, four
  // iterations, down-sample 4, spread 1. A script therefore sets only what should differ.
  m.beginClass<BlurData>("BlurData")
      .doc("The four blur parameters EnableBlurRender takes")
      .constructors<luabind::Ctor<>>()
      .doc("Parameters with their defaults")
      .field("blur_size", &BlurData::blur_size)
      .doc("Base blur radius")
      .field("blur_iteration", &BlurData::blur_iteration)
      .doc("Horizontal-plus-vertical iterations")
      .field("blur_down_sample", &BlurData::blur_down_sample)
      .doc("Divisor of the screen size; at least 1")
      .field("blur_spread", &BlurData::blur_spread)
      .doc("Growth of the radius per iteration")
      .endClass();

  using B = ScreenBlurEffect;
  // The blur parameters are read afresh for every image, so a script can change them while the
  // blur runs. Writing a request flag directly does not enable the component; EnableBlurRender
  // sets the flag and enables it in one call. That method goes through a lambda so the callback
  // can be moved in, and data is a pointer so that nil arrives as null and selects the defaults.
  m.beginClass<B, engine::Behaviour>("ScreenBlurEffect")
      .doc("Blurs the camera's image, continuously or as one blurred snapshot")
      .field("is_support", &B::is_support)
      .doc("The device supports image effects")
      .field("blur_mat", &B::blur_mat)
      .doc("Two-pass blur material (pass 0 horizontal, pass 1 vertical, \"_BlurSize\")")
      .field("blur_size", &B::blur_size)
      .doc("Base blur radius")
      .field("blur_iteration", &B::blur_iteration)
      .doc("Horizontal-plus-vertical iterations")
      .field("blur_spread", &B::blur_spread)
      .doc("Growth of the radius per iteration")
      .field("cur_iterate_num", &B::cur_iterate_num)
      .doc("The current iteration")
      .field("blur_down_sample", &B::blur_down_sample)
      .doc("Divisor of the screen size; below 1 counts as 1")
      .field("render_blur_effect", &B::render_blur_effect)
      .doc("Continuous blur is on")
      .field("render_blur_screenShot", &B::render_blur_screenShot)
      .doc("A one-shot snapshot is requested")
      .field("blur_callback", &B::blur_callback)
      .doc("Receives the snapshot, a temporary render texture to hand back with ReleaseTemporary")
      .method("EnableBlurRender", [](B& self, BlurType type, BlurData* data,
                                     B::Callback cb) { self.EnableBlurRender(type, data, std::move(cb)); })
      .doc("Starts a blur of that type with data's parameters (nil: 1, 4, 4, 1) and enables the component")
      .params({"blur_type", "data", "callback"})
      .method("DisabledBlurRender", &B::DisabledBlurRender)
      .doc("Clears both requests and disables the component")
      .endClass();

  // Has no constructor here: scripts get entries by reading a chain and add them through AddMat.
  m.beginClass<PostEffData>("PostEffData")
      .doc("One material of a GamePostEffect chain")
      .field("mat", &PostEffData::mat)
      .doc("The full-screen material")
      .field("name", &PostEffData::name)
      .doc("Its name in the chain")
      .endClass();
  using G = GamePostEffect;
  // The chain has a getter only and is returned by value, so editing the returned list does not
  // change what is drawn. To swap a material, call RemoveMat and then AddMat, which puts the new
  // one last: replacing a in the chain a, b gives b, a.
  m.beginClass<G, engine::Behaviour>("GamePostEffect")
      .doc("Draws the camera's image through a chain of full-screen materials in list order")
      .property("postEffDatas", [](const G& g) { return g.postEffDatas; })
      .doc("The chain, in order (a copy)")
      .method("AddMat", &G::AddMat)
      .doc("Appends the material unless an entry of that name exists")
      .params({"name", "mat"})
      .method("RemoveMat", &G::RemoveMat)
      .doc("Removes the first entry of that name")
      .params({"name"})
      .endClass();
}

// Binds the components placed on content. Simple members are bound as fields and read or written
// in place, while the two light-map lists are properties that convert or copy the whole list.
void openComponents(luabind::Scope& m) {
  // Scripts can build records themselves, which is why this class has a constructor.
  // RefreshSceneObj marks the object static whatever the record's own isStatic says.
  m.beginClass<RendererInfo>("RendererInfo")
      .doc("A baked renderer of a template and where its light map is")
      .constructors<luabind::Ctor<>>()
      .doc("An empty record")
      .field("renderer", &RendererInfo::renderer)
      .doc("The renderer")
      .field("lightmapIndex", &RendererInfo::lightmapIndex)
      .doc("Index into m_Lightmaps")
      .field("lightmapOffsetScale", &RendererInfo::lightmapOffsetScale)
      .doc("Scale x, scale y, offset x, offset y in the light map")
      .field("shaderName", &RendererInfo::shaderName)
      .doc("Kept, not read")
      .field("isStatic", &RendererInfo::isStatic)
      .doc("Kept, not read")
      .endClass();
  using T = TemplateLightmapData;
  // To change one record, a script reads m_RendererInfo, edits the copy and assigns the list back.
  // Assigning either list changes nothing in the scene. RefreshSceneObj gives the renderers their
  // indices and SetLightMapSetting supplies the maps those indices refer to, so a restore needs
  // both calls.
  m.beginClass<T, engine::Behaviour>("TemplateLightmapData")
      .doc("Restores a template's baked light maps on its copies")
      .property(
          "m_RendererInfo", [](const T& t) { return t.m_RendererInfo; },
          [](T& t, std::vector<RendererInfo> v) { t.m_RendererInfo = std::move(v); })
      .doc("One record per baked renderer (read and written as copies)")
      .property(
          "m_Lightmaps", [](const T& t) { return raw(t.m_Lightmaps); },
          [](T& t, std::vector<engine::Texture*> v) { t.m_Lightmaps.assign(v.begin(), v.end()); })
      .doc("The light-map colour textures")
      .method("RefreshSceneObj", &T::RefreshSceneObj)
      .doc("Marks the renderers' objects static and gives them their light-map index and scale-offset")
      .method("SetLightMapSetting", &T::SetLightMapSetting)
      .doc("The scene's light maps become m_Lightmaps, in order")
      .method("SetSceneStatic", &T::SetSceneStatic)
      .doc("Marks the recorded renderers' objects static or not")
      .params({"isStatic"})
      .endClass();

  using E = EffectScaler;
  // Writing _scaleVal or _ignoreParent as a field only stores the value, and UpdateScale must
  // follow to apply it. SetScale and IgnoreParent do both steps. _originalScale matters only while
  // the parents' scale is being undone.
  m.beginClass<E, engine::Behaviour>("EffectScaler")
      .doc("Scales an effect and its trail, optionally undoing the parents' scale")
      .field("_scaleVal", &E::_scaleVal)
      .doc("The scale asked for")
      .field("_originalScale", &E::_originalScale)
      .doc("Local scale x when created")
      .field("_trail", &E::_trail)
      .doc("The first trail renderer in its children")
      .field("_trailWidth", &E::_trailWidth)
      .doc("The trail's width multiplier when created")
      .field("_ignoreParent", &E::_ignoreParent)
      .doc("Undo the parents' scale")
      .method("SetScale", &E::SetScale)
      .doc("Stores the scale and rescales")
      .params({"scale"})
      .method("IgnoreParent", &E::IgnoreParent)
      .doc("Stores the flag and rescales")
      .params({"ignore"})
      .method("UpdateScale", &E::UpdateScale)
      .doc("Rescales")
      .endClass();

  using S = SoldiersShowDarkToLight;
  // Distances and intensities are read every frame, so new values show at the next update.
  // sceneName is compared every frame as well: in another scene, setting lightPoint by hand has no
  // effect.
  m.beginClass<S, engine::Behaviour>("SoldiersShowDarkToLight")
      .doc("Brightens the main light as the unit nears the spot \"LightArea\" in scene \"100004\"")
      .field("lightPoint", &S::lightPoint)
      .doc("The spot that lights up")
      .field("mainLight", &S::mainLight)
      .doc("The scene's main directional light")
      .field("startDistance", &S::startDistance)
      .doc("Distance at which brightening begins")
      .field("endDistance", &S::endDistance)
      .doc("Distance at which full brightness is reached")
      .field("minLightIntensity", &S::minLightIntensity)
      .doc("Intensity when far")
      .field("maxLightIntensity", &S::maxLightIntensity)
      .doc("Intensity when near")
      .field("sceneName", &S::sceneName)
      .doc("The active scene's name when created")
      .endClass();

  using V = BottleVolum;
  // Each refill overwrites volum, so a level set by a script lasts only until the bottle next
  // moves or is enabled or disabled. A downSpeed of 0 holds the level where it is.
  m.beginClass<V, engine::Behaviour>("BottleVolum")
      .doc("A liquid level draining in a bottle; every move refills it")
      .field("bottleLiquidMat", &V::bottleLiquidMat)
      .doc("The liquid material (vector \"_Volum\")")
      .field("bottleBox", &V::bottleBox)
      .doc("The bottle's box")
      .field("downSpeed", &V::downSpeed)
      .doc("Fill level lost per frame")
      .field("volum", &V::volum)
      .doc("Top world height, bottom world height, fill level 0 to 1")
      .endClass();

  using A = AutoDelayDestroy;
  // The two fields are read at different moments. time is taken when the component is enabled, so
  // a later change waits for the next enable; isDestory is looked up when the timer fires, so it
  // can still be changed during the wait.
  m.beginClass<A, engine::Behaviour>("AutoDelayDestroy")
      .doc("Destroys (or deactivates) its object time seconds after each enable")
      .field("time", &A::time)
      .doc("Seconds from enable")
      .field("isDestory", &A::isDestory)
      .doc("Destroy the object; false: deactivate it")
      .endClass();
}

}  // namespace

// Registers the component types first, then binds the classes to the given Lua state.
void OpenFxLuaApi(luabind::State& state) {
  engine::RegisterParticleComponentTypes();
  RegisterFxComponentTypes();
  {
    // The block ends the Engine namespace and its module before another module is opened on the
    // same state.
    luabind::Module root(state);
    luabind::Scope ns = root.beginNamespace("Engine");
    using TR = engine::TrailRenderer;
    ns.beginClass<TR, engine::LineRenderer>("TrailRenderer")
        .doc("A strip through the object's positions of the last time seconds")
        .field("time", &TR::time)
        .doc("Seconds a point lives")
        .field("minVertexDistance", &TR::minVertexDistance)
        .doc("Distance moved before a new point")
        .field("emitting", &TR::emitting)
        .doc("New points are added")
        .method("Clear", &TR::Clear)
        .doc("Forgets every point")
        .endClass();
  }
  // No namespace is begun here, so these classes sit at the module's top level, unlike
  // Engine.TrailRenderer.
  luabind::Module m(state);
  openBlur(m);
  openComponents(m);
}

}  // namespace vastmoor
