#pragma once
// The base display object: placement, visibility, the user data slot, events and hit tests.
// Objects are always held by std::shared_ptr (parents own their children).
#include <any>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "ui/Events.h"
#include "ui/Types.h"

namespace engine {
class GameObject;
}

namespace ui {

class GComponent;
class GRoot;
class PackageItem;

class GObject : public std::enable_shared_from_this<GObject> {
 public:
  GObject();
  virtual ~GObject();
  GObject(const GObject&) = delete;
  GObject& operator=(const GObject&) = delete;

  // General-purpose slot for whatever the owner wants to carry (scripts, callbacks).
  std::any data;

  EventListener onClick, onTouchBegin, onTouchMove, onTouchEnd, onRollOver, onRollOut, onMouseWheel, onFocusIn,
      onFocusOut, onChanged;
  EventListener* GetListener(EventType type);

  const std::string& id() const { return id_; }
  void setId(std::string v) { id_ = std::move(v); }
  const std::string& name() const { return name_; }
  void setName(std::string v) { name_ = std::move(v); }

  float x() const { return x_; }
  float y() const { return y_; }
  void setX(float v) { x_ = v; }
  void setY(float v) { y_ = v; }
  void SetXY(float x, float y) { x_ = x, y_ = y; }
  float width() const { return width_; }
  float height() const { return height_; }
  void setWidth(float v) { SetSize(v, height_); }
  void setHeight(float v) { SetSize(width_, v); }
  void SetSize(float w, float h);
  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }
  void SetScale(float sx, float sy) { scaleX_ = sx, scaleY_ = sy; }
  float rotation() const { return rotation_; }  // degrees, clockwise on screen
  void setRotation(float v) { rotation_ = v; }
  float pivotX() const { return pivotX_; }  // 0..1 of the size; scale and rotation turn about it
  float pivotY() const { return pivotY_; }
  void SetPivot(float px, float py) { pivotX_ = px, pivotY_ = py; }
  float alpha() const { return alpha_; }
  void setAlpha(float v) { alpha_ = v; }
  bool visible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }
  bool touchable() const { return touchable_; }
  void setTouchable(bool v) { touchable_ = v; }
  bool focusable() const { return focusable_; }
  void setFocusable(bool v) { focusable_ = v; }
  // The package item this object was built from, "ui://package/item"; empty for plain objects.
  const std::string& resourceURL() const { return resourceURL_; }

  GComponent* parent() const { return parent_; }
  // The UI root this object hangs under, or null when it is not on the stage.
  GRoot* root() const;
  bool onStage() const { return root() != nullptr; }
  void RemoveFromParent();
  bool isDisposed() const { return disposed_; }
  // Leaves the parent, drops every listener and marks the object unusable; idempotent.
  virtual void Dispose();

  // Points between this object's own coordinates and stage points.
  Vec2 LocalToGlobal(Vec2 p) const;
  Vec2 GlobalToLocal(Vec2 p) const;
  Vec2 LocalToParent(Vec2 p) const;
  Vec2 ParentToLocal(Vec2 p) const;
  // The deepest visible, touchable object under the stage point, or null. Visibility and
  // touchability of the ancestors count too.
  GObject* HitTest(Vec2 stagePoint);
  // The same from a point already in this object's coordinates, ignoring the ancestors.
  virtual GObject* HitTestLocal(Vec2 localPoint);
  bool IsAncestorOf(const GObject* other) const;
  // The scene object this display object stands for: null for UI, the object for a touch
  // target found in the scene (and null again once that object is destroyed).
  virtual engine::GameObject* sceneObject() const { return nullptr; }

  // Dispatches to this object's listener of that type, then to each parent's while nobody
  // stopped the propagation.
  void BubbleEvent(EventType type, EventContext& context);
  void DispatchEvent(EventType type, EventContext& context);

  // Reads the placement members of a package description node (name, id, x, y, width,
  // height, scale, rotation, pivot, alpha, visible, touchable) and the kind's own members.
  virtual void SetupFromDescription(const nlohmann::json& node);

 protected:
  virtual void HandleSizeChanged() {}
  // The object's own reaction to an event reaching it, before its listeners run.
  virtual void OnEvent(EventType, EventContext&) {}

 private:
  friend class GComponent;
  friend class UIObjectFactory;
  friend class UIPackage;
  std::string id_, name_, resourceURL_;
  float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  float scaleX_ = 1, scaleY_ = 1, rotation_ = 0, pivotX_ = 0, pivotY_ = 0, alpha_ = 1;
  bool visible_ = true, touchable_ = true, focusable_ = false, disposed_ = false;
  GComponent* parent_ = nullptr;
};

}  // namespace ui
