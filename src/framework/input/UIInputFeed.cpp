/*
 * Feeds one frame of input first to the UI stage and then to the engine's event system, and ends
 * by advancing the stage by dt. The last mouse position is kept between frames so that only real
 * changes are sent as moves.
 */
#include "framework/input/UIInputFeed.h"

#include "engine/Input.h"
#include "engine/events/EventSystem.h"
#include "ui/Stage.h"

namespace vastmoor {

namespace {

ui::TouchPhase uiPhase(engine::TouchPhase p) {
  switch (p) {
    case engine::TouchPhase::Began: return ui::TouchPhase::Began;
    case engine::TouchPhase::Moved: return ui::TouchPhase::Moved;
    case engine::TouchPhase::Stationary: return ui::TouchPhase::Stationary;
    case engine::TouchPhase::Ended: return ui::TouchPhase::Ended;
    case engine::TouchPhase::Canceled: return ui::TouchPhase::Canceled;
  }
  return ui::TouchPhase::Canceled;
}

}  // namespace

void UIInputFeed::Deliver(const engine::Input& input, float screenHeight, float dt) {
  auto& stage = ui::Stage::inst();
  for (int i = 0; i < input.touchCount(); ++i) {
    auto t = input.GetTouch(i);
    if (!t || t->phase == engine::TouchPhase::Stationary) continue;
    // Flips y to a top-left origin: on a 1080-high screen, y 1000 becomes 80.
    stage.feedTouch(t->fingerId, uiPhase(t->phase), t->position.x, screenHeight - t->position.y);
  }

  engine::ScreenPoint m = input.mousePosition();
  float x = m.x, y = screenHeight - m.y;
  // On the first frame there is no earlier position to compare with, so a mouse at exactly (0, 0)
  // counts as not moved.
  bool moved = _mouseKnown ? (x != _mouseX || y != _mouseY) : (m.x != 0 || m.y != 0);
  // Stored even while fingers are down, so mouse travel during a touch is not sent as a move
  // afterwards.
  _mouseX = x;
  _mouseY = y;
  _mouseKnown = true;
  bool pressed = input.GetMouseButtonDown(0), released = input.GetMouseButtonUp(0);
  // Fingers take the stage; a release always lands, so the mouse never stays down.
  if (input.touchCount() == 0) {
    if (moved) stage.feedMouse(x, y, 0, std::nullopt);
    if (pressed) stage.feedMouse(x, y, 0, true);
  }
  if (released) stage.feedMouse(x, y, 0, false);
  // The stage's wheel turns positive toward the user; the engine's scroll is positive away.
  if (float scroll = input.mouseScrollDelta().y; scroll != 0) stage.feedWheel(-scroll);

  engine::EventSystem::current().Process(input);
  stage.update(dt);
}

}  // namespace vastmoor
