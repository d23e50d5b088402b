#pragma once
// A shader name and its properties: floats, colours and textures (by asset path,
// resolved through the loaded bundles when asked).
#include <map>
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/math/Color.h"

namespace engine {

class Texture2D;

class Material : public Object {
 public:
  explicit Material(std::string name, std::string shader = {}) : Object(std::move(name)), shader_(std::move(shader)) {}

  // The JSON entry of a bundle; throws BundleError naming `file`.
  static Material parse(std::string name, std::string_view json, const std::string& file);

  const std::string& shader() const { return shader_; }
  void setShader(std::string s) { shader_ = std::move(s); }

  bool HasProperty(const std::string& prop) const;
  float GetFloat(const std::string& prop) const;
  void SetFloat(const std::string& prop, float v) { floats_[prop] = v; }
  Color GetColor(const std::string& prop) const;
  void SetColor(const std::string& prop, Color c) { colors_[prop] = c; }
  // The texture's asset path, empty when unset.
  std::string GetTexturePath(const std::string& prop) const;
  void SetTexturePath(const std::string& prop, std::string path) { textures_[prop] = std::move(path); }
  // The texture from a loaded bundle; null when unset or not loaded.
  Texture2D* GetTexture(const std::string& prop) const;

  const std::map<std::string, float>& floats() const { return floats_; }
  const std::map<std::string, Color>& colors() const { return colors_; }
  const std::map<std::string, std::string>& textures() const { return textures_; }

 private:
  std::string shader_;
  std::map<std::string, float> floats_;
  std::map<std::string, Color> colors_;
  std::map<std::string, std::string> textures_;
};

}  // namespace engine
