#pragma once
// Lets the scripts have chosen package items built as Lua-extended components: the creator puts
// the scripts' function into the new component's user data slot, and GLuaComponent calls it once
// the component is built.
#include <functional>
#include <memory>
#include <string>

namespace ui {
class GComponent;
}

namespace vastmoor {

class UiLuaUtil {
 public:
  using Creator = std::function<std::shared_ptr<ui::GComponent>()>;
  using ExtendFunc = std::function<void(ui::GComponent*)>;

  // Items of `url` are made by `make` (a new object of the base type) with extendFunc in the slot.
  static void SetExtension(const std::string& url, Creator make, ExtendFunc extendFunc);
  static void SetExtendFunc(ui::GComponent* comp, ExtendFunc extendFunc);
};

}  // namespace vastmoor
