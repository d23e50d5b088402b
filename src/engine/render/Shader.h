#pragma once
// Shaders by name: GLSL programs from the built-in library (shaders/*.glsl, embedded at build
// time) or from bundles, with declared properties and tags. The source format:
//
//   #shader Unlit/Color                  the name Shader.Find looks up
//   #property _Color color 1 1 1 1        float | color | vector | matrix | texture white|black|gray
//   #subshader                            optional; each has its own tags and passes
//   #tag RenderType Opaque
//   #queue 2000
//   #pass                                 then optional state lines, then the two stages
//   #zwrite off | #ztest always|less|lequal | #cull off|back|front | #blend alpha|add|off
//   #vertex ... #fragment ...             GLSL 3.30 core, after a prelude with the engine's inputs
//
// A name that finds nothing gives the error shader (magenta) and one error line per name.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/render/Device.h"
#include "engine/render/Properties.h"

namespace engine {

class Shader : public Object {
 public:
  struct Pass {
    std::string vertex;
    std::string fragment;
    render::PipelineState state;
  };
  struct SubShader {
    std::map<std::string, std::string> tags;
    std::vector<Pass> passes;
  };
  struct Property {
    render::PropertyKind kind;
    render::PropertyValue value;  // default; textures name a built-in: white, black, gray
    std::string textureDefault;
  };

  explicit Shader(std::string name) : Object(std::move(name)) {}

  // Parses the source format above; on failure, null and the reason in `error`.
  static std::unique_ptr<Shader> Parse(const std::string& source, std::string& error);

  // The built-in or added shader of that name; the error shader when none has it.
  static Shader* Find(const std::string& name);
  // Whether a shader of that name exists (no fallback, no log line).
  static bool Exists(const std::string& name);
  // Adds (or replaces) a shader, e.g. one from a bundle; false when its source is bad.
  static bool Add(const std::string& source, std::string* error = nullptr);
  // A bundle's shader asset (docs/formats.md); throws BundleError naming `file`.
  static std::shared_ptr<Shader> FromJson(const std::string& assetPath, std::string_view json, const std::string& file);
  // Makes a loaded bundle shader findable by its name for as long as it lives (ahead of the
  // built-in one of that name) and builds its programs now, so a bad one says so at load.
  static void Register(Shader* shader);
  // Where it came from: a bundle asset's path, empty for the built-in ones.
  const std::string& origin() const { return origin_; }
  static Shader* errorShader();

  static int PropertyToID(const std::string& name) { return render::PropertyToID(name); }
  static void SetGlobalFloat(int id, float v);
  static void SetGlobalVector(int id, Vector4 v);
  static void SetGlobalColor(int id, Color c) { SetGlobalVector(id, c.toVector4()); }
  static void SetGlobalMatrix(int id, const Matrix4x4& m);
  static void SetGlobalTexture(int id, Texture* t);
  static float GetGlobalFloat(int id);
  static Vector4 GetGlobalVector(int id);
  static Matrix4x4 GetGlobalMatrix(int id);
  static Texture* GetGlobalTexture(int id);
  static const render::PropertyTable& globals();

  const std::vector<SubShader>& subShaders() const { return subShaders_; }
  int passCount() const { return subShaders_.empty() ? 0 : static_cast<int>(subShaders_[0].passes.size()); }
  int renderQueue() const { return renderQueue_; }
  // The first sub-shader's tag, "" when unset.
  std::string GetTag(const std::string& tag) const;
  // The first sub-shader whose tag has that value (any when tag is empty); -1 when none.
  int subShaderFor(const std::string& tag, const std::string& value) const;
  const std::map<int, Property>& properties() const { return properties_; }
  const Property* property(int id) const;
  bool isSupported() const { return !subShaders_.empty(); }

 private:
  std::vector<SubShader> subShaders_;
  std::map<int, Property> properties_;
  int renderQueue_ = 2000;
  std::string origin_;
};

}  // namespace engine
