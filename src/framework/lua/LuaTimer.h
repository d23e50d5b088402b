#pragma once
// Calls a script callback every frame with the scaled and the unscaled time step.
#include <functional>

#include "engine/Component.h"

namespace vastmoor {

class LuaTimer : public engine::Cloneable<LuaTimer> {
public:
  using Callback = std::function<void(float, float)>;

  // Replaces any earlier callback.
  void SetTimerCallback(Callback callback) { _callback = std::move(callback); }

protected:
  void Update() override;

private:
  Callback _callback;
};

}  // namespace vastmoor
