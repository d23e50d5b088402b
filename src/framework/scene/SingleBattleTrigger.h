#pragma once
// Reports what enters, stays in and leaves a single-battle item's trigger volume to the scripts'
// handlers, with the item's id (its SingleBattleItemData.itemId as a decimal integer, 0 without
// item data). An id that is not a decimal integer is an error line and no call.
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace vastmoor {

class SingleBattleTrigger : public engine::Cloneable<SingleBattleTrigger> {
 public:
  using Handler = std::function<void(engine::GameObject* self, engine::GameObject* other, std::int32_t itemId)>;
  Handler TriggerEnterHandler;
  Handler TriggerExitHandler;
  Handler TriggerStayHandler;

  // The id handed to the handlers; nullopt, with an error line, for an id that does not parse.
  std::optional<std::int32_t> ItemId() const;

  void OnTriggerEnter(engine::physics::Collider* other) override;
  void OnTriggerStay(engine::physics::Collider* other) override;
  void OnTriggerExit(engine::physics::Collider* other) override;

 private:
  void report(const Handler& handler, engine::physics::Collider* other);
};

}  // namespace vastmoor
