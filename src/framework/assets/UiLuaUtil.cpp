/*
 * Puts a script function into a component's user data slot, either for each item built from a url
 * or for one existing component. Both ways use slotValue, so the slot gets the same callable type.
 */
#include "framework/assets/UiLuaUtil.h"

#include "framework/lua/GLuaComponent.h"
#include "ui/GComponent.h"
#include "ui/UIObjectFactory.h"

namespace vastmoor {

namespace {

GLuaComponent::ExtendFunc slotValue(UiLuaUtil::ExtendFunc fn) {
  return [fn = std::move(fn)](const std::shared_ptr<ui::GComponent>& c) {
    // An empty function is tolerated and simply does nothing.
    if (fn) fn(c.get());
  };
}

}  // namespace

void UiLuaUtil::SetExtension(const std::string& url, Creator make, ExtendFunc extendFunc) {
  // The factory may call this lambda many times, so extendFunc is copied into each new component,
  // not moved.
  ui::UIObjectFactory::SetPackageItemExtension(url, [make = std::move(make), extendFunc]() {
    auto c = make();
    if (c) c->data = slotValue(extendFunc);
    return c;
  });
}

void UiLuaUtil::SetExtendFunc(ui::GComponent* comp, ExtendFunc extendFunc) {
  if (comp) comp->data = slotValue(std::move(extendFunc));
}

}  // namespace vastmoor
