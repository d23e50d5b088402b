#pragma once
// Named sprites cut from one texture: each entry a rectangle in pixels (from the bottom left)
// and a pivot. The texture is an asset path resolved through the loaded bundles (or an object
// given directly); GetSprite makes a new sprite each call, as the engine's atlases do.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/render/Sprite.h"

namespace engine {

class SpriteAtlas : public Object {
 public:
  struct Entry {
    std::string name;
    Rect rect;
    Vector2 pivot{0.5f, 0.5f};
  };

  explicit SpriteAtlas(std::string name = {}) : Object(std::move(name)) {}

  // The bundle form (docs/formats.md); throws BundleError naming `file`.
  static std::shared_ptr<SpriteAtlas> FromJson(const std::string& assetPath, std::string_view json,
                                               const std::string& file);

  // A new sprite "name(Clone)" of that entry; null when there is none or the texture is not loaded.
  std::unique_ptr<Sprite> GetSprite(const std::string& name) const;
  // One new sprite per entry, in order (none while the texture is not loaded).
  std::vector<std::unique_ptr<Sprite>> GetSprites() const;
  int spriteCount() const { return static_cast<int>(entries_.size()); }
  const std::vector<Entry>& entries() const { return entries_; }
  // Refused (false) when the rectangle lies outside the texture or the name is taken.
  bool Add(Entry e);

  Texture* texture() const;
  void setTexture(Texture* t) { texture_ = t; }
  const std::string& texturePath() const { return texturePath_; }
  float pixelsPerUnit = 100.0f;

 private:
  std::vector<Entry> entries_;
  std::string texturePath_;
  Ref<Texture> texture_;
};

}  // namespace engine
