// FunctionUtil for the scripts: fields, transform accessors, rotation math, scene objects,
// animators and devices. Getters hand their numbers back as extra results:
//   local x, y, z = FunctionUtil.GetPosition(obj)
// Each accessor takes a scene object (its transform is used) or a transform.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "framework/luaapi/EngineConv.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/Struct2Lua.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

using engine::GameObject;
using engine::Transform;
using Cls = luabind::Class<FunctionUtil, void>;
using Get3 = void (*)(const Transform&, float&, float&, float&);
using Set3 = void (*)(Transform&, float, float, float);

// Each of these takes the class builder that OpenFunctionUtilLuaApi has open, so their entries
// land in the same FunctionUtil table as the ones below.
void ExportFunctionUtilUi(Cls& cls);
void ExportFunctionUtilFiles(Cls& cls);
void ExportFunctionUtilVideo(Cls& cls);
void ExportFunctionUtilAudio(Cls& cls);
void OpenConverterLuaApi(luabind::State& state);

// The transform a value names for a converter: a transform, else none.
const Transform* TransformOrNone(luabind::Value v) {
  // The order matters: nil and destroyed objects are turned away first, and match confirms the
  // type before get reads the value. The null pointer returned otherwise is what makes a converter
  // keep its fields.
  if (luabind::isNull(v) || !luabind::Conv<Transform*>::match(v.L, v.index)) return nullptr;
  return luabind::Conv<Transform*>::get(v.L, v.index);
}

namespace {

// Exports one getter under two overloads, one for a scene object and one for a transform, both
// ending in G. G is a template argument, so the lambdas capture nothing and each use of the helper
// gets its own pair.
template <Get3 G>
void exportGet(Cls& cls, const char* name, const char* summary) {
  // The three float references are outputs that come back to the script as results, which is why
  // params names obj alone. A script writes local x, y, z = FunctionUtil.GetScale(obj).
  cls.overloads(
         name, [](GameObject& g, float& x, float& y, float& z) { G(*g.transform(), x, y, z); },
         [](const Transform& t, float& x, float& y, float& z) { G(t, x, y, z); })
      .doc(summary)
      .params({"obj"});
}

// The setter twin of exportGet. Here x, y and z are plain inputs, so params lists all four names,
// and both overloads share that one list.
template <Set3 S>
void exportSet(Cls& cls, const char* name, const char* summary) {
  cls.overloads(
         name, [](GameObject& g, float x, float y, float z) { S(*g.transform(), x, y, z); },
         [](Transform& t, float x, float y, float z) { S(t, x, y, z); })
      .doc(summary)
      .params({"obj", "x", "y", "z"});
}

// The static fields are bound by the address of the C++ variable, while supportsGyroscope goes
// through a getter and a setter, so FunctionUtil's own code runs on each access.
void exportFields(Cls& cls) {
  cls.staticField("IsUseAB", &FunctionUtil::IsUseAB)
      .doc("Resources come from asset bundles (true) or loose development files (false)")
      .staticField("FRAMEWORK_VER", &FunctionUtil::FRAMEWORK_VER)
      .doc("The version of this framework layer")
      .staticField("CommandLineArgs", &FunctionUtil::CommandLineArgs)
      .doc("A free slot for the command line")
      .staticField("ServerAddr", &FunctionUtil::ServerAddr)
      .doc("The server address given on the desktop command line")
      .staticProperty("supportsGyroscope", &FunctionUtil::supportsGyroscope, &FunctionUtil::setSupportsGyroscope)
      .doc("Whether the device has a gyroscope (read once)");
}

void exportTransforms(Cls& cls) {
  exportSet<&FunctionUtil::SetScale>(cls, "SetScale", "Sets the local scale");
  exportGet<&FunctionUtil::GetScale>(cls, "GetScale", "x, y, z of the local scale");
  // Written out instead of using exportSet because it has a third form that takes a vector. That
  // form exists for a scene object only; with a transform the script passes three numbers. The
  // lists in overloadParams follow the order of the lambdas, so a new overload needs its list at
  // the same place.
  cls.overloads(
         "SetPosition",
         [](GameObject& g, float x, float y, float z) { FunctionUtil::SetPosition(*g.transform(), x, y, z); },
         [](Transform& t, float x, float y, float z) { FunctionUtil::SetPosition(t, x, y, z); },
         [](GameObject& g, engine::Vector3 v) { FunctionUtil::SetPosition(*g.transform(), v.x, v.y, v.z); })
      .doc("Sets the local position, from three numbers or a vector")
      .overloadParams({{"obj", "x", "y", "z"}, {"obj", "x", "y", "z"}, {"obj", "position"}});
  exportGet<&FunctionUtil::GetPosition>(cls, "GetPosition", "x, y, z of the local position");
  // The Global pair works in world space, while the other accessors here work relative to the
  // parent. The two agree only where the parents add no offset, turn or scale: under a parent
  // moved to x = 10, a local x of 2 is a world x of 12.
  exportSet<&FunctionUtil::SetGlobalPosition>(cls, "SetGlobalPosition", "Sets the world position");
  exportGet<&FunctionUtil::GetGlobalPosition>(cls, "GetGlobalPosition", "x, y, z of the world position");
  exportSet<&FunctionUtil::SetRotation>(cls, "SetRotation", "Sets the local Euler angles (degrees)");
  exportGet<&FunctionUtil::GetRotation>(cls, "GetRotation", "x, y, z of the local Euler angles (degrees)");
}

// These are bound straight to FunctionUtil's functions, without the object-or-transform pairs that
// exportGet and exportSet make. The C++ signature alone decides which arguments a script may pass,
// so changing one there changes the script API.
void exportMath(Cls& cls) {
  cls.function("QuaternionMul", &FunctionUtil::QuaternionMul)
      .doc("q1 * q2")
      .params({"q1", "q2"})
      .function("QuaternionMulVector", &FunctionUtil::QuaternionMulVector)
      .doc("v rotated by q")
      .params({"q", "v"})
      .function("QuaternionLookRotation", &FunctionUtil::QuaternionLookRotation)
      .doc("The look rotation of forward and up as a Vector4 (x, y, z, w)")
      .params({"forward", "up"})
      .function("QuaternionLerp", &FunctionUtil::QuaternionLerp)
      .doc("Eases the world rotation toward the look rotation of (x, y, z) by dt (0..1)")
      .params({"transform", "x", "y", "z", "dt"})
      .function("TransformRotate", &FunctionUtil::TransformRotate)
      .doc("Turns by Euler degrees in world space (0) or the transform's own (1)")
      .params({"transform", "x", "y", "z", "spaceType"})
      .function("LookAt", &FunctionUtil::LookAt)
      .doc("Turns the transform to face a world point")
      .params({"transform", "x", "y", "z"})
      .function("GetObjDirection", &FunctionUtil::GetObjDirection)
      .doc("x, y, z of the world axis: 3 right, 2 up, any other value forward")
      .params({"transform", "dirType"});
}

// Entries that must cope with odd arguments take them loosely. isNull receives the raw value, so
// nil or a destroyed object reaches the test instead of having to convert to a typed parameter
// first. SetParent has one form for two scene objects and one for two transforms, with none for a
// mix. SetDontDestroyOnLoad takes a component as well and passes on the object it sits on.
void exportScene(Cls& cls) {
  cls.function("isNull", [](luabind::Value v) { return luabind::isNull(v); })
      .doc("Whether the object is nil or already destroyed")
      .params({"obj"})
      .overloads(
          "SetParent", [](GameObject& c, GameObject& p) { FunctionUtil::SetParent(*c.transform(), *p.transform()); },
          [](Transform& c, Transform& p) { FunctionUtil::SetParent(c, p); })
      .doc("Parents the child to the parent, keeping its world placement")
      .params({"child", "parent"})
      .function("SetObjectActive", &FunctionUtil::SetObjectActive)
      .doc("Activates or deactivates the object")
      .params({"obj", "active"})
      .overloads(
          "SetDontDestroyOnLoad", [](GameObject& g) { FunctionUtil::SetDontDestroyOnLoad(g); },
          [](engine::Component& c) { FunctionUtil::SetDontDestroyOnLoad(*c.gameObject()); })
      .doc("Keeps the object (or a component's object) across scene loads")
      .params({"obj"})
      .function("GetLayerNameToNum", &FunctionUtil::GetLayerNameToNum)
      .doc("The layer number of a name, -1 for a name that is not a layer")
      .params({"name"})
      .function("SetStruct2LuaParma",
                [](luabind::Value obj, ICSStruct2Lua& converter) {
                  // The object arrives as a raw value, so nil or another type becomes a null
                  // pointer here. The converter comes in by its base class, so one entry serves
                  // positions, rotations and scales: SetValue picks what to copy.
                  FunctionUtil::SetStruct2LuaParma(TransformOrNone(obj), converter);
                })
      .doc("Asks the converter to take its value from the object (a transform; anything else changes nothing)")
      .params({"object", "converter"})
      .function("SetAnimatorInteger", &FunctionUtil::SetAnimatorInteger)
      .doc("Sets an integer parameter of the animator")
      .params({"animator", "key", "value"})
      .function("ChangeDefaultAnimationClip", &FunctionUtil::ChangeDefaultAnimationClip)
      .doc("Installs an override controller in which the entry clip's state plays the default clip")
      .params({"animator", "defaultAct", "entryAct"})
      .function("SetPlayableDirectorHandler", &FunctionUtil::SetPlayableDirectorHandler)
      .doc("Adds callback(director) to the director's stopped (0), played (1) or paused (2) event")
      .params({"director", "callback", "type"})
      .function("SampleNavMeshPosition", &FunctionUtil::SampleNavMeshPosition)
      .doc("found, x, y, z: the nearest navigation mesh point within maxDistance in the area mask")
      .params({"x", "y", "z", "maxDistance", "areaMask"});
}

// These entries add no checks or defaults of their own. Rules on the arguments, such as 1, 2 or 4
// bone weights in SetBlendWeight, belong to FunctionUtil's functions.
void exportDevice(Cls& cls) {
  cls.function("CopyText", &FunctionUtil::CopyText)
      .doc("Puts the text on the clipboard")
      .params({"text"})
      .function("GetGuid", &FunctionUtil::GetGuid)
      .doc("A new random GUID, 8-4-4-4-12 lowercase hex digits")
      .function("EnabledGyroscope", &FunctionUtil::EnabledGyroscope)
      .doc("Switches the gyroscope on or off")
      .params({"enabled"})
      .function("GetGyroscopeAttitude", &FunctionUtil::GetGyroscopeAttitude)
      .doc("The gyroscope's attitude")
      .function("GetGyroscopeRotationRateUnbiased", &FunctionUtil::GetGyroscopeRotationRateUnbiased)
      .doc("The gyroscope's unbiased rotation rate, radians per second")
      .function("GetMilliseconds", &FunctionUtil::GetMilliseconds)
      .doc("Milliseconds since 1970-01-01 00:00 UTC")
      .function("SetFrameRate", &FunctionUtil::SetFrameRate)
      .doc("The engine's target frame rate")
      .params({"fps"})
      .function("SetBlendWeight", &FunctionUtil::SetBlendWeight)
      .doc("Bone weights per vertex in skinning: 1, 2 or 4")
      .params({"num"});
}

}  // namespace

// Builds one script class out of nine helpers. The builder is passed by reference and stays open
// from beginClass to endClass, so a new helper has to be called between the two.
void OpenFunctionUtilLuaApi(luabind::State& state) {
  // The converter classes are registered before FunctionUtil, whose SetStruct2LuaParma takes one
  // of them as an argument.
  OpenConverterLuaApi(state);
  luabind::Module m(state);
  auto cls = m.beginClass<FunctionUtil>("FunctionUtil");
  cls.doc("The scripts' toolbox: transforms, UI points, tweens, rotations, devices");
  exportFields(cls);
  exportTransforms(cls);
  exportMath(cls);
  exportScene(cls);
  exportDevice(cls);
  ExportFunctionUtilUi(cls);
  ExportFunctionUtilFiles(cls);
  ExportFunctionUtilVideo(cls);
  ExportFunctionUtilAudio(cls);
  // Closes the class after the last helper has added its entries.
  cls.endClass();
}

}  // namespace vastmoor
