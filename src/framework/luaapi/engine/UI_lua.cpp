// The UI table's display objects and the stage: UI.GObject, GComponent, GRoot, GButton,
// GTextField, GTextInput, GLoader, GImage, GGraph and UI.Stage. Points are UI points (origin
// top left) as Engine.Vector2.
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/render/Texture.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "framework/luaapi/engine/UiConv.h"
#include "framework/luaapi/engine/UiEvents.h"
#include "luabind/Module.h"
#include "luabind/State.h"
#include "ui/GLoader.h"
#include "ui/NTexture.h"
#include "ui/Stage.h"

namespace vastmoor::exports {
namespace {

using engine::Vector2;
using ui::GComponent;
using ui::GObject;

// Copies the four components as they are, with no rescaling or clamping. The braced list makes the
// compiler refuse a narrowing conversion. uc below is the way back, used by the colour setters and
// the shape calls.
engine::Color ec(const ui::Color& c) { return {c.r, c.g, c.b, c.a}; }
ui::Color uc(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }

// Turns the raw pointer of a script argument into the shared ownership that AddChild and
// AddChildAt are given. Locking joins the existing owners; building a new std::shared_ptr from o
// would start a second count and delete the object twice. It never returns an empty pointer, so
// its callers need no check.
std::shared_ptr<GObject> shared(GObject* o) {
  // Nil gets this far because the pointer converter in UiConv.h matches it, so it is refused here
  // before the member call below.
  if (!o) throw std::runtime_error("a child object expected, got nil");
  // weak_from_this is empty for an object no std::shared_ptr has ever owned, and lock then gives
  // null, which the next line turns into a readable error.
  auto p = o->weak_from_this().lock();
  if (!p) throw std::runtime_error("the UI object is not owned by the toolkit");
  return p;
}

// Builds the New function of a toolkit class. The returned std::shared_ptr is pushed through
// PushUiObject, which sees that a fresh object has no parent and ties a second owner to the
// script's handle. Without that, the object would die with the temporary pointer as soon as New
// returned.
template <class T>
auto make() {
  return [] { return std::make_shared<T>(); };
}

// Plain accessors bind straight to member functions; lambdas step in where a value changes type or
// a setter needs more than it is given. SetScale takes both factors, so writing scaleX passes the
// current scaleY along: with a scale of (1, 3), scaleX = 2 calls SetScale(2, 3). Points go in
// through uv and come out through ev.
void exportGObject(luabind::Scope& ns) {
  auto c = ns.beginClass<GObject>("GObject");
  c.doc("A display object: placement, visibility, events and hit tests")
      .function("New", make<GObject>())
      .doc("A new plain object, kept by the script until it has a parent")
      .property("id", &GObject::id, &GObject::setId)
      .doc("Id within its package")
      .property("name", &GObject::name, &GObject::setName)
      .doc("Name within its parent")
      .property("x", &GObject::x, &GObject::setX)
      .doc("X in the parent")
      .property("y", &GObject::y, &GObject::setY)
      .doc("Y in the parent (downwards)")
      .method("SetXY", &GObject::SetXY)
      .doc("Sets x and y")
      .params({"x", "y"})
      .property(
          "xy",
          [](const GObject& o) {
            // Returns a fresh Vector2, not a view of the object: changing the x of the result
            // moves nothing. A script has to assign the whole xy, which then reaches SetXY in one
            // call. The size property below works the same way.
            return Vector2{o.x(), o.y()};
          },
          [](GObject& o, const Vector2& p) { o.SetXY(p.x, p.y); })
      .doc("Position as a Vector2")
      .property("width", &GObject::width, &GObject::setWidth)
      .doc("Width")
      .property("height", &GObject::height, &GObject::setHeight)
      .doc("Height")
      .method("SetSize", &GObject::SetSize)
      .doc("Sets width and height")
      .params({"w", "h"})
      .property(
          "size",
          [](const GObject& o) {
            return Vector2{o.width(), o.height()};
          },
          [](GObject& o, const Vector2& s) { o.SetSize(s.x, s.y); })
      .doc("Size as a Vector2")
      .property("scaleX", &GObject::scaleX, [](GObject& o, float v) { o.SetScale(v, o.scaleY()); })
      .doc("Horizontal scale")
      .property("scaleY", &GObject::scaleY, [](GObject& o, float v) { o.SetScale(o.scaleX(), v); })
      .doc("Vertical scale")
      .method("SetScale", &GObject::SetScale)
      .doc("Sets both scales")
      .params({"sx", "sy"})
      .property("rotation", &GObject::rotation, &GObject::setRotation)
      .doc("Degrees, clockwise")
      .property("pivotX", &GObject::pivotX)
      .doc("Pivot x, 0..1 of the width")
      .property("pivotY", &GObject::pivotY)
      .doc("Pivot y, 0..1 of the height")
      .method("SetPivot", &GObject::SetPivot)
      .doc("Sets the pivot")
      .params({"px", "py"})
      .property("alpha", &GObject::alpha, &GObject::setAlpha)
      .doc("Opacity 0..1")
      .property("visible", &GObject::visible, &GObject::setVisible)
      .doc("Whether it shows")
      .property("touchable", &GObject::touchable, &GObject::setTouchable)
      .doc("Whether it takes touches")
      .property("focusable", &GObject::focusable, &GObject::setFocusable)
      .doc("Whether it can take the focus")
      .property("resourceURL", &GObject::resourceURL)
      .doc("The package item it was built from, \"ui://package/item\"")
      .property("parent", &GObject::parent)
      .doc("The containing component, or nil")
      .property("root", &GObject::root)
      .doc("The UI root above it, or nil")
      .property("onStage", &GObject::onStage)
      .doc("Whether it hangs under the UI root")
      .property("isDisposed", &GObject::isDisposed)
      .doc("Whether Dispose was called")
      .property("sceneObject", [](const GObject& o) { return o.sceneObject(); })
      .doc("The scene object a touch target stands for, or nil for UI")
      .method("RemoveFromParent", &GObject::RemoveFromParent)
      .doc("Leaves the parent")
      .method("Dispose",
              [](GObject& o, luabind::Args rest) {
                // Dispose runs before the release because the script's hold may be the last owner,
                // and dropping it first could destroy o before this call.
                o.Dispose();
                // Index 1 is the object the method was called on. Resetting its hold may delete
                // the object at once, so nothing may use o after this line.
                ReleaseUiObject(rest.L, 1);
              })
      .doc("Leaves the parent, drops the listeners and lets the object go")
      .method("LocalToGlobal", [](const GObject& o, const Vector2& p) { return ev(o.LocalToGlobal(uv(p))); })
      .doc("A local point as a stage point")
      .params({"p"})
      .method("GlobalToLocal", [](const GObject& o, const Vector2& p) { return ev(o.GlobalToLocal(uv(p))); })
      .doc("A stage point as a local point")
      .params({"p"})
      .method("HitTest", [](GObject& o, const Vector2& p) { return o.HitTest(uv(p)); })
      .doc("The deepest touchable object under a stage point, or nil")
      .params({"stagePoint"})
      .method("IsAncestorOf", [](const GObject& o, const GObject* other) { return other && o.IsAncestorOf(other); })
      .doc("Whether other is inside this object")
      .params({"other"});
  using L = ui::EventListener GObject::*;
  // Pairs each script name with a pointer to its EventListener member, so the loop below can
  // register them all with one kind of getter. Exposing another GObject listener takes one more
  // row.
  const std::pair<const char*, L> listeners[] = {
      {"onClick", &GObject::onClick},           {"onTouchBegin", &GObject::onTouchBegin},
      {"onTouchMove", &GObject::onTouchMove},   {"onTouchEnd", &GObject::onTouchEnd},
      {"onRollOver", &GObject::onRollOver},     {"onRollOut", &GObject::onRollOut},
      {"onMouseWheel", &GObject::onMouseWheel}, {"onFocusIn", &GObject::onFocusIn},
      {"onFocusOut", &GObject::onFocusOut},     {"onChanged", &GObject::onChanged},
  };
  // The init capture copies the member pointer into each getter, which outlives this local array.
  // A read gives a ListenerPart with a weak reference to o, so a script that stores obj.onClick
  // and uses it after the object is gone gets an error instead of touching freed memory. No setter
  // is given: callbacks go in through the part's Add or Set. The class is closed after the loop
  // since the loop still adds to it.
  for (const auto& [name, member] : listeners)
    c.property(name, [m = member](GObject& o) { return PartOf(o, &(o.*m)); }).doc("An event listener");
  c.endClass();
}

// Child arguments take two routes. AddChild and AddChildAt go through shared, because the
// container needs an owning pointer and nil is an error there; RemoveChild and the index lookups
// pass the raw pointer on, as they hand over no ownership.
void exportGComponent(luabind::Scope& ns) {
  // A dispose argument left out counts as false: RemoveChild(c) just detaches, while
  // RemoveChild(c, true) also disposes. A child that comes back without a parent gets a hold in
  // PushUiObject and so lives on while the script keeps its handle. RemoveChildren returns
  // nothing, so it gives the script no such handles.
  ns.beginClass<GComponent, GObject>("GComponent")
      .doc("A container of display objects with controllers and transitions")
      .function("New", make<GComponent>())
      .doc("A new empty component, kept by the script until it has a parent")
      .method("AddChild", [](GComponent& c, GObject* child) { return c.AddChild(shared(child)); })
      .doc("Adds (or moves) a child on top; returns it")
      .params({"child"})
      .method("AddChildAt", [](GComponent& c, GObject* child, int i) { return c.AddChildAt(shared(child), i); })
      .doc("Adds a child at an index")
      .params({"child", "index"})
      .method("RemoveChild", [](GComponent& c, GObject* child,
                                std::optional<bool> dispose) { return c.RemoveChild(child, dispose.value_or(false)); })
      .doc("Removes a child (disposing it when asked); returns it or nil")
      .params({"child", "dispose"})
      .method("RemoveChildAt", [](GComponent& c, int i,
                                  std::optional<bool> dispose) { return c.RemoveChildAt(i, dispose.value_or(false)); })
      .doc("Removes the child at an index")
      .params({"index", "dispose"})
      .method("RemoveChildren",
              [](GComponent& c, std::optional<bool> dispose) { c.RemoveChildren(dispose.value_or(false)); })
      .doc("Removes every child")
      .params({"dispose"})
      .method("GetChild", &GComponent::GetChild)
      .doc("A child by name, or nil")
      .params({"name"})
      .method("GetChildAt", &GComponent::GetChildAt)
      .doc("The child at an index (0-based), or nil")
      .params({"index"})
      .method("GetChildById", &GComponent::GetChildById)
      .doc("A child by id, or nil")
      .params({"id"})
      .method("GetChildByPath", &GComponent::GetChildByPath)
      .doc("A nested child by \"a.b.c\", or nil")
      .params({"path"})
      .method("GetChildIndex", &GComponent::GetChildIndex)
      .doc("The index of a child, -1 when it is not one")
      .params({"child"})
      .method("SetChildIndex", &GComponent::SetChildIndex)
      .doc("Moves a child to an index")
      .params({"child", "index"})
      .property("numChildren", &GComponent::numChildren)
      .doc("How many children it has")
      .property("opaque", &GComponent::opaque, &GComponent::setOpaque)
      .doc("Whether its blank area catches touches")
      .field("fairyBatching", &GComponent::fairyBatching)
      .doc("Draw the children in one batch")
      .endClass();

  // No New is registered, so scripts reach the root through inst. PushUiObject makes an exception
  // for the stage's root: it takes no script hold on it, although other objects without a parent
  // get one.
  ns.beginClass<ui::GRoot, GComponent>("GRoot")
      .doc("The stage's top component")
      .staticProperty("inst", &ui::GRoot::inst)
      .doc("The root of the stage")
      .method("SetContentScaleFactor", &ui::GRoot::SetContentScaleFactor)
      .doc("Scales the root so that a design of that size fits the stage")
      .params({"designWidth", "designHeight"})
      .property("contentScaleFactor", &ui::GRoot::contentScaleFactor)
      .doc("The root's scale")
      .endClass();

  ns.enumeration<ui::ButtonMode>("ButtonMode")
      .doc("How a button keeps its selection")
      .value("Common", ui::ButtonMode::Common)
      .doc("A plain button")
      .value("Check", ui::ButtonMode::Check)
      .doc("Toggles on click")
      .value("Radio", ui::ButtonMode::Radio)
      .doc("Selects on click")
      .endEnum();
  // title and text share one getter and setter, so writing either changes both. It also lets a
  // script set text on a button and on a GTextField in the same way.
  ns.beginClass<ui::GButton, GComponent>("GButton")
      .doc("A clickable component with a title and an icon")
      .property("title", &ui::GButton::title, &ui::GButton::setTitle)
      .doc("The text of its \"title\" child")
      .property("text", &ui::GButton::title, &ui::GButton::setTitle)
      .doc("The same as title")
      .property("icon", &ui::GButton::icon, &ui::GButton::setIcon)
      .doc("The address shown by its \"icon\" loader")
      .property("selected", &ui::GButton::selected, &ui::GButton::setSelected)
      .doc("Whether it is selected")
      .field("mode", &ui::GButton::mode)
      .doc("A ButtonMode number")
      .field("soundVolumeScale", &ui::GButton::soundVolumeScale)
      .doc("Volume of its click sound")
      .endClass();
}

// Registers the classes that derive from GObject without being containers. GTextField has to stay
// ahead of GTextInput, which names it as its base.
void exportLeaves(luabind::Scope& ns) {
  ns.enumeration<ui::AlignType>("AlignType")
      .doc("Horizontal text alignment")
      .value("Left", ui::AlignType::Left)
      .doc("Left")
      .value("Center", ui::AlignType::Center)
      .doc("Centre")
      .value("Right", ui::AlignType::Right)
      .doc("Right")
      .endEnum();
  // The label stores a ui::Color while scripts use the engine's, hence ec and uc. The getter
  // returns a copy, so changing the alpha of the colour it returned does nothing until that colour
  // is assigned back.
  ns.beginClass<ui::GTextField, GObject>("GTextField")
      .doc("A text label")
      .function("New", make<ui::GTextField>())
      .doc("A new label")
      .property("text", &ui::GTextField::text, &ui::GTextField::setText)
      .doc("The text")
      .field("fontSize", &ui::GTextField::fontSize)
      .doc("Font size")
      .field("lineSpacing", &ui::GTextField::lineSpacing)
      .doc("Space between lines")
      .property(
          "color", [](const ui::GTextField& t) { return ec(t.color); },
          [](ui::GTextField& t, const engine::Color& c) { t.color = uc(c); })
      .doc("Text colour")
      .field("align", &ui::GTextField::align)
      .doc("An AlignType number")
      .field("font", &ui::GTextField::font)
      .doc("Font name")
      .endClass();
  // The editing settings belong to the inner object that inputTextField() returns, so these
  // properties forward to it. maxLength, editable, promptText and displayAsPassword are assigned
  // directly, with nothing here that trims or redraws text already entered; the caret and the
  // selection go through methods of that object.
  ns.beginClass<ui::GTextInput, ui::GTextField>("GTextInput")
      .doc("An editable text field")
      .function("New", make<ui::GTextInput>())
      .doc("A new input field")
      .method("ReplaceText", &ui::GTextInput::ReplaceText)
      .doc("Replaces the text within maxLength, sending the change event")
      .params({"value"})
      .method("ReplaceSelection", &ui::GTextInput::ReplaceSelection)
      .doc("Replaces the selection within maxLength, sending the change event")
      .params({"value"})
      .method("RequestFocus", &ui::GTextInput::RequestFocus)
      .doc("Takes the stage focus")
      .property(
          "maxLength", [](ui::GTextInput& t) { return t.inputTextField().maxLength; },
          [](ui::GTextInput& t, int v) { t.inputTextField().maxLength = v; })
      .doc("Longest text in characters, 0 for no limit")
      .property(
          "editable", [](ui::GTextInput& t) { return t.inputTextField().editable; },
          [](ui::GTextInput& t, bool v) { t.inputTextField().editable = v; })
      .doc("Whether typing changes it")
      .property(
          "promptText", [](ui::GTextInput& t) { return t.inputTextField().promptText; },
          [](ui::GTextInput& t, std::string v) { t.inputTextField().promptText = std::move(v); })
      .doc("Text shown while empty")
      .property(
          "displayAsPassword", [](ui::GTextInput& t) { return t.inputTextField().displayAsPassword; },
          [](ui::GTextInput& t, bool v) { t.inputTextField().displayAsPassword = v; })
      .doc("Whether it shows dots")
      .property(
          "caretPosition", [](ui::GTextInput& t) { return t.inputTextField().caretPosition(); },
          [](ui::GTextInput& t, int v) { t.inputTextField().setCaretPosition(v); })
      .doc("Caret in characters")
      .method("SetSelection",
              [](ui::GTextInput& t, int start, int length) { t.inputTextField().SetSelection(start, length); })
      .doc("Selects length characters from start (length < 0: to the end)")
      .params({"start", "length"})
      .endClass();
  ns.beginClass<ui::GLoader, GObject>("GLoader")
      .doc("Shows an image by address")
      .function("New", make<ui::GLoader>())
      .doc("A new loader")
      .property("url", &ui::GLoader::url, &ui::GLoader::setUrl)
      .doc("The address: \"ui://package/item\" or an external image")
      .field("autoSize", &ui::GLoader::autoSize)
      .doc("Size to the content when it arrives")
      .property("loadFailed", &ui::GLoader::loadFailed)
      .doc("Whether the latest load failed")
      .property(
          "texture",
          [](const ui::GLoader& l) -> engine::Texture* {
            const auto& t = l.texture();
            // The native texture sits in a std::any. The pointer form of any_cast gives null for
            // another type, where the reference form would throw, so other content reads as nil.
            // The match is exact: a Ref to a class derived from Texture would not be found.
            auto* r = t ? std::any_cast<engine::Ref<engine::Texture>>(&t->native) : nullptr;
            return r ? r->get() : nullptr;
          },
          [](ui::GLoader& l, engine::Texture* t) {
            // Wraps the texture in a Ref<engine::Texture>, the very type the getter looks for, so
            // a script can read back what it set. The NTexture takes the texture's own size: 256
            // by 128 becomes 256.0 by 128.0. Nil is tested first because t is dereferenced for its
            // size and name, and it sets an empty pointer.
            l.setTexture(t ? std::make_shared<ui::NTexture>(engine::Ref<engine::Texture>(t), float(t->width()),
                                                            float(t->height()), t->name())
                           : nullptr);
          })
      .doc("Shows an engine texture directly (nil: nothing); nil when the content is not one")
      .endClass();
  ns.beginClass<ui::GImage, GObject>("GImage")
      .doc("A package image")
      .property(
          "color", [](const ui::GImage& i) { return ec(i.color); },
          [](ui::GImage& i, const engine::Color& c) { i.color = uc(c); })
      .doc("Tint")
      .endClass();
  ns.beginClass<ui::GGraph, GObject>("GGraph")
      .doc("A rectangle, ellipse or polygon")
      .function("New", make<ui::GGraph>())
      .doc("A new empty shape")
      .method("DrawRect", [](ui::GGraph& g, float w, float h, float line, const engine::Color& lineColor,
                             const engine::Color& fill) { g.DrawRect(w, h, line, uc(lineColor), uc(fill)); })
      .doc("A rectangle with an outline")
      .params({"width", "height", "lineSize", "lineColor", "fillColor"})
      .method("DrawEllipse",
              [](ui::GGraph& g, float w, float h, const engine::Color& fill) { g.DrawEllipse(w, h, uc(fill)); })
      .doc("An ellipse")
      .params({"width", "height", "fillColor"})
      .method("DrawPolygon",
              [](ui::GGraph& g, const std::vector<Vector2>& points, const engine::Color& fill) {
                // The toolkit has its own point type, so the points are converted one by one.
                // Their order is kept, since it defines the outline. An empty list gives an empty
                // pts, and the finished vector is moved because it is not used again.
                std::vector<ui::Vec2> pts;
                for (const auto& p : points) pts.push_back(uv(p));
                g.DrawPolygon(std::move(pts), uc(fill));
              })
      .doc("A filled polygon of local points")
      .params({"points", "fillColor"})
      .method("Clear", &ui::GGraph::Clear)
      .doc("No shape")
      .endClass();
}

// PartOf needs a GObject to take a weak reference from, and the stage is not registered as one.
// Its listeners are therefore built by hand as ListenerPart values with a token for an owner, so
// scripts use them just like those of a display object.
void exportStage(luabind::Scope& ns) {
  using ui::Stage;
  // A ListenerPart throws once its weak owner has expired. Being static, this token lives until
  // the program's static objects are destroyed, so the stage's listeners do not expire before
  // then.
  static const auto stageToken = std::make_shared<int>(0);
  // Turns a member pointer into a property getter. The outer lambda runs now, during registration;
  // the inner one runs whenever a script reads the property, so it holds m by value. stageToken
  // needs no capture because it is static.
  auto part = [](ui::EventListener Stage::*m) { return [m](Stage& s) { return ListenerPart{stageToken, &(s.*m)}; }; };
  ns.beginClass<Stage>("Stage")
      .doc("The one UI surface: touches, focus and stage-wide listeners")
      .staticProperty("inst", [] { return &Stage::inst(); })
      .doc("The stage")
      .property("width", &Stage::width)
      .doc("Width in UI points")
      .property("height", &Stage::height)
      .doc("Height in UI points")
      .method("SetSize", &Stage::SetSize)
      .doc("Sets the stage size")
      .params({"width", "height"})
      .field("touchScreen", &Stage::touchScreen)
      .doc("Touch screen (true) or mouse mode")
      .field("wxWheelValue", &Stage::wxWheelValue)
      .doc("The wheel value a web host reported")
      .property("focus", &Stage::focus, &Stage::setFocus)
      .doc("The focused object, or nil")
      .property("touchCount", &Stage::touchCount)
      .doc("Fingers down")
      .method("GetAllTouch", &Stage::GetAllTouch)
      .doc("Finger ids in the order they went down")
      .method("GetTouchPosition",
              [](const Stage& s, int id) -> std::optional<Vector2> {
                auto p = s.GetTouchPosition(id);
                // Keeps an absent finger apart from one at the origin: the script gets nil, not a
                // point of (0, 0).
                if (!p) return std::nullopt;
                return ev(*p);
              })
      .doc("Where a finger is, or nil")
      .params({"id"})
      .property("touchPosition", [](const Stage& s) { return ev(s.touchPosition()); })
      .doc("Where the latest pointer event happened")
      .property("touchTarget", &Stage::touchTarget)
      .doc(
          "The display object under the latest pointer position, else the scene object the hit-test camera "
          "finds there (see sceneObject), else nil")
      .property("isTouchOnUI", &Stage::isTouchOnUI)
      .doc("Whether a display object other than the root is under the pointer")
      .method("HitTest", [](const Stage& s, const Vector2& p) { return s.HitTest(uv(p)); })
      .doc("The object under a stage point, the root excluded")
      .params({"stagePoint"})
      .property("onTouchBegin", part(&Stage::onTouchBegin))
      .doc("Every finger going down")
      .property("onTouchMove", part(&Stage::onTouchMove))
      .doc("Every finger moving")
      .property("onTouchEnd", part(&Stage::onTouchEnd))
      .doc("Every finger lifting")
      .property("onMouseWheel", part(&Stage::onMouseWheel))
      .doc("Every wheel turn")
      .endClass();
}

}  // namespace

// Fills the UI namespace so that types come before their users. The event types go first because
// the listener properties of GObject and Stage return ListenerPart values. GObject follows as the
// base of the display classes, then the containers and the leaves, and the stage last, since its
// focus and hit tests give display objects. A new class belongs after its base.
void OpenUIExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("UI");
  ExportUiEvents(ns);
  exportGObject(ns);
  exportGComponent(ns);
  exportLeaves(ns);
  exportStage(ns);
}

}  // namespace vastmoor::exports
