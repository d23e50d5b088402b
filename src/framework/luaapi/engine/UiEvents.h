#pragma once
// Toolkit events as scripts see them: a listener part with Add/Remove/Set/Clear, and a copy of
// the event context whose StopPropagation reaches the event being dispatched.
#include <memory>

#include "framework/luaapi/engine/UiConv.h"
#include "luabind/Function.h"
#include "luabind/Module.h"
#include "ui/Events.h"

namespace vastmoor::exports {

struct EventContextValue {
  int type = 0;
  std::weak_ptr<ui::GObject> sender, initiator;
  ui::InputEvent inputEvent;
  std::shared_ptr<bool> stopped = std::make_shared<bool>(false);
};

using ListenerPart = UiPart<ui::EventListener>;
using EventCallback = luabind::Function<void(EventContextValue)>;

ui::EventListener::Callback ToUiCallback(EventCallback fn);

// Registers UI.EventListener, UI.EventContext, UI.InputEvent and UI.EventType.
void ExportUiEvents(luabind::Scope& ns);

}  // namespace vastmoor::exports
