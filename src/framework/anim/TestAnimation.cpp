/*
 * Drives an Animator's "State" parameter from two keypad keys and from named animation events.
 * Start finds the Animator and the event receiver on the same object and hooks itself to the
 * receiver; key presses and events then both go through setState, which logs a missing Animator or
 * parameter.
 */
#include "framework/anim/TestAnimation.h"

#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/anim/Animator.h"
#include "engine/assets/ComponentRegistry.h"
#include "framework/anim/AnimationEventRecv.h"

namespace vastmoor {

void TestAnimation::Start() {
  engine::GameObject* g = gameObject();
  if (!g) return;
  anm = g->GetComponent<engine::Animator>();
  evetRecv = g->GetComponent<AnimationEventRecv>();
  if (AnimationEventRecv* r = evetRecv.get()) {
    // The receiver may outlive this component, so the callback holds a Ref and does nothing once
    // the component is gone.
    engine::Ref<TestAnimation> self(this);
    // This replaces the receiver's by-name callback; timed events with a nonzero id go to the
    // integer one and don't arrive here.
    r->SetLuaCallback([self](const std::string& key) {
      if (TestAnimation* t = self.get()) t->OnAnimationEvent(key);
    });
  }
}

void TestAnimation::Update() {
  const engine::Input& in = engine::Input::current();
  if (in.GetKeyDown(engine::KeyCode::Keypad1))
    setState(3001);
  else if (in.GetKeyDown(engine::KeyCode::Keypad2))
    setState(30011);
}

void TestAnimation::OnAnimationEvent(const std::string& key) {
  std::vector<std::string> pieces(1);
  for (char ch : key) {
    if (ch == '_')
      pieces.emplace_back();
    else
      pieces.back() += ch;
  }
  if (pieces.size() < 3) {
    engine::Log::error("TestAnimation: animation event \"" + key + "\" has fewer than three '_' pieces");
    return;
  }
  // Only the third piece counts, so "model_variant_move_2" matches; empty pieces are counted too,
  // so "__move" does as well.
  if (pieces[2] == "move") setState(3011);
}

void TestAnimation::setState(int value) {
  engine::Animator* a = anm.get();
  engine::GameObject* g = gameObject();
  const std::string who = g ? g->name() : std::string("?");
  if (!a) {
    engine::Log::error("TestAnimation on \"" + who + "\": no Animator");
    return;
  }
  if (!a->SetInteger("State", value))
    engine::Log::error("TestAnimation on \"" + who + "\": the animator has no \"State\" parameter");
}

void TestAnimation::Register() {
  engine::ComponentRegistry::Register("TestAnimation", [] { return std::make_unique<TestAnimation>(); });
}

}  // namespace vastmoor
