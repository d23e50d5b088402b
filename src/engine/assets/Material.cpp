/*
 * Keeps a shader name and property values in one map per kind, filled from bundle JSON or by the
 * setters. The shader is looked up by name on demand; its declarations decide which kinds a typed
 * setter may store and which default a float, colour or vector read falls back to. A change to a
 * value or to the shader raises version_, and table() compares that number to know when to rebuild
 * the id-keyed copy used for drawing.
 */
#include "engine/assets/Material.h"

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Shader.h"

namespace engine {

// Parsing runs with exceptions off, so broken text comes back as a discarded value and is reported
// as a BundleError. Values go straight into the maps without the accepts() check against the
// shader. The error label is built first because name is moved from further down.
Material Material::parse(std::string name, std::string_view json, const std::string& file) {
  const std::string where = file + ": material \"" + name + "\"";
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BundleError(where + " is not a JSON object");
  Material m(std::move(name));
  if (auto s = doc.find("shader"); s != doc.end()) {
    if (!s->is_string()) throw BundleError(where + ": \"shader\" must be a string");
    m.shader_ = s->get<std::string>();
  }
  // Null means the section is missing, which is fine; another JSON type throws. The pointer
  // reaches into doc and is good only while doc lives.
  auto section = [&](const char* key) -> const nlohmann::json* {
    auto it = doc.find(key);
    if (it == doc.end()) return nullptr;
    if (!it->is_object()) throw BundleError(where + ": \"" + key + "\" must be an object");
    return &*it;
  };
  if (auto* floats = section("floats")) {
    for (auto& [k, v] : floats->items()) {
      if (!v.is_number()) throw BundleError(where + ": float \"" + k + "\" must be a number");
      m.floats_[k] = v.get<float>();
    }
  }
  if (auto* colors = section("colors")) {
    for (auto& [k, v] : colors->items()) {
      // Three numbers leave alpha at 1: [0.2, 0.4, 0.6] is stored as (0.2, 0.4, 0.6, 1).
      if (!v.is_array() || v.size() < 3 || v.size() > 4)
        throw BundleError(where + ": colour \"" + k + "\" must be [r,g,b(,a)]");
      for (auto& c : v)
        if (!c.is_number()) throw BundleError(where + ": colour \"" + k + "\" must hold numbers");
      m.colors_[k] =
          Color{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f};
    }
  }
  if (auto* textures = section("textures")) {
    for (auto& [k, v] : textures->items()) {
      // A value that is no object yields end(), so the test below throws before ref is read.
      auto ref = v.is_object() ? v.find("$asset") : v.end();
      if (ref == v.end() || !ref->is_string())
        throw BundleError(where + ": texture \"" + k + "\" must be {\"$asset\": path}");
      m.textures_[k] = ref->get<std::string>();
    }
  }
  return m;
}

Material::Material(Shader* shader) : Object(shader ? shader->name() : "Hidden/InternalErrorShader") {
  setShaderObject(shader);
}

// Dropping the cached reference makes the next shaderObject() look up the new name.
void Material::setShader(std::string s) {
  shader_ = std::move(s);
  shaderRef_ = nullptr;
  changed();
}

// Caches the lookup in shaderRef_. If "A" was not found and the error shader is cached, each call
// asks Exists("A") and searches again once it is there. Replacing the cache leaves version_ alone,
// since table() holds only values set on the material, not shader defaults.
Shader* Material::shaderObject() const {
  Shader* s = shaderRef_.get();
  // The error shader stands in only until a shader of that name comes (from a bundle).
  if (s && (s != Shader::errorShader() || s->name() == shader_ || !Shader::Exists(shader_))) return s;
  shaderRef_ = Shader::Find(shader_);
  return shaderRef_.get();
}

void Material::setShaderObject(Shader* s) {
  if (!s) s = Shader::errorShader();
  shader_ = s ? s->name() : std::string();
  shaderRef_ = s;
  changed();
}

int Material::renderQueue() const {
  if (renderQueue_ >= 0) return renderQueue_;
  Shader* s = shaderObject();
  return s ? s->renderQueue() : 2000;
}

int Material::passCount() const {
  Shader* s = shaderObject();
  return s ? s->passCount() : 0;
}

// Refuses only a real conflict: with no shader, or for a property the shader does not declare, the
// value is let through.
bool Material::accepts(const std::string& prop, render::PropertyKind kind) const {
  Shader* s = shaderObject();
  const Shader::Property* p = s ? s->property(render::PropertyToID(prop)) : nullptr;
  if (!p || p->kind == kind) return true;
  Log::error("Material \"" + name() + "\": property \"" + prop + "\" of shader \"" + shader_ + "\" is a " +
             render::kindName(p->kind) + ", not a " + render::kindName(kind));
  return false;
}

bool Material::HasProperty(const std::string& prop) const {
  if (floats_.count(prop) || colors_.count(prop) || textures_.count(prop) || vectors_.count(prop) ||
      matrices_.count(prop) || textureObjects_.count(prop))
    return true;
  Shader* s = shaderObject();
  return s && s->property(render::PropertyToID(prop));
}

void Material::SetFloat(const std::string& prop, float v) {
  if (!accepts(prop, render::PropertyKind::Float)) return;
  floats_[prop] = v;
  changed();
}

// Colours and vectors are the same kind to the shader, so a name may sit in only one of the two
// maps. Without the erase, GetVector() would go on returning an older vector after a colour was
// set.
void Material::SetColor(const std::string& prop, Color c) {
  if (!accepts(prop, render::PropertyKind::Vector)) return;
  vectors_.erase(prop);
  colors_[prop] = c;
  changed();
}

void Material::SetVector(const std::string& prop, Vector4 v) {
  if (!accepts(prop, render::PropertyKind::Vector)) return;
  colors_.erase(prop);
  vectors_[prop] = v;
  changed();
}

void Material::SetMatrix(const std::string& prop, const Matrix4x4& m) {
  if (!accepts(prop, render::PropertyKind::Matrix)) return;
  matrices_[prop] = m;
  changed();
}

void Material::SetTexturePath(const std::string& prop, std::string path) {
  textures_[prop] = std::move(path);
  changed();
}

// Null removes just the object; a path stored under the same name then takes effect again.
void Material::SetTexture(const std::string& prop, Texture* t) {
  if (!accepts(prop, render::PropertyKind::Texture)) return;
  if (t)
    textureObjects_[prop] = t;
  else
    textureObjects_.erase(prop);
  changed();
}

// The shader's default for a property, or null when it is undeclared or its default holds another
// type. The pointer leads into the shader's own data, so callers copy the value at once.
template <class T>
static const T* declared(const Material& m, const std::string& prop) {
  Shader* s = m.shaderObject();
  const Shader::Property* p = s ? s->property(render::PropertyToID(prop)) : nullptr;
  return p ? std::get_if<T>(&p->value) : nullptr;
}

float Material::GetFloat(const std::string& prop) const {
  if (auto it = floats_.find(prop); it != floats_.end()) return it->second;
  auto* d = declared<float>(*this, prop);
  return d ? *d : 0.0f;
}

// A miss goes through GetVector(), which covers values set as vectors and the shader's default.
Color Material::GetColor(const std::string& prop) const {
  if (auto it = colors_.find(prop); it != colors_.end()) return it->second;
  Vector4 v = GetVector(prop);
  return Color{v.x, v.y, v.z, v.w};
}

Vector4 Material::GetVector(const std::string& prop) const {
  if (auto it = vectors_.find(prop); it != vectors_.end()) return it->second;
  if (auto it = colors_.find(prop); it != colors_.end()) return it->second.toVector4();
  auto* d = declared<Vector4>(*this, prop);
  return d ? *d : Vector4{};
}

Matrix4x4 Material::GetMatrix(const std::string& prop) const {
  if (auto it = matrices_.find(prop); it != matrices_.end()) return it->second;
  return Matrix4x4{};
}

std::string Material::GetTexturePath(const std::string& prop) const {
  auto it = textures_.find(prop);
  return it == textures_.end() ? std::string() : it->second;
}

Texture* Material::GetTexture(const std::string& prop) const {
  if (auto it = textureObjects_.find(prop); it != textureObjects_.end() && it->second) return it->second.get();
  auto it = textures_.find(prop);
  if (it == textures_.end()) return nullptr;
  // The cast gives null when the path names an asset that is not a texture.
  return dynamic_cast<Texture*>(AssetBundle::FindLoadedAsset(it->second));
}

// Returns the cached table while version_ is unchanged. If a texture path found nothing, the table
// is also rebuilt on the first call with a new frame number, so a texture loaded later shows up
// without a setter call. tableVersion_ starts at 0 and version_ at 1, which forces the first
// build. The result is a reference to a member that the next rebuild overwrites.
const render::PropertyTable& Material::table(long long frame) const {
  if (tableVersion_ == version_ && !(tableWaits_ && frame != tableFrame_)) return table_;
  table_.clear();
  tableWaits_ = false;
  for (const auto& [k, v] : floats_) table_.set(render::PropertyToID(k), v);
  for (const auto& [k, v] : colors_) table_.set(render::PropertyToID(k), v.toVector4());
  for (const auto& [k, v] : vectors_) table_.set(render::PropertyToID(k), v);
  for (const auto& [k, v] : matrices_) table_.set(render::PropertyToID(k), v);
  for (const auto& [k, path] : textures_) {
    Texture* t = GetTexture(k);
    if (!t) tableWaits_ = true;
    table_.set(render::PropertyToID(k), Ref<Texture>(t));
  }
  for (const auto& [k, v] : textureObjects_) table_.set(render::PropertyToID(k), v);
  tableVersion_ = version_;
  tableFrame_ = frame;
  return table_;
}

}  // namespace engine
