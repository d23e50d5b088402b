/*
 * Carries toolkit events to script callbacks and registers the types involved. A script adds a
 * function through a ListenerPart, which first checks that the listener's owner still exists, and
 * ToUiCallback wraps that function for the toolkit. On dispatch the wrapper copies the context
 * into an EventContextValue, calls the function and passes a stop request back. The copy refers to
 * its objects weakly, so a script that stores it does not keep them alive.
 */
#include "framework/luaapi/engine/UiEvents.h"

#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"

namespace vastmoor::exports {

namespace {
// An empty weak pointer stands for no object; weak_from_this must not be called on null.
std::weak_ptr<ui::GObject> weakOf(ui::GObject* o) { return o ? o->weak_from_this() : std::weak_ptr<ui::GObject>(); }
}  // namespace

ui::EventListener::Callback ToUiCallback(EventCallback fn) {
  return [fn = std::move(fn)](ui::EventContext& ctx) {
    EventContextValue v;
    v.type = static_cast<int>(ctx.type);
    v.sender = weakOf(ctx.sender);
    v.initiator = weakOf(ctx.initiator);
    v.inputEvent = ctx.inputEvent;
    // Copies of v share this flag. The callback takes its context by value, so a StopPropagation
    // on the script's copy still shows here.
    auto stopped = v.stopped;
    fn(v);
    // Read once, right after the callback: a stop requested later through a stored context no
    // longer affects the event.
    if (*stopped) ctx.StopPropagation();
  };
}

void ExportUiEvents(luabind::Scope& ns) {
  using ui::EventType;
  ns.enumeration<EventType>("EventType")
      .doc("Kinds of toolkit events")
      .value("Click", EventType::Click)
      .doc("A tap or click")
      .value("TouchBegin", EventType::TouchBegin)
      .doc("A finger went down")
      .value("TouchMove", EventType::TouchMove)
      .doc("A finger moved")
      .value("TouchEnd", EventType::TouchEnd)
      .doc("A finger lifted")
      .value("RollOver", EventType::RollOver)
      .doc("The pointer entered")
      .value("RollOut", EventType::RollOut)
      .doc("The pointer left")
      .value("MouseWheel", EventType::MouseWheel)
      .doc("The wheel turned")
      .value("FocusIn", EventType::FocusIn)
      .doc("Took the focus")
      .value("FocusOut", EventType::FocusOut)
      .doc("Lost the focus")
      .value("Changed", EventType::Changed)
      .doc("A value changed")
      .value("Submit", EventType::Submit)
      .doc("Text was submitted")
      .endEnum();

  ns.beginClass<ui::InputEvent>("InputEvent")
      .doc("The pointer facts of an event")
      .byValue()
      .field("touchId", &ui::InputEvent::touchId)
      .doc("The finger (-1 for the mouse)")
      .field("x", &ui::InputEvent::x)
      .doc("Stage x")
      .field("y", &ui::InputEvent::y)
      .doc("Stage y")
      .field("button", &ui::InputEvent::button)
      .doc("Mouse button")
      .field("mouseWheelDelta", &ui::InputEvent::mouseWheelDelta)
      .doc("Wheel movement")
      .endClass();

  // sender and initiator lock their weak references on each read and give nil once the object is
  // gone. inputEvent returns a copy, so writing its fields does not alter the event.
  ns.beginClass<EventContextValue>("EventContext")
      .doc("One event being dispatched")
      .property("type", [](const EventContextValue& e) { return e.type; })
      .doc("An EventType number")
      .property("sender", [](const EventContextValue& e) { return e.sender.lock().get(); })
      .doc("The object whose listener runs")
      .property("initiator", [](const EventContextValue& e) { return e.initiator.lock().get(); })
      .doc("The object the event started at")
      .property("inputEvent", [](const EventContextValue& e) { return e.inputEvent; })
      .doc("Pointer facts")
      .method("StopPropagation", [](EventContextValue& e) { *e.stopped = true; })
      .doc("Stops the bubbling to parents")
      .property("isPropagationStopped", [](const EventContextValue& e) { return *e.stopped; })
      .doc("Whether the bubbling was stopped")
      .endClass();

  ns.beginClass<ListenerPart>("EventListener")
      .doc("An ordered list of callbacks taking an EventContext")
      .method("Add", [](const ListenerPart& l, EventCallback fn) { return l.get().Add(ToUiCallback(std::move(fn))); })
      .doc("Adds a callback; returns its id for Remove")
      .params({"fn"})
      .method("Set",
              [](const ListenerPart& l, EventCallback fn) {
                // Clearing has to come first, or it would remove the new callback as well.
                l.get().Clear();
                // Nil adds nothing and returns 0 in place of an id.
                return fn ? l.get().Add(ToUiCallback(std::move(fn))) : 0;
              })
      .doc("Replaces every callback with this one (nil just clears)")
      .params({"fn"})
      .method("Remove", [](const ListenerPart& l, int id) { l.get().Remove(id); })
      .doc("Removes the callback with that id")
      .params({"id"})
      .method("Clear", [](const ListenerPart& l) { l.get().Clear(); })
      .doc("Removes every callback")
      .property("isEmpty", [](const ListenerPart& l) { return l.get().isEmpty(); })
      .doc("Whether it has no callbacks")
      .endClass();
}

}  // namespace vastmoor::exports
