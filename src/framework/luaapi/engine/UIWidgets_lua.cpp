// UI.UIPackage, Controller, Transition, Timers and the gestures. Packages cross by name, parts
// of a component as UiPart values, gestures as script-owned objects.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/math/Vector2.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "framework/luaapi/engine/UiConv.h"
#include "framework/luaapi/engine/UiEvents.h"
#include "luabind/Function.h"
#include "luabind/Module.h"
#include "luabind/State.h"
#include "ui/Controller.h"
#include "ui/LongPressGesture.h"
#include "ui/PinchGesture.h"
#include "ui/SwipeGesture.h"
#include "ui/Timers.h"
#include "ui/Transition.h"
#include "ui/UIPackage.h"

namespace vastmoor::exports {
namespace {

using engine::Vector2;
using ui::GComponent;

// A package as scripts hold it: by name, so a removed package just stops answering.
struct PackageValue {
  // The name is the whole state of a handle. No pointer is stored, so a handle can be copied
  // freely and kept by a script after the package has gone.
  std::string name;
  // Looks the package up on each use, so a handle starts working again if a package of the same
  // name is added later. The reference is meant for immediate use, as the callers below do;
  // keeping it would lose the point of holding the name.
  ui::UIPackage& get() const {
    ui::UIPackage* p = ui::UIPackage::GetByName(name);
    // Reached when the package was removed after the handle was made. Even reading the name
    // property comes through here, so it throws too and does not answer from the stored string.
    if (!p) throw std::runtime_error("UIPackage '" + name + "' is not loaded");
    return *p;
  }
};

// Turns the engine's null into an empty optional, which scripts see as nil, so a failed lookup
// does not produce a handle that throws on first use.
std::optional<PackageValue> valueOf(const ui::UIPackage* p) {
  if (!p) return std::nullopt;
  return PackageValue{p->name()};
}

using ControllerPart = UiPart<ui::Controller>;
using TransitionPart = UiPart<ui::Transition>;

// Rejects a missing host before a recognizer is built. The New functions take the address of the
// result again, so the gesture constructors get a pointer that is not null.
ui::GObject& hostOf(ui::GObject* host) {
  if (!host) throw std::runtime_error("a gesture needs a host object");
  return *host;
}

// Functions that take a package name pass it straight to the engine, while the properties and
// CreateObjectOf go through PackageValue::get(). For a package that is not loaded, CreateObjectOf
// therefore throws, whereas GetByName answers nil.
void exportPackages(luabind::Scope& ns) {
  ns.beginClass<PackageValue>("UIPackage")
      .doc("A named set of images and component descriptions")
      .overloads(
          "AddPackage", [](const std::string& file) { return valueOf(ui::UIPackage::AddPackage(file)); },
          [](const std::string& desc, const std::string& assetPath) {
            // The explicit string_view selects the engine's overload for description text. With
            // one argument the script's string is a file path; with two, the first is the
            // description itself and the second the asset path.
            return valueOf(ui::UIPackage::AddPackage(std::string_view(desc), assetPath));
          })
      .doc("Adds a package from a description file, or from description text and an asset path")
      .overloadParams({{"descFilePath"}, {"descText", "assetPath"}})
      .function("GetByName", [](const std::string& name) { return valueOf(ui::UIPackage::GetByName(name)); })
      .doc("A loaded package, or nil")
      .params({"name"})
      .function("RemovePackage", &ui::UIPackage::RemovePackage)
      .doc("Removes a package; built objects stay usable")
      .params({"name"})
      .function("RemoveAllPackages", &ui::UIPackage::RemoveAllPackages)
      .doc("Removes every package")
      .function("GetItemURL", &ui::UIPackage::GetItemURL)
      .doc("\"ui://package/item\", or \"\" when there is no such item")
      .params({"packageName", "itemName"})
      .function("CreateObject", [](const std::string& package,
                                   const std::string& item) { return ui::UIPackage::CreateObject(package, item); })
      .doc("Builds an item of a package; nil when there is none")
      .params({"packageName", "itemName"})
      .function("CreateObjectFromURL", &ui::UIPackage::CreateObjectFromURL)
      .doc("Builds the item at a \"ui://\" address; nil when there is none")
      .params({"url"})
      .property("name", [](const PackageValue& p) { return p.get().name(); })
      .doc("The package's name")
      .property("assetPath", [](const PackageValue& p) { return p.get().assetPath(); })
      .doc("Where its resources come from")
      .method("CreateObjectOf",
              [](const PackageValue& p, const std::string& item) { return p.get().CreateObject(item); })
      .doc("Builds an item of this package; nil when there is none")
      .params({"itemName"})
      .endClass();
}

// Controllers and transitions belong to their component, so they cross as parts that are resolved
// with get() on each access. The two part classes are registered first, then the GComponent
// accessors that return them.
void exportParts(luabind::Scope& ns) {
  ns.beginClass<ControllerPart>("Controller")
      .doc("A component's page switch")
      .property("name", [](const ControllerPart& c) { return c.get().name; })
      .doc("Its name")
      .property(
          "selectedIndex", [](const ControllerPart& c) { return c.get().selectedIndex(); },
          [](ControllerPart& c, int i) { c.get().setSelectedIndex(i); })
      .doc("The selected page's index; an index outside the pages is ignored")
      .property(
          "selectedPage", [](const ControllerPart& c) { return c.get().selectedPage(); },
          [](ControllerPart& c, const std::string& p) { c.get().setSelectedPage(p); })
      .doc("The selected page's name")
      .property("previousIndex", [](const ControllerPart& c) { return c.get().previousIndex(); })
      .doc("The page selected before")
      .property("pageCount", [](const ControllerPart& c) { return c.get().pageCount(); })
      .doc("How many pages it has")
      .property("onChanged",
                [](const ControllerPart& c) {
                  // The listener is a field inside the controller and has no lifetime of its own,
                  // so its address travels together with the part's owner.
                  return ListenerPart{c.owner, &c.get().onChanged};
                })
      .doc("Fires after the selection changed")
      .endClass();

  ns.beginClass<TransitionPart>("Transition")
      .doc("A component's timed animation")
      .property("name", [](const TransitionPart& t) { return t.get().name; })
      .doc("Its name")
      .method("Play",
              [](TransitionPart& t, luabind::Function<void()> onComplete, std::optional<int> times,
                 std::optional<float> delay) {
                // Stays empty when the script gives no callback, so Play receives an empty
                // std::function that it can recognise as none.
                std::function<void()> done;
                // Wrapping without this test would turn a missing Lua function into a
                // std::function that looks callable and then calls nothing valid at the end. The
                // function is moved into the closure, which keeps it for as long as the transition
                // holds the callback.
                if (onComplete) done = [fn = std::move(onComplete)] { fn(); };
                // Play() with no arguments means one run without delay, Play(nil, 1, 0). An
                // explicit times of 0 is not replaced by the default, since value_or acts on an
                // absent value alone.
                t.get().Play(std::move(done), times.value_or(1), delay.value_or(0));
              })
      .doc("Plays times times (0: until stopped) after delay; onComplete runs at the end")
      .params({"onComplete", "times", "delay"})
      .method("Stop",
              [](TransitionPart& t, std::optional<bool> setToComplete, std::optional<bool> processCallback) {
                // Stop() is the same as Stop(true, false). To leave the items where they are, a
                // script must pass false first.
                t.get().Stop(setToComplete.value_or(true), processCallback.value_or(false));
              })
      .doc("Stops; by default every item jumps to its end value")
      .params({"setToComplete", "processCallback"})
      .property("playing", [](const TransitionPart& t) { return t.get().playing(); })
      .doc("Whether it plays")
      .property("totalDuration", [](const TransitionPart& t) { return t.get().totalDuration(); })
      .doc("Seconds from start to end")
      .endClass();

  // The component's accessors for its parts.
  ns.beginClass<GComponent, ui::GObject>("GComponent")
      .method("GetController",
              [](GComponent& c, const std::string& name) -> std::optional<ControllerPart> {
                // PartOf ties the controller to the component it was found in, which is the owner
                // that the part and its listeners carry. A null result becomes nil and no part is
                // made.
                if (ui::Controller* p = c.GetController(name)) return PartOf(c, p);
                return std::nullopt;
              })
      .doc("A controller by name, or nil")
      .params({"name"})
      .method("GetControllerAt",
              [](GComponent& c, int i) -> std::optional<ControllerPart> {
                // The index is handed on as given, and what the component answers decides: null
                // becomes nil, so a script can probe an index without an error.
                if (ui::Controller* p = c.GetControllerAt(i)) return PartOf(c, p);
                return std::nullopt;
              })
      .doc("A controller by index, or nil")
      .params({"index"})
      .method("GetTransition",
              [](GComponent& c, const std::string& name) -> std::optional<TransitionPart> {
                // Works like GetController, with the transition bound to its component before it
                // reaches the script.
                if (ui::Transition* p = c.GetTransition(name)) return PartOf(c, p);
                return std::nullopt;
              })
      .doc("A transition by name, or nil")
      .params({"name"})
      .endClass();
}

// Binds the toolkit's one timer object, which scripts reach through inst. Add and AddUpdate return
// an id, and that id is what Exists and Remove take, so a script that wants to stop a repeating
// callback has to keep it.
void exportTimers(luabind::Scope& ns) {
  using ui::Timers;
  ns.beginClass<Timers>("Timers")
      .doc("Callbacks timed by the stage's updates")
      .staticProperty("inst", [] { return &Timers::inst(); })
      .doc("The timers")
      .method("Add",
              [](Timers& t, float interval, int repeat, luabind::Function<void()> fn) {
                // The engine's callback takes a std::any argument that Lua has no use for, so the
                // lambda accepts and drops it. The script's function is moved into the closure and
                // lives with the timer. Add(0.5, 3, fn) asks for three calls half a second apart.
                return t.Add(interval, repeat, [fn = std::move(fn)](const std::any&) { fn(); });
              })
      .doc("Calls fn every interval seconds, repeat times (0: until removed); returns an id")
      .params({"interval", "repeat", "callback"})
      .method("AddUpdate",
              [](Timers& t, luabind::Function<void()> fn) {
                // Uses the same adapter as Add, but with no interval or count: the callback goes
                // on until it is removed by its id.
                return t.AddUpdate([fn = std::move(fn)](const std::any&) { fn(); });
              })
      .doc("Calls fn at every stage update; returns an id")
      .params({"callback"})
      .method("Exists", &Timers::Exists)
      .doc("Whether the timer is still there")
      .params({"id"})
      .method("Remove", &Timers::Remove)
      .doc("Removes a timer")
      .params({"id"})
      .property("deltaTime", &Timers::deltaTime)
      .doc("The step of the current update")
      .endClass();
}

// The value scripts hold for a recognizer, shared by the three gesture classes below so that
// ownership and listener access are written once.
template <class G>
struct Gesture {
  // Shared ownership: copies of the handle refer to one recognizer, so a setting changed through
  // one copy is seen through the others. A script has to keep a handle for as long as it wants the
  // gesture.
  std::shared_ptr<G> g;
  // The member pointer selects which listener field to expose, for example
  // &ui::SwipeGesture::onEnd. The shared pointer is passed as the owner next to the field's
  // address, since the listener lives inside the recognizer.
  ListenerPart part(ui::EventListener G::*m) const { return ListenerPart{g, &(g.get()->*m)}; }
};

// The three classes follow one pattern: New checks the host and builds a recognizer, part()
// exposes its listeners, and the remaining properties read the recognizer's current values. Each
// New makes a separate recognizer, even for the same host.
void exportGestures(luabind::Scope& ns) {
  using Swipe = Gesture<ui::SwipeGesture>;
  // The vector fields pass through ev() on their way out, and the script gets the values of that
  // moment, so a handler should read delta or position again on each event.
  ns.beginClass<Swipe>("SwipeGesture")
      .doc("One-finger swipe on a host object; owned by the script")
      .function("New", [](ui::GObject* host) { return Swipe{std::make_shared<ui::SwipeGesture>(&hostOf(host))}; })
      .doc("A swipe recognizer on host")
      .params({"host"})
      .property("onBegin", [](const Swipe& s) { return s.part(&ui::SwipeGesture::onBegin); })
      .doc("The swipe began")
      .property("onMove", [](const Swipe& s) { return s.part(&ui::SwipeGesture::onMove); })
      .doc("The finger moved")
      .property("onEnd", [](const Swipe& s) { return s.part(&ui::SwipeGesture::onEnd); })
      .doc("The swipe ended")
      .property("delta", [](const Swipe& s) { return ev(s.g->delta); })
      .doc("Movement since the previous move")
      .property("velocity", [](const Swipe& s) { return ev(s.g->velocity); })
      .doc("Units per second at the end")
      .property("position", [](const Swipe& s) { return ev(s.g->position); })
      .doc("The finger in host coordinates")
      .property("started", [](const Swipe& s) { return s.g->started(); })
      .doc("Whether a swipe is under way")
      .endClass();

  using Press = Gesture<ui::LongPressGesture>;
  // trigger, interval and holdRangeRadius are plain fields that are written directly, with no
  // check on the value here. They belong to the one recognizer, so setting them on press A does
  // not affect press B.
  ns.beginClass<Press>("LongPressGesture")
      .doc("Press and hold on a host object; owned by the script")
      .function("New", [](ui::GObject* host) { return Press{std::make_shared<ui::LongPressGesture>(&hostOf(host))}; })
      .doc("A long-press recognizer on host")
      .params({"host"})
      .property("onBegin", [](const Press& p) { return p.part(&ui::LongPressGesture::onBegin); })
      .doc("The finger went down")
      .property("onAction", [](const Press& p) { return p.part(&ui::LongPressGesture::onAction); })
      .doc("Held long enough (then every interval)")
      .property("onEnd", [](const Press& p) { return p.part(&ui::LongPressGesture::onEnd); })
      .doc("The finger lifted")
      .property(
          "trigger", [](const Press& p) { return p.g->trigger; }, [](Press& p, float v) { p.g->trigger = v; })
      .doc("Seconds before onAction")
      .property(
          "interval", [](const Press& p) { return p.g->interval; }, [](Press& p, float v) { p.g->interval = v; })
      .doc("Seconds between repeats, 0 for none")
      .property(
          "holdRangeRadius", [](const Press& p) { return p.g->holdRangeRadius; },
          [](Press& p, float v) { p.g->holdRangeRadius = v; })
      .doc("How far the finger may wander; below 0 the toolkit default")
      .method("Cancel", [](Press& p) { p.g->Cancel(); })
      .doc("Stops the press under way")
      .endClass();

  using Pinch = Gesture<ui::PinchGesture>;
  // scale and delta are plain numbers and need no conversion. They have no setter here, so a
  // script follows the pinch but cannot reset its scale.
  ns.beginClass<Pinch>("PinchGesture")
      .doc("Two-finger pinch on a host object; owned by the script")
      .function("New", [](ui::GObject* host) { return Pinch{std::make_shared<ui::PinchGesture>(&hostOf(host))}; })
      .doc("A pinch recognizer on host")
      .params({"host"})
      .property("onBegin", [](const Pinch& p) { return p.part(&ui::PinchGesture::onBegin); })
      .doc("The pinch began")
      .property("onAction", [](const Pinch& p) { return p.part(&ui::PinchGesture::onAction); })
      .doc("The fingers moved")
      .property("onEnd", [](const Pinch& p) { return p.part(&ui::PinchGesture::onEnd); })
      .doc("A finger lifted")
      .property("scale", [](const Pinch& p) { return p.g->scale; })
      .doc("Current distance over the starting distance")
      .property("delta", [](const Pinch& p) { return p.g->delta; })
      .doc("Change of scale since the previous step")
      .property("started", [](const Pinch& p) { return p.g->started(); })
      .doc("Whether a pinch is under way")
      .endClass();
}

}  // namespace

// Entry point for the widget bindings: opens the UI namespace once and passes the same scope to
// the four helpers, which add their classes to it. The helpers hold no state of their own, so a
// new group of widgets needs a helper above and a call here.
void OpenUIWidgetExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("UI");
  exportPackages(ns);
  exportParts(ns);
  exportTimers(ns);
  exportGestures(ns);
}

}  // namespace vastmoor::exports
