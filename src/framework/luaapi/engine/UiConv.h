#pragma once
// How UI toolkit objects cross into Lua. Their owners hold them by std::shared_ptr, so Lua gets
// a handle that expires with the object ("attempt to use a destroyed GObject"). An object with
// no parent (just created, or removed) is also kept alive by the script's reference until the
// script drops it or calls Dispose. Parts of an object (listeners, controllers, transitions)
// cross as UiPart values that check their owner on each use.
#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/math/Vector2.h"
#include "luabind/Convert.h"
#include "ui/GButton.h"
#include "ui/GComponent.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GLoader.h"
#include "ui/GObject.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "ui/GTextInput.h"

namespace vastmoor::exports {

// UI points as Engine.Vector2 and back; both keep the toolkit's top-left origin.
inline engine::Vector2 ev(ui::Vec2 v) { return {v.x, v.y}; }
inline ui::Vec2 uv(const engine::Vector2& v) { return {v.x, v.y}; }

void PushUiObject(lua_State* L, ui::GObject* obj);
// Drops the script's own hold on the object at idx (after Dispose).
void ReleaseUiObject(lua_State* L, int idx);

template <class T>
struct UiPart {
  std::weak_ptr<const void> owner;
  T* part = nullptr;
  T& get() const {
    if (!part || owner.expired()) throw std::runtime_error("attempt to use a part of a destroyed UI object");
    return *part;
  }
};

template <class T>
UiPart<T> PartOf(const ui::GObject& owner, T* part) {
  return UiPart<T>{owner.weak_from_this(), part};
}

template <class T>
struct UiPointerConv {
  using Stored = T*;
  static constexpr bool optional = true;
  static T* get(lua_State* L, int idx) {
    return static_cast<T*>(luabind::detail::toObject(L, idx, luabind::detail::classOf<T>(L), true));
  }
  static T* pass(T* p) { return p; }
  static bool match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || luabind::Conv<T>::match(L, idx); }
  static int push(lua_State* L, T* p) {
    PushUiObject(L, p);
    return 1;
  }
  static std::string typeName(const luabind::detail::Core& c) { return luabind::Conv<T>::typeName(c) + "?"; }
};

template <class T>
struct UiSharedConv {
  static int push(lua_State* L, const std::shared_ptr<T>& p) {
    PushUiObject(L, p.get());
    return 1;
  }
  static std::string typeName(const luabind::detail::Core& c) { return luabind::Conv<T>::typeName(c) + "?"; }
};

}  // namespace vastmoor::exports

#define VASTMOOR_UI_CONV(T)                                          \
  template <>                                                        \
  struct luabind::Conv<T*> : vastmoor::exports::UiPointerConv<T> {}; \
  template <>                                                        \
  struct luabind::Conv<std::shared_ptr<T>> : vastmoor::exports::UiSharedConv<T> {};

VASTMOOR_UI_CONV(ui::GObject)
VASTMOOR_UI_CONV(ui::GComponent)
VASTMOOR_UI_CONV(ui::GRoot)
VASTMOOR_UI_CONV(ui::GButton)
VASTMOOR_UI_CONV(ui::GTextField)
VASTMOOR_UI_CONV(ui::GTextInput)
VASTMOOR_UI_CONV(ui::GLoader)
VASTMOOR_UI_CONV(ui::GImage)
VASTMOOR_UI_CONV(ui::GGraph)
#undef VASTMOOR_UI_CONV
