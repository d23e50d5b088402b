#include "framework/lua/LuaTimer.h"

#include "engine/Time.h"

namespace vastmoor {

void LuaTimer::Update() {
  if (!_callback) return;
  const auto& t = engine::Time::current();
  auto cb = _callback;  // the callback may replace itself
  cb(t.deltaTime(), t.unscaledDeltaTime());
}

}  // namespace vastmoor
