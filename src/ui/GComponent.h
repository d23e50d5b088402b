#pragma once
// A container of display objects, with page controllers and transitions. Built from a
// package's component item by ConstructFromDescription, which derived classes extend.
#include <memory>
#include <string>
#include <vector>

#include "ui/Controller.h"
#include "ui/GObject.h"
#include "ui/Transition.h"

namespace ui {

class GComponent : public GObject {
 public:
  GComponent();
  ~GComponent() override;

  // Adding an object that has a parent moves it here. Returns the child.
  GObject* AddChild(std::shared_ptr<GObject> child);
  GObject* AddChildAt(std::shared_ptr<GObject> child, int index);
  // Removing returns the object still alive (or null when it was not a child).
  std::shared_ptr<GObject> RemoveChild(GObject* child, bool dispose = false);
  std::shared_ptr<GObject> RemoveChildAt(int index, bool dispose = false);
  void RemoveChildren(bool dispose = false);
  GObject* GetChild(const std::string& name) const;
  GObject* GetChildAt(int index) const;
  GObject* GetChildById(const std::string& id) const;
  // "a.b.c": nested children by name.
  GObject* GetChildByPath(const std::string& path) const;
  int GetChildIndex(const GObject* child) const;
  void SetChildIndex(GObject* child, int index);
  int numChildren() const { return static_cast<int>(children_.size()); }
  const std::vector<std::shared_ptr<GObject>>& children() const { return children_; }

  // When true, the component's own blank area catches touches; children hit first anyway.
  bool opaque() const { return opaque_; }
  void setOpaque(bool v) { opaque_ = v; }
  // Draw the children in one batch (a rendering hint only).
  bool fairyBatching = false;

  Controller* AddController(std::string name);
  Controller* GetController(const std::string& name) const;
  Controller* GetControllerAt(int index) const;
  const std::vector<std::unique_ptr<Controller>>& controllers() const { return controllers_; }
  Transition* AddTransition(std::string name);
  Transition* GetTransition(const std::string& name) const;
  const std::vector<std::unique_ptr<Transition>>& transitions() const { return transitions_; }

  GObject* HitTestLocal(Vec2 localPoint) override;
  void Dispose() override;

  // Builds this component from its package item: size, opacity, controllers, children,
  // transitions. Derived classes run this base step first, then their own.
  virtual void ConstructFromDescription(const nlohmann::json& item);

 private:
  std::vector<std::shared_ptr<GObject>> children_;
  std::vector<std::unique_ptr<Controller>> controllers_;
  std::vector<std::unique_ptr<Transition>> transitions_;
  bool opaque_ = true;
};

}  // namespace ui
