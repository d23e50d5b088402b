#pragma once
// A UI component that hands itself, once built from its package description, to the
// construction callback waiting in its user data slot.
#include <functional>
#include <memory>

#include "ui/GComponent.h"

namespace vastmoor {

class GLuaComponent : public ui::GComponent {
public:
  // What UiLuaUtil puts into the user data slot.
  using ExtendFunc = std::function<void(const std::shared_ptr<ui::GComponent>&)>;

  void ConstructFromDescription(const nlohmann::json& item) override;
};

}  // namespace vastmoor
