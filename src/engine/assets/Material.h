#pragma once
// A shader and its properties: floats, colours, vectors, matrices and textures (objects, or
// asset paths resolved through the loaded bundles when drawn). Renderers share materials;
// a property the shader declares as another kind is refused with one error line.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "engine/render/Properties.h"

namespace engine {

class Shader;
class Texture;
class Texture2D;

class Material : public Object {
 public:
  explicit Material(std::string name, std::string shader = {}) : Object(std::move(name)), shader_(std::move(shader)) {}
  // Named after the shader (the error shader when null).
  explicit Material(Shader* shader);
  Material(const Material& other) = default;

  // The JSON entry of a bundle; throws BundleError naming `file`.
  static Material parse(std::string name, std::string_view json, const std::string& file);

  const std::string& shader() const { return shader_; }
  void setShader(std::string s);
  // The shader found by name (the error shader when the name finds none).
  Shader* shaderObject() const;
  void setShaderObject(Shader* s);

  // Draw order: -1 takes the shader's queue.
  int renderQueue() const;
  void setRenderQueue(int q) { renderQueue_ = q; }
  int passCount() const;

  bool HasProperty(const std::string& prop) const;
  float GetFloat(const std::string& prop) const;
  void SetFloat(const std::string& prop, float v);
  Color GetColor(const std::string& prop) const;
  void SetColor(const std::string& prop, Color c);
  Vector4 GetVector(const std::string& prop) const;
  void SetVector(const std::string& prop, Vector4 v);
  Matrix4x4 GetMatrix(const std::string& prop) const;
  void SetMatrix(const std::string& prop, const Matrix4x4& m);
  // The texture's asset path, empty when unset.
  std::string GetTexturePath(const std::string& prop) const;
  void SetTexturePath(const std::string& prop, std::string path);
  // A texture object; null unsets it.
  void SetTexture(const std::string& prop, Texture* t);
  // The texture object, else the one its path names in a loaded bundle; null when neither.
  Texture* GetTexture(const std::string& prop) const;

  const std::map<std::string, float>& floats() const { return floats_; }
  const std::map<std::string, Color>& colors() const { return colors_; }
  const std::map<std::string, std::string>& textures() const { return textures_; }

  // Every property by id, for drawing; rebuilt after a change (and each frame while a texture
  // path waits for its bundle).
  const render::PropertyTable& table(long long frame) const;
  std::uint64_t version() const { return version_; }

 private:
  // False (and one error line) when the shader declares the property as another kind.
  bool accepts(const std::string& prop, render::PropertyKind kind) const;
  void changed() { ++version_; }

  std::string shader_;
  mutable Ref<Shader> shaderRef_;
  int renderQueue_ = -1;
  std::map<std::string, float> floats_;
  std::map<std::string, Color> colors_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, Matrix4x4> matrices_;
  std::map<std::string, std::string> textures_;
  std::map<std::string, Ref<Texture>> textureObjects_;
  std::uint64_t version_ = 1;
  mutable render::PropertyTable table_;
  mutable std::uint64_t tableVersion_ = 0;
  mutable long long tableFrame_ = -1;
  mutable bool tableWaits_ = false;
};

}  // namespace engine
