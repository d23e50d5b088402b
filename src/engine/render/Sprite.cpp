/*
 * Fills in a sprite, named after its texture if it has one; a pixelsPerUnit not above 0 becomes
 * 100.
 */
#include "engine/render/Sprite.h"

namespace engine {

Sprite::Sprite(Texture* texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
    : Object(texture ? texture->name() : std::string("Sprite")),
      texture_(texture),
      rect_(rect),
      pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit > 0.0f ? pixelsPerUnit : 100.0f) {}

}  // namespace engine
