#pragma once
// Per-object callbacks for the engine UI event system's notifications, with a two-finger
// pinch found in the drags and a wheel pinch from the scroll. Each slot holds one handler:
// adding replaces, removing clears. Main thread.
#include <cstdint>
#include <functional>
#include <map>

#include "engine/Component.h"
#include "engine/events/EventHandlers.h"
#include "engine/math/Vector2.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace vastmoor {

class EventListener : public engine::Cloneable<EventListener, engine::Behaviour>,
                      public engine::IPointerClickHandler,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IPointerEnterHandler,
                      public engine::IPointerExitHandler,
                      public engine::ISelectHandler,
                      public engine::IUpdateSelectedHandler,
                      public engine::IBeginDragHandler,
                      public engine::IDragHandler,
                      public engine::IEndDragHandler,
                      public engine::IScrollHandler {
public:
  using PointerCallback = std::function<void(engine::PointerEventData&)>;
  using BaseCallback = std::function<void(engine::BaseEventData&)>;
  using PinchCallback = std::function<void(engine::PointerEventData&, float)>;

  PointerCallback onClick, onDown, onEnter, onExit, onUp;
  BaseCallback onSelect, onUpdateSelect;
  PointerCallback onDragBegin, onDrag, onDragEnd;
  // Two-finger pinch or wheel: the event and an amount, negative when the fingers move apart.
  PinchCallback onPinch;
  // The last position seen per pointer, from its down to its up.
  std::map<int32_t, engine::Vector2> posDic;

  // The object's listener, added when it has none; null for a null object.
  static EventListener* Get(engine::GameObject* go);
  static EventListener* Get(engine::Transform* t);

  static void AddClick(engine::GameObject* go, PointerCallback cb);
  static void AddClick(engine::Transform* t, PointerCallback cb);
  static void AddDown(engine::GameObject* go, PointerCallback cb);
  static void AddDown(engine::Transform* t, PointerCallback cb);
  static void AddUp(engine::GameObject* go, PointerCallback cb);
  static void AddUp(engine::Transform* t, PointerCallback cb);
  static void AddEnter(engine::GameObject* go, PointerCallback cb);
  static void AddEnter(engine::Transform* t, PointerCallback cb);
  static void AddExit(engine::GameObject* go, PointerCallback cb);
  static void AddExit(engine::Transform* t, PointerCallback cb);
  static void AddDragBegin(engine::GameObject* go, PointerCallback cb);
  static void AddDragBegin(engine::Transform* t, PointerCallback cb);
  static void AddDrag(engine::GameObject* go, PointerCallback cb);
  static void AddDrag(engine::Transform* t, PointerCallback cb);
  static void AddDragEnd(engine::GameObject* go, PointerCallback cb);
  static void AddDragEnd(engine::Transform* t, PointerCallback cb);
  static void AddSelect(engine::GameObject* go, BaseCallback cb);
  static void AddSelect(engine::Transform* t, BaseCallback cb);
  static void AddUpdateSelect(engine::GameObject* go, BaseCallback cb);
  static void AddUpdateSelect(engine::Transform* t, BaseCallback cb);
  static void AddPinch(engine::GameObject* go, PinchCallback cb);
  static void AddPinch(engine::Transform* t, PinchCallback cb);
  // Removal exists for these five slots only; like Get, it adds a listener when there is none.
  static void RemoveClick(engine::GameObject* go);
  static void RemoveDown(engine::GameObject* go);
  static void RemoveUp(engine::GameObject* go);
  static void RemoveDrag(engine::GameObject* go);
  static void RemovePinch(engine::GameObject* go);

  // Change of the finger distance from the old pair of positions to the new, in pixels.
  static float zoomOff(engine::Vector2 old0, engine::Vector2 old1, engine::Vector2 new0, engine::Vector2 new1);

  void OnPointerClick(engine::PointerEventData& e) override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnSelect(engine::BaseEventData& e) override;
  void OnUpdateSelected(engine::BaseEventData& e) override;
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;
  void OnScroll(engine::PointerEventData& e) override;
};

}  // namespace vastmoor
