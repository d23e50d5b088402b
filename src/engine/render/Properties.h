#pragma once
// Shader property ids and values: what materials, per-renderer property blocks and shader
// globals hold. Ids come from names (Shader::PropertyToID); one id per name per process.
#include <string>
#include <variant>
#include <vector>

#include "engine/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "engine/render/Texture.h"

namespace engine::render {

enum class PropertyKind { Float, Vector, Matrix, Texture };
const char* kindName(PropertyKind k);

int PropertyToID(const std::string& name);
const std::string& PropertyName(int id);

// A colour is a vector to the shader; textures are held as handles that expire with them.
using PropertyValue = std::variant<float, Vector4, Matrix4x4, Ref<Texture>>;
PropertyKind kindOf(const PropertyValue& v);

// A small id-keyed table; lookups are linear, which beats a map at a handful of entries.
class PropertyTable {
 public:
  struct Entry {
    int id;
    PropertyValue value;
  };
  void set(int id, PropertyValue v);
  const PropertyValue* find(int id) const;
  bool erase(int id);
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace engine::render

namespace engine {

// Per-renderer overrides of a shared material's properties (the material stays shared).
class MaterialPropertyBlock {
 public:
  void SetFloat(int id, float v) { table_.set(id, v); }
  void SetFloat(const std::string& name, float v) { SetFloat(render::PropertyToID(name), v); }
  void SetVector(int id, Vector4 v) { table_.set(id, v); }
  void SetVector(const std::string& name, Vector4 v) { SetVector(render::PropertyToID(name), v); }
  void SetColor(int id, Color c) { table_.set(id, c.toVector4()); }
  void SetColor(const std::string& name, Color c) { SetColor(render::PropertyToID(name), c); }
  void SetMatrix(int id, const Matrix4x4& m) { table_.set(id, m); }
  void SetMatrix(const std::string& name, const Matrix4x4& m) { SetMatrix(render::PropertyToID(name), m); }
  void SetTexture(int id, Texture* t) { table_.set(id, Ref<Texture>(t)); }
  void SetTexture(const std::string& name, Texture* t) { SetTexture(render::PropertyToID(name), t); }
  // Unset or of another kind: 0 / zero / null.
  float GetFloat(int id) const;
  Vector4 GetVector(int id) const;
  Color GetColor(int id) const;
  Matrix4x4 GetMatrix(int id) const;
  Texture* GetTexture(int id) const;
  bool HasProperty(int id) const { return table_.find(id) != nullptr; }
  bool isEmpty() const { return table_.empty(); }
  void Clear() { table_.clear(); }
  const render::PropertyTable& table() const { return table_; }

 private:
  render::PropertyTable table_;
};

}  // namespace engine
