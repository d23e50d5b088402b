#pragma once
// The root of a tree of engine UI elements (ScreenRect). The elements under an enabled canvas
// are hit and drawn in hierarchy order: children over their parents, later siblings over
// earlier ones; a canvas with a higher sortingOrder lies over one with a lower. Elements
// outside any canvas count as under a canvas of order 0. A disabled canvas hides its
// elements from both.
#include <vector>

#include "engine/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"

namespace engine {

class GameObject;
class ScreenRect;

class Canvas : public Cloneable<Canvas, Behaviour> {
 public:
  int sortingOrder = 0;

  // The canvas an object's elements belong to: the nearest up the hierarchy, or null.
  static Canvas* Of(const GameObject* object);

  struct Element {
    GameObject* object = nullptr;
    ScreenRect* screenRect = nullptr;
    Rect rect;
    Color color;
  };
  // Every active, enabled element of every shown canvas, bottom first: what the renderer
  // draws over the scene (colours with alpha 0 draw nothing).
  static std::vector<Element> DrawList();
};

// Lets scene and template descriptions name "Canvas" and "ScreenRect" with their fields.
void RegisterCanvasComponentTypes();

}  // namespace engine
