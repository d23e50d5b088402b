/*
 * Turns shader source text into Shader objects and keeps the program-wide table that finds them by
 * name, along with the global property values. The first call to library() parses the embedded
 * files; after that Add puts in parsed source and Register puts in live bundle shaders. Find asks
 * the bundle shaders first, then the owned ones, and falls back to the error shader with one log
 * line per missing name. Parse touches none of this shared state, so a source that fails leaves
 * the table as it was.
 */
#include "engine/render/Shader.h"

#include <set>
#include <sstream>

#include "engine/Log.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/ShaderLibrary.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

struct Library {
  std::map<std::string, std::unique_ptr<Shader>> shaders;
  // Replaced shaders stay alive: programs and materials may still point at them.
  std::vector<std::unique_ptr<Shader>> replaced;
  // Register and Add take their name out again, so a shader that goes missing later is logged
  // anew.
  std::set<std::string> reported;              // missing names already logged
  // These are not owned here: an entry whose shader has died reads as null and is dropped at the
  // next lookup by bundled().
  std::map<std::string, Ref<Shader>> bundled;  // loaded bundle shaders by name, while they live
  render::PropertyTable globals;
  bool loaded = false;
};

Library& library();

void loadBuiltins(Library& lib) {
  // Set before the parsing, so a call to library() made during loading would not start it a second
  // time.
  lib.loaded = true;
  for (const auto& f : render::embeddedShaderFiles()) {
    if (f.file[0] == '_') continue;
    std::string error;
    auto s = Shader::Parse(f.text, error);
    if (!s) {
      Log::error(std::string("built-in shader ") + f.file + ": " + error);
      continue;
    }
    std::string name = s->name();
    lib.shaders[name] = std::move(s);
  }
}

Library& library() {
  static Library lib;
  if (!lib.loaded) loadBuiltins(lib);
  return lib;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Succeeds only when exactly `count` words follow `from` and each is a number to its last
// character: "1.5x" fails because stof uses 3 of its 4 characters. Words that are no number or out
// of range make stof throw, which also gives false. On failure `out` may be partly written.
bool parseFloats(const std::vector<std::string>& w, std::size_t from, std::size_t count, float* out) {
  if (w.size() != from + count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      std::size_t used = 0;
      out[i] = std::stof(w[from + i], &used);
      if (used != w[from + i].size()) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Reads line by line with two pieces of state: `pass`, the pass being filled, and `stage`, the
// half of it that plain lines are added to. #pass, #vertex and #fragment move that state on. The
// Shader is built only after the closing checks, so a failure returns null and nothing half made.
std::unique_ptr<Shader> Shader::Parse(const std::string& source, std::string& error) {
  std::istringstream in(source);
  std::string line, name;
  std::vector<SubShader> subs;
  std::map<int, Property> props;
  int queue = 2000;
  enum { None, Vertex, Fragment } stage = None;
  Pass* pass = nullptr;
  // Lets a source without #subshader work: the first #tag or #pass opens one.
  auto sub = [&]() -> SubShader& {
    if (subs.empty()) subs.emplace_back();
    return subs.back();
  };
  int number = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return nullptr;
  };
  while (std::getline(in, line)) {
    ++number;
    // A directive has to start in the first column; indented "#" lines count as GLSL. The
    // preprocessor lines named here go to the open stage as well, "#if" also covering #ifdef and
    // #ifndef. Outside a stage such lines are dropped, which is what lets a file hold blank lines
    // and notes between directives.
    if (line.rfind("#", 0) != 0 || line.rfind("#version", 0) == 0 || line.rfind("#define", 0) == 0 ||
        line.rfind("#if", 0) == 0 || line.rfind("#else", 0) == 0 || line.rfind("#endif", 0) == 0) {
      if (pass && stage == Vertex)
        pass->vertex += line + "\n";
      else if (pass && stage == Fragment)
        pass->fragment += line + "\n";
      continue;
    }
    // The line starts with "#", so there is at least one word and w[0] exists.
    auto w = words(line);
    const std::string& d = w[0];
    if (d == "#shader") {
      if (w.size() < 2) return fail("#shader needs a name");
      // The name runs to the end of the line and may hold spaces; the loop below cuts trailing
      // spaces and the carriage return of a CRLF file.
      name = line.substr(line.find(w[1]));
      while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
    } else if (d == "#property") {
      if (w.size() < 3) return fail("#property needs a name and a kind");
      Property p{};
      const std::string& kind = w[2];
      if (kind == "float") {
        float v = 0;
        if (w.size() > 3 && !parseFloats(w, 3, 1, &v)) return fail("bad float default");
        p = {render::PropertyKind::Float, v, {}};
      } else if (kind == "color" || kind == "vector") {
        float v[4] = {0, 0, 0, 0};
        if (w.size() > 3 && !parseFloats(w, 3, 4, v)) return fail("a " + kind + " default has four numbers");
        p = {render::PropertyKind::Vector, Vector4{v[0], v[1], v[2], v[3]}, {}};
      } else if (kind == "matrix") {
        p = {render::PropertyKind::Matrix, Matrix4x4{}, {}};
      } else if (kind == "texture") {
        std::string def = w.size() > 3 ? w[3] : "white";
        if (def != "white" && def != "black" && def != "gray") return fail("texture defaults are white, black, gray");
        p = {render::PropertyKind::Texture, Ref<Texture>(), def};
      } else {
        return fail("unknown property kind \"" + kind + "\"");
      }
      // Keyed by id, so a property declared twice keeps the later kind and default.
      props[render::PropertyToID(w[1])] = std::move(p);
    } else if (d == "#subshader") {
      subs.emplace_back();
      // `pass` points into the previous sub-shader's list, and growing `subs` may move that.
      // Clearing it also makes a stage line fail until the next #pass.
      pass = nullptr;
      stage = None;
    } else if (d == "#tag") {
      if (w.size() != 3) return fail("#tag needs a key and a value");
      sub().tags[w[1]] = w[2];
    } else if (d == "#queue") {
      float q = 0;
      if (!parseFloats(w, 1, 1, &q)) return fail("#queue needs a number");
      // One queue serves the whole shader: the last #queue wins and a fraction is cut, so 2000.7
      // gives 2000.
      queue = static_cast<int>(q);
    } else if (d == "#pass") {
      sub().passes.emplace_back();
      // Taken afresh after each emplace_back, because growing the list may move the earlier
      // passes.
      pass = &sub().passes.back();
      stage = None;
    } else if (d == "#vertex" || d == "#fragment") {
      if (!pass) return fail(d + " outside a #pass");
      stage = d == "#vertex" ? Vertex : Fragment;
    } else if (pass && stage == None && w.size() == 2) {
      // State lines are read only between #pass and its first stage. Within a stage, a "#" line
      // that no earlier branch claims, such as #extension, is passed on as GLSL.
      const std::string& v = w[1];
      auto& s = pass->state;
      if (d == "#zwrite" && (v == "on" || v == "off"))
        s.zwrite = v == "on";
      else if (d == "#ztest" && v == "always")
        s.ztest = render::ZTest::Always;
      else if (d == "#ztest" && v == "less")
        s.ztest = render::ZTest::Less;
      else if (d == "#ztest" && v == "lequal")
        s.ztest = render::ZTest::LEqual;
      else if (d == "#cull" && v == "off")
        s.cull = render::CullFace::Off;
      else if (d == "#cull" && v == "back")
        s.cull = render::CullFace::Back;
      else if (d == "#cull" && v == "front")
        s.cull = render::CullFace::Front;
      else if (d == "#blend" && v == "off")
        s.blend = render::BlendMode::Off;
      else if (d == "#blend" && v == "alpha")
        s.blend = render::BlendMode::Alpha;
      else if (d == "#blend" && v == "add")
        s.blend = render::BlendMode::Additive;
      else
        return fail("unknown state \"" + line + "\"");
    } else if (pass && stage != None) {
      (stage == Vertex ? pass->vertex : pass->fragment) += line + "\n";
    } else {
      return fail("unknown directive \"" + d + "\"");
    }
  }
  // These checks run after the last line, so their messages carry the number of that line.
  if (name.empty()) return fail("no #shader name");
  for (const auto& s : subs)
    for (const auto& p : s.passes)
      if (p.vertex.empty() || p.fragment.empty()) return fail("a pass lacks its #vertex or #fragment stage");
  // Only the first sub-shader must have a pass. A #tag before the first #subshader opens a
  // sub-shader of its own, which then is the first and fails here if it got no #pass.
  if (subs.empty() || subs[0].passes.empty()) return fail("no #pass");
  auto shader = std::make_unique<Shader>(name);
  shader->subShaders_ = std::move(subs);
  shader->properties_ = std::move(props);
  shader->renderQueue_ = queue;
  return shader;
}

Shader* Shader::errorShader() {
  auto& lib = library();
  auto it = lib.shaders.find("Hidden/InternalErrorShader");
  // Null when the built-in error shader is absent or did not parse, so Find can return null too.
  return it == lib.shaders.end() ? nullptr : it->second.get();
}

namespace {
Shader* bundled(Library& lib, const std::string& name) {
  auto it = lib.bundled.find(name);
  if (it == lib.bundled.end()) return nullptr;
  // Looking up a dead entry removes it, after which the built-in or added shader of that name is
  // found again.
  if (Shader* s = it->second.get()) return s;
  lib.bundled.erase(it);  // its bundle was unloaded
  return nullptr;
}
}  // namespace

bool Shader::Exists(const std::string& name) {
  auto& lib = library();
  return bundled(lib, name) || lib.shaders.count(name) != 0;
}

void Shader::Register(Shader* shader) {
  if (!shader) return;
  auto& lib = library();
  // A second bundle shader of the same name takes over the entry; the first stays alive with its
  // owner but is no longer found by name.
  lib.bundled[shader->name()] = shader;
  lib.reported.erase(shader->name());
  render::RenderSystem::instance().buildPrograms(*shader);
}

Shader* Shader::Find(const std::string& name) {
  auto& lib = library();
  if (Shader* s = bundled(lib, name)) return s;
  if (auto it = lib.shaders.find(name); it != lib.shaders.end()) return it->second.get();
  // insert reports true only the first time a name goes in, which keeps a lookup repeated every
  // frame from filling the log.
  if (lib.reported.insert(name).second)
    Log::error("Shader \"" + name + "\" was not found; drawing with the error shader");
  return errorShader();
}

bool Shader::Add(const std::string& source, std::string* error) {
  std::string why;
  auto s = Parse(source, why);
  if (!s) {
    if (error) *error = why;
    return false;
  }
  auto& lib = library();
  // Creates an empty slot for a new name; a filled one means a replacement. A live bundle shader
  // of that name still comes first in Find.
  auto& slot = lib.shaders[s->name()];
  if (slot) lib.replaced.push_back(std::move(slot));
  lib.reported.erase(s->name());
  slot = std::move(s);
  return true;
}

std::string Shader::GetTag(const std::string& tag) const {
  if (subShaders_.empty()) return {};
  auto it = subShaders_[0].tags.find(tag);
  return it == subShaders_[0].tags.end() ? std::string() : it->second;
}

int Shader::subShaderFor(const std::string& tag, const std::string& value) const {
  for (std::size_t i = 0; i < subShaders_.size(); ++i) {
    // With an empty tag the first sub-shader is taken at once, giving 0, or -1 when there are
    // none.
    if (tag.empty()) return static_cast<int>(i);
    auto it = subShaders_[i].tags.find(tag);
    if (it != subShaders_[i].tags.end() && it->second == value) return static_cast<int>(i);
  }
  return -1;
}

const Shader::Property* Shader::property(int id) const {
  auto it = properties_.find(id);
  return it == properties_.end() ? nullptr : &it->second;
}

const render::PropertyTable& Shader::globals() { return library().globals; }

void Shader::SetGlobalFloat(int id, float v) { library().globals.set(id, v); }
void Shader::SetGlobalVector(int id, Vector4 v) { library().globals.set(id, v); }
void Shader::SetGlobalMatrix(int id, const Matrix4x4& m) { library().globals.set(id, m); }
void Shader::SetGlobalTexture(int id, Texture* t) { library().globals.set(id, Ref<Texture>(t)); }

float Shader::GetGlobalFloat(int id) {
  auto* v = library().globals.find(id);
  // An id that is unset and one that holds another kind both read as the zero value: after
  // SetGlobalVector, GetGlobalFloat on the same id gives 0. The getters below work the same way.
  auto* f = v ? std::get_if<float>(v) : nullptr;
  return f ? *f : 0.0f;
}
Vector4 Shader::GetGlobalVector(int id) {
  auto* v = library().globals.find(id);
  auto* f = v ? std::get_if<Vector4>(v) : nullptr;
  return f ? *f : Vector4{};
}
Matrix4x4 Shader::GetGlobalMatrix(int id) {
  auto* v = library().globals.find(id);
  auto* f = v ? std::get_if<Matrix4x4>(v) : nullptr;
  return f ? *f : Matrix4x4{};
}
Texture* Shader::GetGlobalTexture(int id) {
  auto* v = library().globals.find(id);
  auto* f = v ? std::get_if<Ref<Texture>>(v) : nullptr;
  return f ? f->get() : nullptr;
}

}  // namespace engine
