/*
 * Drives BaseAnimation clips without outside input and registers the driver types with their
 * description fields. Loading a description stores only object references; each Start turns them
 * into a BaseAnimation, and four of the five drivers then set a repeating timer. The timer
 * callbacks and Update resolve their references again on each call and skip the work when one is
 * gone. In the walking driver, Move and Update hand over to each other through the agent's stopped
 * flag.
 */
#include "framework/anim/AnimationControllers.h"

#include <memory>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/nav/NavMeshAgent.h"
#include "framework/anim/AnimatorRandom.h"

namespace vastmoor {

namespace {

// The driver's clip player: the one set, else the BaseAnimation on its own object. Null, with an
// error line, when there is none.
BaseAnimation* player(engine::Component& c, engine::Ref<BaseAnimation>& animation,
                      const engine::Ref<engine::GameObject>& named, const char* type) {
  // The result is stored through the reference parameter, which is where the later ticks read it.
  // A named object takes precedence, and if it has no BaseAnimation the driver's own object is not
  // tried.
  if (!animation.get()) {
    engine::GameObject* g = named.get() ? named.get() : c.gameObject();
    if (g) animation = g->GetComponent<BaseAnimation>();
  }
  BaseAnimation* a = animation.get();
  if (!a) {
    engine::GameObject* g = c.gameObject();
    engine::Log::error(std::string(type) + " on \"" + (g ? g->name() : std::string("?")) +
                       "\": no BaseAnimation; it does nothing");
  }
  return a;
}

}  // namespace

void AnimationController::Start() {
  BaseAnimation* a = player(*this, animation, animationObject, "AnimationController");
  if (!a) return;
  // Separate statements fix the order of the two draws; as arguments of one call their order would
  // be unspecified in C++.
  const float r = AnimatorRandom::Value();
  const float off = AnimatorRandom::Value();
  a->changeAnimation(r > 0.5f ? "stand" : "walk", off, false);
}

void AnimationController1::Start() {
  // Returning here also means no timer is set, so the error is logged once and not on each tick.
  if (!player(*this, animation, animationObject, "AnimationController1")) return;
  AddTimer(
      0.1f, [this] { Tick(); }, 3.0f);
}

void AnimationController1::Tick() {
  BaseAnimation* a = animation.get();
  if (!a) return;
  const float r = AnimatorRandom::Value();
  // The comparison is strict, so a draw of exactly 0.5 gives "walk".
  a->changeAnimation(r > 0.5f ? "stand" : "walk", 0.0f, isBlend);
}

void AnimationController2::Start() {
  if (!player(*this, animation, animationObject, "AnimationController2")) return;
  AddTimer(
      0.1f, [this] { Tick(); }, 3.0f);
}

void AnimationController2::Tick() {
  BaseAnimation* a = animation.get();
  if (!a) return;
  const float r = AnimatorRandom::Value();
  // The tests run from the highest threshold down: 0.8 gives "stand", 0.5 fails the first and
  // gives "attack", 0.2 gives "walk".
  a->changeAnimation(r > 0.7f ? "stand" : r > 0.4f ? "attack" : "walk", 0.0f, isBlend);
}

void AnimationController3::Start() {
  BaseAnimation* a = player(*this, animation, animationObject, "AnimationController3");
  if (!a) return;
  a->changeAnimation("stand", 0.0f, true);
  engine::GameObject* g = gameObject();
  if (g) {
    agent = g->GetComponent<engine::nav::NavMeshAgent>();
    e = g->GetComponent<AnimatorEvent>();
  }
  // A missing agent does not end Start: "stand" is already playing and the timer is still set, but
  // Move then returns at its first check.
  if (!agent.get())
    engine::Log::error("AnimationController3 on \"" + (g ? g->name() : std::string("?")) +
                       "\": no NavMeshAgent; it stays");
  if (AnimatorEvent* ev = e.get()) {
    // A key that already has an entry is left alone, so events set up beforehand are not joined by
    // these logging ones.
    if (!ev->eventObjList.count("stand"))
      ev->addEvent(0.5f, "stand", [](const std::string& key) { engine::Log::info("stand event:" + key); });
    if (!ev->eventObjList.count("walk"))
      ev->addEvent(0.5f, "walk", [](const std::string& key) { engine::Log::info("walk event:" + key); });
  }
  AddTimer(
      0.1f, [this] { Move(); }, 5.0f);
}

void AnimationController3::Move() {
  engine::nav::NavMeshAgent* n = agent.get();
  BaseAnimation* a = animation.get();
  engine::GameObject* g = gameObject();
  if (!n || !a || !g) return;
  // A draw of 0.25 gives -2.5. The square is centred on the world origin, not on the model, and
  // the height is the model's current one.
  const float x = AnimatorRandom::Value() * 10.0f - 5.0f;
  const float z = AnimatorRandom::Value() * 10.0f - 5.0f;
  n->SetDestination(engine::Vector3{x, g->transform()->position().y, z});
  // Clearing the flag turns on the arrival test in Update. If the model is still walking when the
  // next Move comes, it simply gets a new target.
  n->setIsStopped(false);
  a->changeAnimation("walk", 0.0f, true);
  if (AnimatorEvent* ev = e.get()) ev->startAnimator("walk", false);
}

void AnimationController3::Update() {
  engine::nav::NavMeshAgent* n = agent.get();
  BaseAnimation* a = animation.get();
  engine::GameObject* g = gameObject();
  if (!n || !a || !g || n->isStopped()) return;
  const engine::Vector3 p = g->transform()->position(), d = n->destination();
  const float dx = p.x - d.x, dz = p.z - d.z;
  // Arrival means less than 0.1 units away, compared as squares to avoid a root: dx = dz = 0.05
  // gives 0.005, which counts. Height is ignored, so a vertical gap to the destination cannot
  // block it.
  if (dx * dx + dz * dz >= 0.01f) return;
  // With the agent stopped, the next Update returns early, so "stand" starts once per walk and not
  // on every frame.
  n->setIsStopped(true);
  a->changeAnimation("stand", 0.0f, true);
  if (AnimatorEvent* ev = e.get()) ev->startAnimator("stand", false);
}

void AnimationController4::Start() {
  if (animation.empty()) {
    for (auto& g : animationObjects)
      if (engine::GameObject* o = g.get()) animation.emplace_back(o->GetComponent<BaseAnimation>());
  }
  // The driver's own object is used only if the list is still empty, that is, when none was set
  // and no named object resolved.
  if (animation.empty()) {
    engine::Ref<BaseAnimation> own;
    if (!player(*this, own, {}, "AnimationController4")) return;
    animation.push_back(own);
  }
  AddTimer(
      0.0f, [this] { Tick(); }, 4.0f);
}

void AnimationController4::Tick() {
  // Drawing once before the loop makes the whole group play the same clip.
  const float r = AnimatorRandom::Value();
  for (auto& ref : animation)
    if (BaseAnimation* a = ref.get()) a->changeAnimation(r > 0.5f ? "attack" : "idle", 0.0f, false);
}

void RegisterAnimationControllers() {
  using engine::ComponentFields;
  using engine::ComponentRegistry;
  // The cast in each loader relies on the factory beside it creating that very type, so the two
  // must be changed together.
  ComponentRegistry::Register(
      "AnimationController", [] { return std::make_unique<AnimationController>(); },
      [](engine::Component& c, const ComponentFields& f) {
        static_cast<AnimationController&>(c).animationObject = f.object("animation");
      });
  ComponentRegistry::Register(
      "AnimationController1", [] { return std::make_unique<AnimationController1>(); },
      [](engine::Component& c, const ComponentFields& f) {
        auto& a = static_cast<AnimationController1&>(c);
        a.animationObject = f.object("animation");
        // Passing the current value as the default keeps the member's initial false when the field
        // is absent.
        a.isBlend = f.getBool("isBlend", a.isBlend);
      });
  ComponentRegistry::Register(
      "AnimationController2", [] { return std::make_unique<AnimationController2>(); },
      [](engine::Component& c, const ComponentFields& f) {
        auto& a = static_cast<AnimationController2&>(c);
        a.animationObject = f.object("animation");
        a.isBlend = f.getBool("isBlend", a.isBlend);
      });
  ComponentRegistry::Register(
      "AnimationController3", [] { return std::make_unique<AnimationController3>(); },
      [](engine::Component& c, const ComponentFields& f) {
        static_cast<AnimationController3&>(c).animationObject = f.object("animation");
      });
  ComponentRegistry::Register(
      "AnimationController4", [] { return std::make_unique<AnimationController4>(); },
      [](engine::Component& c, const ComponentFields& f) {
        auto& a = static_cast<AnimationController4&>(c);
        for (engine::GameObject* g : f.objects("animation")) a.animationObjects.emplace_back(g);
      });
}

}  // namespace vastmoor
