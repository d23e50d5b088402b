/*
 * Turns the physics engine's trigger callbacks into script calls: the three event methods each
 * pick a handler and share one path that checks it, parses the item id afresh and makes the call.
 */
#include "framework/scene/SingleBattleTrigger.h"

#include <charconv>
#include <string>

#include "engine/Log.h"
#include "engine/physics/Collider.h"
#include "framework/scene/SingleBattleItemData.h"

namespace vastmoor {

std::optional<std::int32_t> SingleBattleTrigger::ItemId() const {
  const auto* data = GetComponent<SingleBattleItemData>();
  if (!data) return 0;
  const std::string& s = data->itemId;
  std::int32_t id = 0;
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;  // a leading sign is still a decimal integer
  auto [end, ec] = std::from_chars(b, e, id);
  // Refuses empty text, a lone sign, overflow and trailing characters: "+12" gives 12, while for
  // "12a" parsing stops at the 'a', short of e, and the result is nullopt.
  if (s.empty() || ec != std::errc{} || end != e || (b != s.data() && b == e)) {
    engine::Log::error("SingleBattleTrigger: \"" + name() + "\": the item id \"" + s +
                       "\" is not a decimal integer; the trigger is not reported");
    return std::nullopt;
  }
  return id;
}

void SingleBattleTrigger::report(const Handler& handler, engine::physics::Collider* other) {
  // Tested before the id is parsed, so an event without a handler logs nothing about a bad id.
  if (!handler) return;
  const auto id = ItemId();
  if (!id) return;
  handler(gameObject(), other ? other->gameObject() : nullptr, *id);
}

void SingleBattleTrigger::OnTriggerEnter(engine::physics::Collider* other) { report(TriggerEnterHandler, other); }
void SingleBattleTrigger::OnTriggerStay(engine::physics::Collider* other) { report(TriggerStayHandler, other); }
void SingleBattleTrigger::OnTriggerExit(engine::physics::Collider* other) { report(TriggerExitHandler, other); }

}  // namespace vastmoor
