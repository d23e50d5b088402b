/*
 * Owns children, controllers and transitions, and keeps the child list and the children's parent_
 * pointers in agreement. Children are held by shared_ptr while parent_ is a raw pointer, so every
 * way out of the list clears it. Adding first detaches the child from an old parent, and the other
 * removal methods go through RemoveChildAt. List order matters to hit testing, where later
 * children come first.
 */
#include "ui/GComponent.h"

#include <algorithm>

#include "ui/Description.h"
#include "ui/UIPackage.h"

namespace ui {

GComponent::GComponent() = default;

GComponent::~GComponent() {
  for (auto& t : transitions_) t->Detach();
  // A child held elsewhere outlives the component and must not keep a dangling parent_.
  for (auto& c : children_) c->parent_ = nullptr;
}

GObject* GComponent::AddChild(std::shared_ptr<GObject> child) { return AddChildAt(std::move(child), numChildren()); }

GObject* GComponent::AddChildAt(std::shared_ptr<GObject> child, int index) {
  // Taking in itself or an ancestor would close a loop in the parent chain, and walks such as
  // root() would not end.
  if (!child || child.get() == this || child->IsAncestorOf(this) || child->isDisposed()) return nullptr;
  if (child->parent_ == this) {
    SetChildIndex(child.get(), index);
    return child.get();
  }
  child->RemoveFromParent();
  index = std::clamp(index, 0, numChildren());
  child->parent_ = this;
  children_.insert(children_.begin() + index, child);
  return child.get();
}

std::shared_ptr<GObject> GComponent::RemoveChild(GObject* child, bool dispose) {
  int i = GetChildIndex(child);
  return i < 0 ? nullptr : RemoveChildAt(i, dispose);
}

std::shared_ptr<GObject> GComponent::RemoveChildAt(int index, bool dispose) {
  if (index < 0 || index >= numChildren()) return nullptr;
  // The copy keeps the child alive past the erase, which may drop the last other reference.
  auto child = children_[static_cast<size_t>(index)];
  children_.erase(children_.begin() + index);
  child->parent_ = nullptr;
  if (dispose) child->Dispose();
  return child;
}

void GComponent::RemoveChildren(bool dispose) {
  while (!children_.empty()) RemoveChildAt(numChildren() - 1, dispose);
}

GObject* GComponent::GetChild(const std::string& name) const {
  for (auto& c : children_)
    if (c->name() == name) return c.get();
  return nullptr;
}

GObject* GComponent::GetChildAt(int index) const {
  return index >= 0 && index < numChildren() ? children_[static_cast<size_t>(index)].get() : nullptr;
}

GObject* GComponent::GetChildById(const std::string& id) const {
  for (auto& c : children_)
    if (c->id() == id) return c.get();
  return nullptr;
}

// For "panel.ok", GetChild finds "panel", start moves to 6 and "ok" is looked up inside it. A step
// that is missing, or a middle one that is no component, gives null.
GObject* GComponent::GetChildByPath(const std::string& path) const {
  const GComponent* at = this;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    GObject* obj = at->GetChild(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (!obj || dot == std::string::npos) return obj;
    at = dynamic_cast<GComponent*>(obj);
    if (!at) return nullptr;
    start = dot + 1;
  }
}

int GComponent::GetChildIndex(const GObject* child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return static_cast<int>(i);
  return -1;
}

void GComponent::SetChildIndex(GObject* child, int index) {
  int old = GetChildIndex(child);
  if (old < 0) return;
  auto held = children_[static_cast<size_t>(old)];
  children_.erase(children_.begin() + old);
  // Clamped after the erase, so index is the final position: in A, B, C, moving A to 2 gives B, C,
  // A, and 3 gives the same.
  index = std::clamp(index, 0, numChildren());
  children_.insert(children_.begin() + index, std::move(held));
}

Controller* GComponent::AddController(std::string name) {
  controllers_.push_back(std::make_unique<Controller>(this));
  controllers_.back()->name = std::move(name);
  return controllers_.back().get();
}

Controller* GComponent::GetController(const std::string& name) const {
  for (auto& c : controllers_)
    if (c->name == name) return c.get();
  return nullptr;
}

Controller* GComponent::GetControllerAt(int index) const {
  return index >= 0 && index < static_cast<int>(controllers_.size()) ? controllers_[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

Transition* GComponent::AddTransition(std::string name) {
  transitions_.push_back(std::make_unique<Transition>(this));
  transitions_.back()->name = std::move(name);
  return transitions_.back().get();
}

Transition* GComponent::GetTransition(const std::string& name) const {
  for (auto& t : transitions_)
    if (t->name == name) return t.get();
  return nullptr;
}

GObject* GComponent::HitTestLocal(Vec2 p) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    GObject* c = it->get();
    if (!c->visible() || !c->touchable()) continue;
    // The child gets the point in its own space. This component's bounds are not tested first, so
    // a child placed outside them can still be hit.
    if (GObject* hit = c->HitTestLocal(c->ParentToLocal(p))) return hit;
  }
  return opaque_ && Rect{0, 0, width(), height()}.Contains(p) ? this : nullptr;
}

void GComponent::Dispose() {
  if (isDisposed()) return;
  for (auto& t : transitions_) t->Stop(false, false);
  // GObject::Dispose detaches from the parent, which may hold the last reference, and members are
  // still used after it.
  auto keep = weak_from_this().lock();
  GObject::Dispose();
  // Moved to a local list, so that nothing a child's Dispose does to children_ can disturb the
  // loop.
  auto children = std::move(children_);
  children_.clear();
  for (auto& c : children) {
    c->parent_ = nullptr;
    c->Dispose();
  }
}

void GComponent::ConstructFromDescription(const nlohmann::json& item) {
  SetSize(desc::Num(item, "width", width()), desc::Num(item, "height", height()));
  opaque_ = desc::Bool(item, "opaque", opaque_);
  fairyBatching = desc::Bool(item, "batching", fairyBatching);
  if (auto it = item.find("controllers"); it != item.end() && it->is_array())
    for (auto& c : *it) AddController("")->SetupFromDescription(c);
  // A null from CreateChild is skipped, so child indices can differ from positions in the array.
  if (auto it = item.find("children"); it != item.end() && it->is_array())
    for (auto& c : *it)
      if (auto child = UIPackage::CreateChild(c, resourceURL())) AddChild(std::move(child));
  if (auto it = item.find("transitions"); it != item.end() && it->is_array())
    for (auto& t : *it) AddTransition("")->SetupFromDescription(t);
}

}  // namespace ui
