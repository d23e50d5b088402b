#pragma once
// The toolkit's texture: what a loader or image shows. `native` holds the engine's texture
// (or whatever a package's resource loader returned); disposing drops it.
#include <any>
#include <functional>
#include <string>

namespace ui {

class NTexture {
 public:
  NTexture() = default;
  NTexture(std::any nativeTexture, float w, float h, std::string textureName = {})
      : native(std::move(nativeTexture)), width(w), height(h), name(std::move(textureName)) {}

  std::any native;
  float width = 0;
  float height = 0;
  std::string name;
  // Runs once when the texture is disposed (the engine frees its texture there).
  std::function<void(NTexture&)> onDispose;

  bool disposed() const { return disposed_; }
  void Dispose() {
    if (disposed_) return;
    disposed_ = true;
    if (onDispose) onDispose(*this);
    native.reset();
  }

 private:
  bool disposed_ = false;
};

}  // namespace ui
