// The value converters and CSGameUtil for the scripts:
//   local p = Position2Lua.New(); p:SetValue(obj.transform); print(p.x, p.y, p.z)
#include <string>

#include "engine/Transform.h"
#include "framework/luaapi/CSGameUtil.h"
#include "framework/luaapi/Struct2Lua.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

// Declared by hand, so the parameter type must match the definition or linking fails. It has to
// stay outside the unnamed namespace below, which would make it a different function local to this
// file.
const engine::Transform* TransformOrNone(luabind::Value v);

namespace {

// Registers one converter type with three fields. T needs public members x, y and z. Naming
// ICSStruct2Lua as the base is what lets scripts call SetValue on the object, since it is not
// registered here.
template <class T>
void exportXyz(luabind::Scope& m, const char* name, const char* summary) {
  m.beginClass<T, ICSStruct2Lua>(name)
      .doc(summary)
      .template constructors<luabind::Ctor<>>()
      .doc("A converter with every field 0")
      .field("x", &T::x)
      .doc("x as last copied")
      .field("y", &T::y)
      .doc("y as last copied")
      .field("z", &T::z)
      .doc("z as last copied")
      .endClass();
}

// The same for converters that also have a w, which the rotations need for their quaternion.
template <class T>
void exportXyzw(luabind::Scope& m, const char* name, const char* summary) {
  m.beginClass<T, ICSStruct2Lua>(name)
      .doc(summary)
      .template constructors<luabind::Ctor<>>()
      .doc("A converter with every field 0")
      .field("x", &T::x)
      .doc("x as last copied")
      .field("y", &T::y)
      .doc("y as last copied")
      .field("z", &T::z)
      .doc("z as last copied")
      .field("w", &T::w)
      .doc("w as last copied")
      .endClass();
}

}  // namespace

// Registers the converters' base class first, then the five converters that name it as their base,
// then CSGameUtil. SetValue takes a raw Lua value instead of a transform, so nil or a wrong type
// reaches TransformOrNone rather than having to convert to a transform argument first.
void OpenConverterLuaApi(luabind::State& state) {
  luabind::Module m(state);
  m.beginClass<ICSStruct2Lua>("ICSStruct2Lua")
      .doc("A converter that copies a transform's values into plain number fields")
      .method("SetValue", [](ICSStruct2Lua& c, luabind::Value obj) { c.SetValue(TransformOrNone(obj)); })
      .doc("Copies from a transform; anything else (nil too) leaves the fields as they were")
      .params({"obj"})
      .endClass();
  // The name in quotes is the one scripts use, so renaming the C++ type alone leaves them working.
  exportXyz<Position2Lua>(m, "Position2Lua", "World position as x, y, z");
  exportXyz<LocalPosition2Lua>(m, "LocalPosition2Lua", "Local position as x, y, z");
  exportXyzw<Rotation2Lua>(m, "Rotation2Lua", "World rotation as x, y, z, w");
  exportXyzw<LocalRotation2Lua>(m, "LocalRotation2Lua", "Local rotation as x, y, z, w");
  exportXyz<LocalScale2Lua>(m, "LocalScale2Lua", "Local scale as x, y, z");

  // The lambdas exist because the C++ functions take string_view: a std::string parameter owns the
  // text for the length of the call. Base64Encode and UrlEncode are not registered, so scripts
  // reach them only through GetBase64Md5.
  m.beginClass<CSGameUtil>("CSGameUtil")
      .doc("Platform name, MD5 digests and Base64")
      .function("GetRuntimePlatform", &CSGameUtil::GetRuntimePlatform)
      .doc("The engine's platform number (Engine.RuntimePlatform)")
      .function("GetDevice", &CSGameUtil::GetDevice)
      .doc("\"ios\", \"android\", \"webgl\", else \"windows\"")
      .function("GetMd5", [](const std::string& s) { return CSGameUtil::GetMd5(s); })
      .doc("MD5 of the text's bytes as 32 lowercase hex digits")
      .params({"str"})
      .function("GetBase64Md5", [](const std::string& d, bool enc) { return CSGameUtil::GetBase64Md5(d, enc); })
      .doc("Base64 of the MD5 of the bytes; with isEncode, URL-encoded as a form field")
      .params({"data", "isEncode"})
      .function("GetBytesByBase64Str", [](const std::string& s) { return CSGameUtil::GetBytesByBase64Str(s); })
      .doc("The bytes of standard Base64 text; raises for text that is not Base64")
      .params({"str"})
      .endClass();
}

}  // namespace vastmoor
