// GameLoader, GLuaComponent, UiLuaUtil and WriteForestCfgLua for the scripts.
#include <lua.hpp>

#include <stdexcept>

#include "framework/assets/GameLoader.h"
#include "framework/assets/UiLuaUtil.h"
#include "framework/assets/WriteForestCfgLua.h"
#include "framework/lua/GLuaComponent.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/LuaComponents.h"
#include "luabind/Core.h"
#include "luabind/Module.h"
#include "luabind/State.h"
#include "ui/GButton.h"
#include "ui/GComponent.h"

namespace vastmoor {

namespace {

// A maker of the UI component class whose class table `v` is.
UiLuaUtil::Creator creatorOf(luabind::Value v) {
  lua_State* L = v.L;
  // Made absolute because the pushes below would shift the meaning of a negative index.
  const int index = lua_absindex(L, v.index);
  if (lua_type(L, index) == LUA_TTABLE) {
    const auto& core = luabind::detail::core(L);
    // Searches the registered classes for the one whose class table is the very table passed in;
    // the list may contain null entries.
    for (const auto* cls : core.classes) {
      if (!cls) continue;
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classRef);
      // Compares by identity without running metamethods. The pushed table is popped before the
      // result is used, so the stack is balanced on each way out of the loop.
      const bool same = lua_rawequal(L, -1, index) != 0;
      lua_pop(L, 1);
      if (!same) continue;
      using luabind::detail::typeIdOf;
      // The type must match exactly: a class derived from one of these three is not accepted. The
      // makers capture nothing, so they can outlive this call and the Lua stack.
      if (cls->typeId == typeIdOf<GLuaComponent>()) return [] { return std::make_shared<GLuaComponent>(); };
      if (cls->typeId == typeIdOf<ui::GButton>()) return [] { return std::make_shared<ui::GButton>(); };
      if (cls->typeId == typeIdOf<ui::GComponent>()) return [] { return std::make_shared<ui::GComponent>(); };
      // The table belongs to a registered class that is not allowed as a base, so searching on is
      // pointless and control falls to the throw below, as it does for a value that is not a
      // table.
      break;
    }
  }
  throw std::runtime_error("UiLuaUtil.SetExtension: baseType must be GLuaComponent, UI.GComponent or UI.GButton");
}

}  // namespace

// Registers the UI classes for the scripts. SetExtension is the one that needs a conversion: the
// script passes a class table, while UiLuaUtil expects a maker function.
void OpenUiLoaderLuaApi(luabind::State& state) {
  RegisterLuaComponentType<WriteForestCfgLua>("WriteForestCfgLua");
  luabind::Module m(state);
  m.beginClass<GameLoader, ui::GLoader>("GameLoader")
      .doc("The toolkit's image loader: external addresses are texture files found through the search paths")
      .field("prePath", &GameLoader::prePath)
      .doc("Put before the address when looking it up (\"texture/\")")
      .field("autoFree", &GameLoader::autoFree)
      .doc("Disposes a texture the loader lets go of")
      .endClass();
  m.beginClass<GLuaComponent, ui::GComponent>("GLuaComponent")
      .doc("A UI component that calls the function in its user data slot once it is built")
      .endClass();
  m.beginClass<UiLuaUtil>("UiLuaUtil")
      .doc("Lua-extended UI components")
      .function("SetExtension",
                [](const std::string& url, luabind::Value baseType, UiLuaUtil::ExtendFunc extendFunc) {
                  // creatorOf runs during the script's own call, while the stack index in baseType
                  // is still valid. Only the maker is kept, and a wrong base type fails here
                  // instead of when an item is first built.
                  UiLuaUtil::SetExtension(url, creatorOf(baseType), std::move(extendFunc));
                })
      .params({"url", "baseType", "extendFunc"})
      .doc("Items of url are built as new baseType objects that call extendFunc(component) once built")
      .function("SetExtendFunc", &UiLuaUtil::SetExtendFunc)
      .params({"comp", "extendFunc"})
      .doc("Puts extendFunc into comp's user data slot")
      .endClass();
  // BuildText writes the default into the field itself, so a grid of 0 reads as 2 after the first
  // run.
  m.beginClass<WriteForestCfgLua, engine::Behaviour>("WriteForestCfgLua")
      .doc("Editor tool: on start writes its children's placements by grid cell to ForestSceneCfg.lua")
      .field("grid", &WriteForestCfgLua::grid)
      .doc("Cell edge in world units (0: 2)")
      .endClass();
}

}  // namespace vastmoor
