// The bundle form of a shader: JSON with its name, tags, queue, properties and GLSL passes.
#include <nlohmann/json.hpp>

#include "engine/assets/BundleError.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

using nlohmann::json;

// GLSL text as one string or a list of lines (easier to read in JSON).
std::string source(const json& v, const std::string& where) {
  // A single string is used as it stands, while each list entry gets a newline: ["a", "b"] becomes
  // "a\nb\n".
  if (v.is_string()) return v.get<std::string>();
  if (!v.is_array()) throw BundleError(where + " must be a string or a list of lines");
  std::string out;
  for (const auto& line : v) {
    if (!line.is_string()) throw BundleError(where + " must be a string or a list of lines");
    out += line.get<std::string>() + "\n";
  }
  return out;
}

// Reads a pass's optional state keys. A missing key leaves the PipelineState default, and so do
// "lequal", "back" and "off" for blend: they are accepted words that assign nothing. Changing
// those defaults would therefore change what these words mean.
render::PipelineState state(const json& pass, const std::string& where) {
  render::PipelineState s;
  // Gives the key's word, or an empty string when the key is absent, which matches none of the
  // comparisons below. Any other value throws with the list of allowed words.
  auto word = [&](const char* key, std::initializer_list<const char*> allowed) -> std::string {
    auto it = pass.find(key);
    if (it == pass.end()) return {};
    std::string list;
    for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + "\"" + a + "\"";
    if (!it->is_string()) throw BundleError(where + ": \"" + key + "\" is one of " + list);
    std::string v = it->get<std::string>();
    for (const char* a : allowed)
      if (v == a) return v;
    throw BundleError(where + ": \"" + key + "\" is one of " + list + ", not \"" + v + "\"");
  };
  if (auto it = pass.find("zwrite"); it != pass.end()) {
    if (!it->is_boolean()) throw BundleError(where + ": \"zwrite\" must be true or false");
    s.zwrite = it->get<bool>();
  }
  std::string zt = word("ztest", {"less", "lequal", "always"});
  if (zt == "less") s.ztest = render::ZTest::Less;
  if (zt == "always") s.ztest = render::ZTest::Always;
  std::string cull = word("cull", {"back", "front", "off"});
  if (cull == "front") s.cull = render::CullFace::Front;
  if (cull == "off") s.cull = render::CullFace::Off;
  std::string blend = word("blend", {"off", "alpha", "add"});
  if (blend == "alpha") s.blend = render::BlendMode::Alpha;
  if (blend == "add") s.blend = render::BlendMode::Additive;
  return s;
}

float number(const json& v, const std::string& where) {
  // Checked first so that a wrong type gives a BundleError naming the place instead of the JSON
  // library's own exception.
  if (!v.is_number()) throw BundleError(where + " must be a number");
  return v.get<float>();
}

}  // namespace

// Builds the shader from the top down and throws at the first bad field; the shared_ptr then
// discards the partly filled shader, so a caller gets a complete one or none. The result is not
// findable by name until Register is called with it. GLSL is only copied here, not compiled.
std::shared_ptr<Shader> Shader::FromJson(const std::string& assetPath, std::string_view text, const std::string& file) {
  // The false turns off parse exceptions: malformed text comes back as a discarded value, which
  // the next line reports together with JSON that is not an object.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BundleError(file + ": a shader is a JSON object");
  auto name = doc.find("name");
  if (name == doc.end() || !name->is_string() || name->get<std::string>().empty())
    throw BundleError(file + ": \"name\" (the name Shader.Find looks up) is missing");
  auto shader = std::make_shared<Shader>(name->get<std::string>());
  shader->origin_ = assetPath;
  if (auto q = doc.find("queue"); q != doc.end()) {
    // Stricter than the text format: 2000 passes, while 2000.5 and even 2000.0 are refused.
    if (!q->is_number_integer()) throw BundleError(file + ": \"queue\" must be an integer");
    shader->renderQueue_ = q->get<int>();
  }
  // Tags and passes all gather in this one sub-shader, so GetTag and passCount, which look only at
  // the first, see everything in the file.
  SubShader sub;
  if (auto t = doc.find("tags"); t != doc.end()) {
    if (!t->is_object()) throw BundleError(file + ": \"tags\" must be an object of strings");
    for (const auto& [k, v] : t->items()) {
      if (!v.is_string()) throw BundleError(file + ": tag \"" + k + "\" must be a string");
      sub.tags[k] = v.get<std::string>();
    }
  }
  if (auto props = doc.find("properties"); props != doc.end()) {
    if (!props->is_object()) throw BundleError(file + ": \"properties\" must be an object");
    for (const auto& [k, v] : props->items()) {
      const std::string at = file + ": property \"" + k + "\"";
      if (!v.is_object() || !v.contains("type") || !v["type"].is_string())
        throw BundleError(at + " needs a \"type\": float, color, vector, matrix or texture");
      const std::string kind = v["type"].get<std::string>();
      // Points into `doc`, which outlives the loop; null means no default was given.
      const json* def = v.contains("default") ? &v["default"] : nullptr;
      Property p{};
      if (kind == "float") {
        p = {render::PropertyKind::Float, def ? number(*def, at + " default") : 0.0f, {}};
      } else if (kind == "color" || kind == "vector") {
        float c[4] = {0, 0, 0, 0};
        if (def) {
          if (!def->is_array() || def->size() != 4) throw BundleError(at + " default has four numbers");
          for (int i = 0; i < 4; ++i) c[i] = number((*def)[static_cast<std::size_t>(i)], at + " default");
        }
        p = {render::PropertyKind::Vector, Vector4{c[0], c[1], c[2], c[3]}, {}};
      } else if (kind == "matrix") {
        p = {render::PropertyKind::Matrix, Matrix4x4{}, {}};
      } else if (kind == "texture") {
        // A default that is not a string becomes "?", which the next check refuses with the same
        // message as an unknown word. No default at all means "white".
        std::string d = def && def->is_string() ? def->get<std::string>() : def ? "?" : "white";
        if (d != "white" && d != "black" && d != "gray") throw BundleError(at + " default is white, black or gray");
        p = {render::PropertyKind::Texture, Ref<Texture>(), d};
      } else {
        throw BundleError(at + ": unknown type \"" + kind + "\"");
      }
      shader->properties_[render::PropertyToID(k)] = std::move(p);
    }
  }
  // Pointers into `doc` rather than copies, so `doc` must stay unchanged until the loop below is
  // done.
  std::vector<const json*> passes;
  if (auto ps = doc.find("passes"); ps != doc.end()) {
    if (!ps->is_array() || ps->empty()) throw BundleError(file + ": \"passes\" must be a list of passes");
    for (const auto& p : *ps) passes.push_back(&p);
  } else {
    // The document then serves as its own pass: "vertex", "fragment", "zwrite" and the rest are
    // read from its top level.
    passes.push_back(&doc);  // one pass written at the top level
  }
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const json& p = *passes[i];
    // Passes are numbered from 0 in messages, so the second entry of the list is "pass 1".
    const std::string at = file + ": pass " + std::to_string(i);
    if (!p.is_object()) throw BundleError(at + " must be an object");
    // `p` is const, and reading a missing key through a const object is undefined in this library,
    // so presence is tested before the lookups below.
    if (!p.contains("vertex") || !p.contains("fragment"))
      throw BundleError(at + " needs its \"vertex\" and \"fragment\" sources");
    Pass pass;
    pass.vertex = source(p["vertex"], at + " \"vertex\"");
    pass.fragment = source(p["fragment"], at + " \"fragment\"");
    pass.state = state(p, at);
    sub.passes.push_back(std::move(pass));
  }
  // Added last, once every pass has been read.
  shader->subShaders_.push_back(std::move(sub));
  return shader;
}

}  // namespace engine
