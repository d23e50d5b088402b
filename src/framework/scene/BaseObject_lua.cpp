// BaseObject for the scripts, and BaseObject.Extend: a script class whose LoadComplete and
// Dispose the object calls. Every operation on a disposed object, or one whose container a
// scene load destroyed, raises a Lua error naming the object.
#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>

#include "framework/luaapi/EngineConv.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/engine/UiConv.h"
#include "framework/scene/BaseObject.h"
#include "luabind/Function.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {
namespace {

// Calls cls[name](self) when the script class has that function; a raising one is logged.
constexpr const char* kHookChunk = R"(local cls, self, name = ...
local f = cls[name]
if type(f) == "function" then f(self) end)";

// Builds a script class on BaseObject. An instance is a table: its own fields, then the
// class's functions, then the native object's members (methods called on the instance reach
// the native one). LoadComplete and Dispose always go to the native object, which calls the
// class's functions of those names.
constexpr const char* kExtendChunk = R"(local New = ...
return function(cls)
  cls = cls or {}
  local meta = {}
  meta.__index = function(t, k)
    if k ~= "Dispose" and k ~= "LoadComplete" then
      local v = cls[k]
      if v ~= nil then return v end
    end
    local base = rawget(t, "base")
    local v = base[k]
    if type(v) == "function" then
      return function(self, ...)
        if self == t then return v(base, ...) end
        return v(self, ...)
      end
    end
    return v
  end
  local function new(name, uid, sceneType)
    local self = setmetatable({}, meta)
    local base = New(name, uid, sceneType)
    rawset(self, "base", base)
    base:SetScript(self, cls)
    return self
  end
  rawset(cls, "New", new)
  setmetatable(cls, {__call = function(_, ...) return new(...) end})
  return cls
end)";

// The type scripts really get: a BaseObject that also holds the instance table and its class, and
// forwards LoadComplete and Dispose to the class. Without SetScript both references stay empty,
// the hooks do nothing, and it behaves like a plain BaseObject.
class ScriptBaseObject : public BaseObject {
 public:
  using BaseObject::BaseObject;

  // From here until Dispose the object holds the instance table while the table's "base" field
  // holds the object, so neither goes away on its own.
  void SetScript(luabind::Ref self, luabind::Ref cls) {
    self_ = std::move(self);
    class_ = std::move(cls);
  }
  const luabind::Ref& script() const { return self_; }

  void LoadComplete() override { hook("LoadComplete"); }
  void Dispose() override {
    // disposing_ covers the time when the script's Dispose is running and isDisposed is still
    // false. A self:Dispose() made there comes back to this method and returns here instead of
    // recursing.
    if (isDisposed() || disposing_) return;
    disposing_ = true;
    // Runs before the base class tears anything down, so the script's Dispose can still use the
    // container, the model and every checked method.
    hook("Dispose");
    disposing_ = false;
    // Sets isDisposed, which takes over from disposing_ in turning away later calls.
    BaseObject::Dispose();
    // The script's table and the object hold each other: let both go.
    self_.release();
    class_.release();
  }

 private:
  // Compiles the small chunk and calls it with the class, the instance and the function name, in
  // the order the chunk unpacks them. The lookup happens at call time, so functions added to the
  // class after the instance was made are found too.
  void hook(const char* name) {
    // Empty for an object that was not extended, and again after Dispose has released it.
    if (!class_) return;
    lua_State* L = class_.state();
    if (luaL_loadstring(L, kHookChunk) != LUA_OK) {
      // On failure the loader leaves an error message on the stack; popping it keeps the stack
      // balanced.
      lua_pop(L, 1);
      return;
    }
    luabind::Function<void(const luabind::Ref&, const luabind::Ref&, std::string)> fn(luabind::Ref::pop(L));
    fn(class_, self_, name);
  }

  luabind::Ref self_, class_;
  bool disposing_ = false;
};

using B = ScriptBaseObject;

// Gate for script calls. It returns its argument so that it can be put in front of a member
// access, and throws otherwise. The disposed test comes first, so a disposed object is reported as
// such and not as one that lost its container. Dispose, script, _uid and _isDisposed are bound
// without it because they must work in those states.
B& live(B& b) {
  if (b.isDisposed())
    throw std::runtime_error("BaseObject '" + b.name() + "' (uid " + std::to_string(b.uid()) +
                             ") was disposed: no operation may follow Dispose");
  if (!b.container())
    throw std::runtime_error("BaseObject '" + b.name() + "' (uid " + std::to_string(b.uid()) +
                             ") lost its container (destroyed, e.g. by a scene load)");
  return b;
}

// A method that checks the object first.
template <class R, class... A>
auto checked(R (BaseObject::*op)(A...)) {
  // The member pointer is captured by value, and R and A are deduced from it, so the lambda has
  // the method's own parameter list with the object in front. A keeps reference types: a const
  // std::string& parameter is passed on without another copy, while a by-value one such as
  // TweenMove's callback is moved.
  return [op](B& self, A... a) -> R { return (live(self).*op)(std::forward<A>(a)...); };
}
template <class R, class... A>
auto checked(R (BaseObject::*op)(A...) const) {
  // Same wrapper for const methods such as GetPosition, whose pointers have a different type and
  // do not match the overload above.
  return [op](B& self, A... a) -> R { return (live(self).*op)(std::forward<A>(a)...); };
}

}  // namespace

// Registers the class in an order that matters: the constructor first, then the Extend builder,
// which fetches BaseObject.New while this function is still running, then the methods and
// properties.
void OpenBaseObjectLuaApi(luabind::State& state) {
  using engine::Vector3;
  luabind::Module m(state);
  // Bound as B and not as BaseObject, so every object a script constructs can take hooks through
  // SetScript.
  auto cls = m.beginClass<B>("BaseObject");
  cls.doc(
         "A light scene object: a container named after it, a model from a bundle, moves, turns, scales, "
         "named clips and a UI label that follows it; BaseObject(name, uid, sceneType). Extend it in Lua: "
         "`local Hero = BaseObject.Extend({})`, then `function Hero:LoadComplete() ... end` and "
         "`function Hero:Dispose() ... end`; `local h = Hero(name, uid, sceneType)` is a table with its own "
         "fields, the class's functions and every BaseObject member (`h:CreateObject(ab, res)`; `h.base` is the "
         "native object). The object calls the class's LoadComplete after each model is set up, and "
         "`h:Dispose()` runs the class's Dispose and then disposes the object (Dispose inside it does nothing "
         "more). An extended object lives until it is disposed. Any use after Dispose is an error")
      .constructor<std::string, uint32_t, int>()
      .doc("Creates the container and registers the label key \"BaseObject\" + uid; a uid in use is an error")
      .params({"name", "uid", "sceneType"});

  // The class builder, closed over BaseObject.New.
  lua_State* L = state.lua();
  // Shared because the Extend function registered below outlives this call and needs the builder
  // each time it runs.
  auto builder = std::make_shared<luabind::Ref>();
  if (luaL_loadstring(L, kExtendChunk) == LUA_OK) {
    // The stack goes from chunk to chunk, BaseObject, New; removing the middle entry leaves chunk,
    // New, ready for a call with one argument. The chunk keeps New as an upvalue and returns the
    // function that turns a table into a class.
    lua_getglobal(L, "BaseObject");
    lua_getfield(L, -1, "New");
    lua_remove(L, -2);
    if (lua_pcall(L, 1, 1, 0) == LUA_OK)
      *builder = luabind::Ref::pop(L);
    else
      lua_pop(L, 1);
  } else {
    lua_pop(L, 1);
  }
  cls.function("Extend",
               [builder](luabind::Value c) -> luabind::Ref {
                 // Checked here so that a wrong argument is named clearly, before the builder
                 // tries to index it.
                 if (!c.isNil() && c.type() != LUA_TTABLE)
                   throw std::runtime_error("BaseObject.Extend: the class must be a table or nil");
                 luabind::Ref target;
                 if (c.isNil()) {
                   lua_newtable(c.L);
                   target = luabind::Ref::pop(c.L);
                 } else {
                   // Refers to the caller's own table, which is extended in place: the value
                   // returned is that same table, so functions already in it stay.
                   target = luabind::Ref::fromStack(c.L, c.index);
                 }
                 // The call wrapper takes over the reference it is given, so it gets a copy and
                 // the builder remains for the next Extend.
                 luabind::Function<luabind::Ref(const luabind::Ref&)> build(builder->copy());
                 auto made = build(target);
                 if (!made) throw std::runtime_error("BaseObject.Extend: the class could not be built");
                 return std::move(*made);
               })
      .doc("Makes cls (or a new table) a script class on BaseObject and returns it; see the class description")
      .params({"cls"});
  // Called by the class's New right after the native object is made, so the hooks are in place
  // before the script can ask for a model.
  cls.method("SetScript",
             [](B& self, luabind::Ref instance, luabind::Ref scriptClass) {
               live(self).SetScript(std::move(instance), std::move(scriptClass));
             })
      .doc("Used by Extend: the instance table and the class whose LoadComplete and Dispose the object calls")
      .params({"instance", "scriptClass"});
  // The explicit return type hands out the stored reference; without it the lambda would return by
  // value and have to copy it. Not gated, so it can be read after Dispose, when the reference has
  // been released.
  cls.property("script", [](B& self) -> const luabind::Ref& { return self.script(); })
      .doc("The instance table of an extended object, or nil");

  // Not gated: a second call returns quietly instead of raising, and an object whose container is
  // already gone can still give up its label key.
  cls.method("Dispose", [](B& self) { self.Dispose(); })
      .doc("Destroys the model and the container and unregisters the label (the class's Dispose first); once only");
  // A virtual call, so a script calling this on an extended object runs its class's function
  // directly, whether or not a model has arrived.
  cls.method("LoadComplete", [](B& self) { live(self).LoadComplete(); })
      .doc("Called after each model is set up; the class's LoadComplete of an extended object");
  cls.method("CreateObject", checked(&BaseObject::CreateObject))
      .doc("Loads the template resName of bundle abName into the container; a newer request replaces this one")
      .params({"abName", "resName"});
  cls.method("SetPosition", checked(&BaseObject::SetPosition))
      .doc("Sets the container's local position")
      .params({"x", "y", "z"});
  cls.method("SetRotation", checked(&BaseObject::SetRotation))
      .doc("Sets the container's local Euler angles in degrees")
      .params({"x", "y", "z"});
  // SetScale is overloaded, so its plain address is ambiguous for checked; two lambdas pick the
  // version and do the check themselves. SetScale(2) gives (2, 2, 2).
  cls.methodOverloads(
         "SetScale", [](B& self, float size) { live(self).SetScale(size); },
         [](B& self, float x, float y, float z) { live(self).SetScale(x, y, z); })
      .doc("Sets the container's local scale: uniform, or per axis")
      .overloadParams({{"size"}, {"x", "y", "z"}});
  cls.method("GetPosition", checked(&BaseObject::GetPosition)).doc("The container's local position");
  cls.method("GetRotation", checked(&BaseObject::GetRotation)).doc("The container's local Euler angles");
  cls.method("GetScale", checked(&BaseObject::GetScale)).doc("The container's local scale");
  cls.method("SetLayer", checked(&BaseObject::SetLayer))
      .doc("Sets the layer of the container and the model's root")
      .params({"layer"});
  cls.method("LookAt", checked(&BaseObject::LookAt))
      .doc("Turns the container to face a world point")
      .params({"worldPoint"});
  cls.method("SetAnimator", checked(&BaseObject::SetAnimator))
      .doc("Plays the named clip unless it is the one last asked for (also before the model arrives); val is unused")
      .params({"key", "val"});
  // The speed is stored even when the call raises because the present model lacks the clip.
  cls.method("SetAnimatorFloat", checked(&BaseObject::SetAnimatorFloat))
      .doc("Sets the speed of the named clip, now and for every model to come; a clip the model lacks is an error")
      .params({"key", "val"});
  // The callback is skipped if the native object has been destroyed before the move ends.
  cls.method("TweenMove", checked(&BaseObject::TweenMove))
      .doc("Moves the container to (x, y, z) over duration seconds with ease number easeType, then calls back")
      .params({"x", "y", "z", "duration", "easeType", "callBack"});
  cls.method("SetUIObject", checked(&BaseObject::SetUIObject))
      .doc("The label that follows the object, and its offsets (only offsetY applies, in world units)")
      .params({"uiObject", "offsetX", "offsetY"});
  cls.method("UpdateUIPosition", checked(&BaseObject::UpdateUIPosition))
      .doc("Centres the label on the screen point above the object, its top edge on the point");

  cls.property("container", [](B& self) { return live(self).container(); }).doc("The container object");
  // Nil until the first load is answered, so scripts should reach for it from LoadComplete on.
  cls.property("modelObject", [](B& self) { return live(self).modelObject(); })
      .doc("The newest model instance, or nil");
  cls.property("uiObject", [](B& self) { return live(self).uiObject(); }).doc("The label, or nil");
  cls.property("_camera", [](B& self) { return live(self).camera(); }).doc("The camera the label is placed with");
  cls.property("_animation", [](B& self) { return live(self).animation(); })
      .doc("The model's clip-list animation component, or nil");
  cls.property("_abName", [](B& self) { return live(self).abName(); }).doc("Bundle of the model last asked for");
  cls.property("_resName", [](B& self) { return live(self).resName(); }).doc("Asset of the model last asked for");
  cls.property("_animationKey", [](B& self) { return live(self).animationKey(); }).doc("The clip last asked for");
  // The lambda returns the map by value, so a script changing the result does not alter the stored
  // speeds; SetAnimatorFloat does that.
  cls.property("_animationFloatDic", [](B& self) { return live(self).animationSpeeds(); })
      .doc("Clip name -> speed asked for");
  cls.property("_layer", [](B& self) { return live(self).layer(); }).doc("The layer given");
  cls.property("_sceneType", [](B& self) { return live(self).sceneType(); }).doc("The SceneType given");
  cls.property("_uiOffsetX", [](B& self) { return live(self).uiOffsetX(); }).doc("Horizontal label offset (unused)");
  cls.property("_uiOffsetY", [](B& self) { return live(self).uiOffsetY(); }).doc("Label height above the object");
  cls.property("_uid", [](B& self) { return self.uid(); }).doc("The uid given");
  // Must stay ungated: live would raise in exactly the case where the answer is true.
  cls.property("_isDisposed", [](B& self) { return self.isDisposed(); }).doc("Whether Dispose ran");
  cls.endClass();
}

}  // namespace vastmoor
