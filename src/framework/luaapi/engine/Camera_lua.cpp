// Engine.Camera, Engine.CameraClearFlags and Engine.LayerMask. Layer names come from the
// data's settings; a name without a layer is -1 and adds nothing to a mask.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Settings.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/render/Shader.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

using engine::Camera;
using engine::CameraClearFlags;

namespace {

// Gives scripts the camera, its clear flags and the lookup between layer names, numbers and masks.
// This empty struct holds no data; it is only the type under which the three layer functions are
// registered. For a mask, the Lua arguments are first flattened into a list of strings by
// layerNames, and the current settings then turn that list into bits. The settings are looked up
// inside each call, so a script sees those in force at that moment. Camera members are bound
// straight to the engine class.
struct LayerMask {};

// Collects the names of all arguments in order, and plain names and lists may be mixed: ("Water",
// {"UI", "Default"}) gives Water, UI, Default. Duplicates are kept, no arguments give an empty
// list, and anything that is neither a string nor a list of strings raises an error.
std::vector<std::string> layerNames(luabind::Args names) {
  std::vector<std::string> out;
  for (int i = 0; i < names.size(); ++i) {
    luabind::Value v = names[i];
    if (v.type() == LUA_TTABLE) {
      // There is no upper bound: the first nil ends the list. An empty table adds nothing, and
      // {"A", nil, "B"} yields only A.
      for (lua_Integer k = 1;; ++k) {
        // A raw read, so an __index metamethod on the table is not run. It pushes one value, which
        // the pop below removes.
        lua_rawgeti(v.L, v.index, k);
        // Tests the exact type, because lua_isstring would also accept numbers: {"UI", 5} is
        // refused.
        bool more = lua_type(v.L, -1) == LUA_TSTRING;
        // Copied while the value is still on the stack; the pointer from lua_tostring is not sure
        // to stay valid after the pop.
        if (more) out.emplace_back(lua_tostring(v.L, -1));
        // Must be read before the pop, since afterwards index -1 is a different slot.
        bool nil = lua_isnil(v.L, -1);
        // Popping before the break and the throw keeps the stack level on every way out of the
        // loop.
        lua_pop(v.L, 1);
        // The nil test has to precede the type test: nil is not a string either, so in the other
        // order every list would end in an error.
        if (nil) break;
        if (!more) throw std::runtime_error("LayerMask.GetMask: the names must be strings");
      }
    } else if (v.type() == LUA_TSTRING) {
      out.emplace_back(lua_tostring(v.L, v.index));
    } else {
      // Scripts count arguments from 1, so i = 1 is reported as argument 2.
      throw std::runtime_error("LayerMask.GetMask: argument " + std::to_string(i + 1) +
                               " must be a layer name or a list of names");
    }
  }
  return out;
}

}  // namespace

// Registers the component type first, then adds the enumeration, the layer functions and the
// camera class to one Engine scope.
void OpenCameraExports(luabind::State& state) {
  // Its description fields are registered with the renderer's component types.
  RegisterLuaComponentType<Camera>("Camera");
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // These are the values a script assigns to a camera's clearFlags, for example
  // Engine.CameraClearFlags.Depth.
  ns.enumeration<CameraClearFlags>("CameraClearFlags")
      .doc("What a camera clears before it draws")
      .value("Skybox", CameraClearFlags::Skybox)
      .doc("The sky box")
      .value("SolidColor", CameraClearFlags::SolidColor)
      .doc("The background colour")
      .value("Depth", CameraClearFlags::Depth)
      .doc("Only the depth")
      .value("Nothing", CameraClearFlags::Nothing)
      .doc("Nothing")
      .endEnum();

  // A mask has one bit per layer number: names on layers 3 and 5 give 8 + 32 = 40. NameToLayer can
  // return -1, so a script has to test its result before shifting by it.
  ns.beginClass<LayerMask>("LayerMask")
      .doc("Layer numbers and masks by the names in the data's settings")
      .function("NameToLayer", [](const std::string& name) { return engine::Settings::current().NameToLayer(name); })
      .doc("The layer of a name, -1 when no layer has it")
      .params({"name"})
      .function("LayerToName", [](int layer) { return engine::Settings::current().LayerToName(layer); })
      .doc("The name of a layer, \"\" when unnamed")
      .params({"layer"})
      .function("GetMask", [](luabind::Args names) { return engine::Settings::current().GetMask(layerNames(names)); })
      .doc("The bits of the named layers (names, or one list of names)")
      .endClass();

  // Setting aspect or a replacement shader lasts until the matching Reset method, whereas
  // RenderWithShader affects one draw. orthographicSize is half the height: 5 shows 10 units, and
  // at aspect 2 a width of 20. Screen and viewport points carry the depth in z, so a result of
  // WorldToScreenPoint can go straight back into ScreenToWorldPoint, while a point made by hand
  // needs its z set: at depth 0 a perspective view has shrunk to the camera's position.
  ns.beginClass<Camera, engine::Behaviour>("Camera")
      .doc("Projection, culling, clearing and draw order of a view; looks along its +Z")
      .staticProperty("main", &Camera::main)
      .doc("The first enabled camera tagged \"MainCamera\", or nil")
      .staticProperty("allCameras", &Camera::allCameras)
      .doc("Every enabled camera on an active object, by depth")
      .staticProperty("allCamerasCount", &Camera::allCamerasCount)
      .doc("How many cameras allCameras holds")
      .field("orthographic", &Camera::orthographic)
      .doc("Orthographic rather than perspective projection")
      .field("fieldOfView", &Camera::fieldOfView)
      .doc("Vertical field of view in degrees (perspective)")
      .field("orthographicSize", &Camera::orthographicSize)
      .doc("Half the view's height in world units (orthographic)")
      .field("nearClipPlane", &Camera::nearClipPlane)
      .doc("Nearest drawn depth")
      .field("farClipPlane", &Camera::farClipPlane)
      .doc("Farthest drawn depth")
      .field("cullingMask", &Camera::cullingMask)
      .doc("Bits of the layers it draws")
      .field("clearFlags", &Camera::clearFlags)
      .doc("What it clears first")
      .field("backgroundColor", &Camera::backgroundColor)
      .doc("The clear colour")
      .field("allowHDR", &Camera::allowHDR)
      .doc("Whether it draws in high dynamic range")
      .field("depth", &Camera::depth)
      .doc("Draw order: lower first")
      .field("rect", &Camera::rect)
      .doc("Normalised part of the screen it draws into")
      .property("targetTexture", &Camera::targetTexture, &Camera::setTargetTexture)
      .doc("Where it draws instead of the screen, or nil")
      .property("aspect", &Camera::aspect, &Camera::setAspect)
      .doc("Width over height; from the screen unless set")
      .method("Render", &Camera::Render)
      .doc("Draws now into its target, with its replacement shader if set")
      .method("RenderWithShader", &Camera::RenderWithShader)
      .doc("Draws now with a replacement shader chosen by a tag (\"RenderType\")")
      .params({"shader", "replacementTag"})
      .method("SetReplacementShader", &Camera::SetReplacementShader)
      .doc("Draws with a replacement shader from now on")
      .params({"shader", "replacementTag"})
      .method("ResetReplacementShader", &Camera::ResetReplacementShader)
      .doc("Draws with each material's own shader again")
      .method("ResetAspect", &Camera::ResetAspect)
      .doc("Takes the aspect from the screen again")
      .property("pixelRect", &Camera::pixelRect)
      .doc("The part of the screen it draws into, in pixels")
      .property("pixelWidth", &Camera::pixelWidth)
      .doc("Width of pixelRect")
      .property("pixelHeight", &Camera::pixelHeight)
      .doc("Height of pixelRect")
      .property("worldToCameraMatrix", &Camera::worldToCameraMatrix)
      .doc("From world to camera space (+Z forward)")
      .property("cameraToWorldMatrix", &Camera::cameraToWorldMatrix)
      .doc("From camera to world space")
      .property("projectionMatrix", &Camera::projectionMatrix)
      .doc("From camera space to clip space (depth near..far to -1..1)")
      .method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .doc("Pixels from the bottom left, z the depth in front of the camera")
      .params({"world"})
      .method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .doc("0..1 from the bottom left, z the depth in front of the camera")
      .params({"world"})
      .method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .doc("The world point at depth z under a screen point")
      .params({"screen"})
      .method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .doc("The world point at depth z under a viewport point")
      .params({"viewport"})
      .method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .doc("A screen point as a viewport point")
      .params({"screen"})
      .method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .doc("A viewport point as a screen point")
      .params({"viewport"})
      .method("ScreenPointToRay", &Camera::ScreenPointToRay)
      .doc("The ray from the near plane through a screen point")
      .params({"screen"})
      .method("ViewportPointToRay", &Camera::ViewportPointToRay)
      .doc("The ray from the near plane through a viewport point")
      .params({"viewport"})
      .endClass();
}

}  // namespace vastmoor::exports
