#include "framework/lua/GLuaComponent.h"

namespace vastmoor {

void GLuaComponent::ConstructFromDescription(const nlohmann::json& item) {
  ui::GComponent::ConstructFromDescription(item);
  auto* fn = std::any_cast<ExtendFunc>(&data);
  if (!fn) return;  // any other value stays where it is
  ExtendFunc callback = std::move(*fn);
  data.reset();
  if (callback) callback(std::static_pointer_cast<ui::GComponent>(shared_from_this()));
}

}  // namespace vastmoor
