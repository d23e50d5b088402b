#pragma once
// Enumerators and coroutines as the scripts see them (Engine.Enumerator, Behaviour:StartCoroutine).
#include <memory>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Task.h"
#include "luabind/Convert.h"

namespace vastmoor::exports {

// A value holding a shared walk: copies step the same sequence, as a reference type does.
struct Enumerator {
  struct Source;
  std::shared_ptr<Source> source;
};

struct WaitForSeconds {
  float seconds = 0.0f;
  explicit WaitForSeconds(float s = 0.0f) : seconds(s) {}
};
struct WaitForEndOfFrame {};

struct Coroutine {
  engine::Ref<engine::Behaviour> owner;
  engine::TaskHandle handle;
};

// Runs an Enumerator, or a Lua function as one, on the behaviour's tasks: a step per frame, or
// after what the step yielded (WaitForSeconds, an AsyncOperation, a nested Enumerator). A Lua
// error ends the coroutine with an error line naming its object.
Coroutine StartCoroutine(engine::Behaviour& owner, luabind::Value routine);
void StopCoroutine(engine::Behaviour& owner, const Coroutine& c);
void StopAllCoroutines(engine::Behaviour& owner);

}  // namespace vastmoor::exports
