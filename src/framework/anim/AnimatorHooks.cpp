/*
 * Fills three FunctionUtilHooks entries with lambdas that find out by dynamic_cast whether the
 * component they get is of the right kind, and answer false or null when it isn't. Clip
 * replacement goes through a small adapter, on which an override controller has to be installed
 * before clips can be replaced by name.
 */
#include "framework/anim/AnimatorHooks.h"

#include <memory>
#include <utility>

#include "engine/Log.h"
#include "engine/anim/Animator.h"
#include "engine/anim/PlayableDirector.h"
#include "framework/luaapi/FunctionUtilHooks.h"

namespace vastmoor {
namespace {

class AnimatorOverrides : public AnimatorClipOverrides {
 public:
  explicit AnimatorOverrides(engine::Animator& a) : animator_(&a) {}
  std::vector<engine::AnimationClip*> clips() override {
    // The animator may be gone by the time the list is asked for; the result is then empty, as it
    // is without a controller.
    engine::Animator* a = animator_.get();
    auto* c = a ? a->runtimeAnimatorController() : nullptr;
    return c ? c->animationClips() : std::vector<engine::AnimationClip*>{};
  }
  void installOverride() override {
    engine::Animator* a = animator_.get();
    if (!a) return;
    // The new controller is built on the current one and handed over to the animator; installed_
    // only refers to it, and until it is set overrideClip does nothing.
    installed_ =
        a->installOverride(std::make_unique<engine::AnimatorOverrideController>(a->runtimeAnimatorController()));
  }
  void overrideClip(const std::string& name, engine::AnimationClip* clip) override {
    if (engine::AnimatorOverrideController* o = installed_.get()) o->SetOverride(name, clip);
  }

 private:
  engine::Ref<engine::Animator> animator_;
  engine::Ref<engine::AnimatorOverrideController> installed_;
};

}  // namespace

void InstallAnimatorHooks(FunctionUtilHooks& hooks) {
  hooks.setAnimatorInteger = [](engine::Component& c, const std::string& key, int value) {
    auto* a = dynamic_cast<engine::Animator*>(&c);
    if (!a) return false;
    // The result true means that the component is an Animator, not that the value was set.
    if (!a->SetInteger(key, value)) engine::Log::warning("Animator: parameter \"" + key + "\" does not exist");
    return true;
  };
  hooks.animatorClips = [](engine::Component& c) -> std::unique_ptr<AnimatorClipOverrides> {
    auto* a = dynamic_cast<engine::Animator*>(&c);
    if (!a || !a->runtimeAnimatorController()) return nullptr;
    return std::make_unique<AnimatorOverrides>(*a);
  };
  hooks.addDirectorHandler = [](engine::Component& c, int type, std::function<void(engine::Component*)> handler) {
    auto* d = dynamic_cast<engine::PlayableDirector*>(&c);
    if (!d) return false;
    // The director's lists take functions of a PlayableDirector*, so the handler is wrapped;
    // calling an empty std::function would throw, hence the test.
    auto h = [handler = std::move(handler)](engine::PlayableDirector* p) {
      if (handler) handler(p);
    };
    if (type == 0)
      d->stopped.push_back(std::move(h));
    else if (type == 1)
      d->played.push_back(std::move(h));
    else if (type == 2)
      d->paused.push_back(std::move(h));
    return true;
  };
}

void InstallAnimatorHooks() { InstallAnimatorHooks(FunctionUtilHooks::current()); }

}  // namespace vastmoor
