/*
 * Draws frames through a replaceable graphics device. renderFrame runs each active camera, then
 * the overlay, then presents; a camera's drawing gathers visible renderers into draw items, sorts
 * them and sends state, uniforms and meshes. Programs are built when first needed and cached per
 * shader pass, with the error shader standing in for those that fail. The device may be started on
 * another thread, in which case frames with nothing to draw pass without waiting for it. Blits,
 * direct mesh draws and read-backs use the same program cache and target binding.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Components.h"
#include "engine/render/Lightmaps.h"
#include "engine/render/Mesh.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderLibrary.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine::render {
namespace {

// The order must match kBuiltinNames: program() finds a uniform's name there and uses its position
// as the index into Program::builtin.
enum Builtin {
  kObjectToWorld,
  kMatrixV,
  kMatrixP,
  kMatrixVP,
  kCameraPos,
  kProjectionParams,
  kLightDir,
  kLightColor,
  kAmbient,
  kPointPos,
  kPointColor,
  kSpotDir,
  kLightmap,
  kLightmapST,
  kLightmapMode,
  kBones,
  kBuiltinCount
};
// clang-format off
const char* const kBuiltinNames[kBuiltinCount] = {"vm_ObjectToWorld", "vm_MatrixV",        "vm_MatrixP",
                                                  "vm_MatrixVP",      "vm_CameraPos",      "vm_ProjectionParams",
                                                  "vm_LightDir",      "vm_LightColor",     "vm_AmbientColor",
                                                  "vm_PointLightPos", "vm_PointLightColor", "vm_SpotLightDir",
                                                  "vm_Lightmap",      "vm_LightmapST",     "vm_LightmapMode",
                                                  "vm_Bones"};
// clang-format on

std::string preludePart(bool vertex) {
  static std::string common, vs, fs;
  if (common.empty()) {
    for (const auto& f : embeddedShaderFiles()) {
      if (std::string(f.file) != "_prelude.glsl") continue;
      std::string t = f.text;
      auto v = t.find("#vertex\n"), g = t.find("#fragment\n");
      common = t.substr(0, v);
      vs = t.substr(v + 8, g - v - 8);
      fs = t.substr(g + 10);
    }
  }
  return common + (vertex ? vs : fs);
}

// Tests a world-space box against the six clip planes, each taken from the matrix as its last row
// plus or minus another row. Only the sign counts, so the planes need no normalising. A box near a
// corner of the view can pass although it is not visible; it then costs a draw but loses nothing.
bool outside(const Matrix4x4& vp, const Bounds& b) {
  for (int i = 0; i < 6; ++i) {
    int row = i / 2;
    float s = (i % 2) ? -1.0f : 1.0f;
    float a = vp(3, 0) + s * vp(row, 0), bb = vp(3, 1) + s * vp(row, 1), c = vp(3, 2) + s * vp(row, 2),
          d = vp(3, 3) + s * vp(row, 3);
    float dist = a * b.center.x + bb * b.center.y + c * b.center.z + d;
    // The box's reach towards the plane's inner side. With an identity matrix the right plane is 1
    // - x: a box at x = 3 with extent 1 gives -2 + 1 = -1 and is outside, one at x = 1.5 gives
    // -0.5 + 1 = 0.5 and stays.
    float reach = std::fabs(a) * b.extents.x + std::fabs(bb) * b.extents.y + std::fabs(c) * b.extents.z;
    if (dist + reach < 0) return true;
  }
  return false;
}

}  // namespace

// What one compiled shader pass needs at draw time. A record with handle 0 is kept on purpose: it
// remembers that the build failed on this device.
struct RenderSystem::Program {
  struct Binding {
    int location;
    UniformType type;
    int count;
    int id;          // property id
    bool texelSize;  // <texture>_TexelSize
    // Texture unit for samplers, -1 for the rest.
    int unit;
  };
  Handle handle = 0;
  int generation = -1;
  PipelineState state;
  // Uniform locations by Builtin index; -1 where the program does not use that uniform, and the
  // setters then skip it.
  int builtin[kBuiltinCount];
  UniformType builtinType[kBuiltinCount];
  std::vector<Binding> bindings;
  int lightmapUnit = -1;
  float lightmapMode = 0;  // as last set: a program keeps its uniforms between draws
};

// Values shared by all draws of one camera. Blits and drawMeshNow use the defaults without filling
// in a camera.
struct RenderSystem::FrameUniforms {
  Matrix4x4 v, p, vp;
  Vector4 cameraPos, projection, lightDir{0, 1, 0, 0}, lightColor, ambient{0.3f, 0.3f, 0.3f, 1};
  Vector4 pointPos[4], pointColor[4];
  Vector4 spotDir[4] = {{0, 0, 1, -2}, {0, 0, 1, -2}, {0, 0, 1, -2}, {0, 0, 1, -2}};  // w -2: a point light
};

// One pass of one sub-mesh of one renderer. The pointers are borrowed and the items live only for
// one drawCamera call.
struct RenderSystem::DrawItem {
  int queue;
  Program* program;
  const Shader* shader;
  Material* material;
  Renderer* renderer;
  Handle mesh;
  Mesh::Range range;
  float distance;
  int order;  // the renderer's sortingOrder
  bool uv2;   // the mesh has a light-map UV set
};

RenderSystem& RenderSystem::instance() {
  // Never destroyed: textures and meshes in static storage release into it at exit.
  static RenderSystem* rs = new RenderSystem();
  return *rs;
}

struct RenderSystem::Starting {
  std::unique_ptr<Device> device;
  std::string why;
  std::thread thread;
};

RenderSystem::RenderSystem() : device_(createNullDevice()) {}

// The thread writes into the Starting record through a plain pointer. That record must outlive the
// thread, which finishStart ensures by joining before the record is freed.
void RenderSystem::startOffscreenInBackground() {
  if (starting_ || device_->drawsPixels()) return;
  starting_ = std::make_unique<Starting>();
  Starting* s = starting_.get();
  s->thread = std::thread([s] {
    s->device = createOffscreenOpenGL(s->why);
    // A context can be current on only one thread, so it is let go here before the drawing thread
    // takes it.
    if (s->device) s->device->releaseCurrent();
  });
}

void RenderSystem::finishStart(bool quiet) {
  // Emptied before anything else, because useDevice calls finishStart whenever starting_ is set
  // and would otherwise come back here.
  std::unique_ptr<Starting> s = std::move(starting_);
  s->thread.join();
  if (s->device && !s->device->makeCurrent()) {
    s->why = "its context does not move to the main thread";
    // Its names cannot be deleted without the context.
    (void)s->device.release();
  }
  if (!s->device) {
    if (!quiet) Log::warning("rendering is off: no OpenGL device (" + s->why + ")");
    return;
  }
  if (!quiet) Log::info("rendering with " + s->device->description());
  useDevice(std::move(s->device));
  // The frames that passed undrawn left the screen black.
  if (screenStale_) clearScreen();
}

bool RenderSystem::nothingToDraw() const {
  for (Camera* cam : Camera::allCameras())
    if (cam->isActiveAndEnabled()) return false;
  // An overlay without an idle callback counts as something to draw.
  return !overlay_ || (overlayIdle_ && overlayIdle_());
}

void RenderSystem::clearScreen() {
  int w = 0, h = 0;
  bindTarget(nullptr, w, h);
  device_->setViewport(0, 0, w, h);
  const float black[4] = {0, 0, 0, 1};
  device_->clear(true, black, true);
  screenStale_ = false;
}

bool RenderSystem::startOffscreen() {
  if (drawing()) return true;
  std::string why;
  auto gl = createOffscreenOpenGL(why);
  if (!gl) {
    Log::warning("rendering is off: no OpenGL device (" + why + ")");
    return false;
  }
  Log::info("rendering with " + gl->description());
  useDevice(std::move(gl));
  return true;
}

// Drops the caches before the device is swapped, since their handles mean nothing to the next one.
// A null device turns into the null backend, so device_ is never empty.
void RenderSystem::useDevice(std::unique_ptr<Device> device) {
  if (starting_) finishStart();
  programs_.clear();
  skinnedPrograms_.clear();
  defaults_.clear();
  device_ = device ? std::move(device) : createNullDevice();
  ++generation_;
}

void RenderSystem::releaseTexture(Handle h) {
  if (h) dev().destroyTexture(h);
}
void RenderSystem::releaseMesh(Handle h) {
  if (h) dev().destroyMesh(h);
}
void RenderSystem::releaseTarget(Handle h) {
  if (h) dev().destroyTarget(h);
}

// Makes a 1 x 1 texture per name at first use and keeps it until the device changes. Names other
// than "black" and "gray" give white.
Texture* RenderSystem::defaultTexture(const std::string& name) {
  auto& slot = defaults_[name];
  if (!slot) {
    auto t = std::make_unique<Texture2D>(1, 1, TextureFormat::RGBA8, false);
    float v = name == "black" ? 0.0f : name == "gray" ? 0.5f : 1.0f;
    t->SetPixel(0, 0, Color{v, v, v, 1});
    slot = std::move(t);
  }
  return slot.get();
}

// Returns the cached or newly built program of a pass, the error shader's program if the pass does
// not build, or null when the indices are out of range or the error shader is no help either.
// Skinned and plain variants of the same pass are separate programs in separate caches.
RenderSystem::Program* RenderSystem::program(const Shader& shader, int subShader, int pass, bool skinned) {
  const auto& subs = shader.subShaders();
  if (subShader < 0 || subShader >= static_cast<int>(subs.size())) return nullptr;
  const auto& passes = subs[static_cast<std::size_t>(subShader)].passes;
  if (pass < 0 || pass >= static_cast<int>(passes.size())) return nullptr;
  const Shader::Pass& sp = passes[static_cast<std::size_t>(pass)];
  auto& slot = (skinned ? skinnedPrograms_ : programs_)[&sp];
  Shader* err = Shader::errorShader();
  if (slot && slot->generation == generation_) {
    if (slot->handle) return slot.get();
    // Said once when it failed; it keeps drawing with the error shader.
    return err && err != &shader ? program(*err, 0, 0, skinned) : nullptr;
  }
  // Stored before the build, so a failure is remembered and the compiler runs and complains once
  // per variant and device, not at every draw.
  slot = std::make_unique<Program>();
  slot->generation = generation_;
  slot->state = sp.state;
  std::string error;
  std::vector<UniformInfo> uniforms;
  const std::string vertex =
      skinned ? skinnedVertexSource(preludePart(true), sp.vertex) : preludePart(true) + sp.vertex;
  slot->handle = dev().createProgram(vertex, preludePart(false) + sp.fragment, error, uniforms);
  if (!slot->handle) {
    // One line: the compiler's log joined, and the asset it came from.
    for (char& c : error)
      if (c == '\n' || c == '\r') c = ' ';
    while (!error.empty() && error.back() == ' ') error.pop_back();
    std::string from = shader.origin().empty() ? std::string() : " (" + shader.origin() + ")";
    Log::error("Shader \"" + shader.name() + "\"" + from + " pass " + std::to_string(pass) +
               (skinned ? " (skinned)" : "") + " does not build: " + error);
    // The comparison stops the recursion when the error shader itself is the one that fails.
    if (err && err != &shader) return program(*err, 0, 0, skinned);
    return nullptr;
  }
  std::fill(std::begin(slot->builtin), std::end(slot->builtin), -1);
  // One counter serves the light map and the material's textures alike, so no two samplers of a
  // program share a unit.
  int unit = 0;
  for (const auto& u : uniforms) {
    auto b = std::find(std::begin(kBuiltinNames), std::end(kBuiltinNames), u.name);
    if (b != std::end(kBuiltinNames)) {
      auto i = static_cast<std::size_t>(b - std::begin(kBuiltinNames));
      slot->builtin[i] = u.location;
      slot->builtinType[i] = u.type;
      if (u.type == UniformType::Sampler2D) slot->lightmapUnit = unit++;
      continue;
    }
    Program::Binding bind{u.location, u.type, u.count, PropertyToID(u.name), false, -1};
    const std::string suffix = "_TexelSize";
    // "_MainTex_TexelSize" is bound to the id of "_MainTex", so the size follows whichever texture
    // is looked up for the draw. The bare suffix is no match, as it names no texture.
    if (u.name.size() > suffix.size() && u.name.compare(u.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      bind.texelSize = true;
      bind.id = PropertyToID(u.name.substr(0, u.name.size() - suffix.size()));
    }
    if (u.type == UniformType::Sampler2D) bind.unit = unit++;
    slot->bindings.push_back(bind);
  }
  return slot.get();
}

// Sends a draw's values to the program in use. With perObjectOnly only the object matrix goes out,
// which is right only if the program still holds the same camera, material and block values from
// the draw before. Other values are searched in the block, then the material, then the shader
// globals, then the shader's declared default.
void RenderSystem::applyUniforms(Program& p, const FrameUniforms& f, const Matrix4x4& object,
                                 const PropertyTable* material, const Shader& shader, const PropertyTable* block,
                                 bool perObjectOnly) {
  Device& d = dev();
  if (p.builtin[kObjectToWorld] >= 0) d.setFloats(p.builtin[kObjectToWorld], UniformType::Mat4, object.m, 1);
  if (perObjectOnly) return;
  auto mat = [&](Builtin b, const Matrix4x4& m) {
    if (p.builtin[b] >= 0) d.setFloats(p.builtin[b], UniformType::Mat4, m.m, 1);
  };
  auto vec = [&](Builtin b, const Vector4* v, int n) {
    if (p.builtin[b] >= 0) d.setFloats(p.builtin[b], UniformType::Vec4, &v->x, n);
  };
  mat(kMatrixV, f.v);
  mat(kMatrixP, f.p);
  mat(kMatrixVP, f.vp);
  vec(kCameraPos, &f.cameraPos, 1);
  vec(kProjectionParams, &f.projection, 1);
  vec(kLightDir, &f.lightDir, 1);
  vec(kLightColor, &f.lightColor, 1);
  vec(kAmbient, &f.ambient, 1);
  vec(kPointPos, f.pointPos, 4);
  vec(kPointColor, f.pointColor, 4);
  vec(kSpotDir, f.spotDir, 4);
  const PropertyTable& globals = Shader::globals();
  for (const auto& b : p.bindings) {
    const PropertyValue* v = block ? block->find(b.id) : nullptr;
    if (!v && material) v = material->find(b.id);
    if (!v) v = globals.find(b.id);
    const Shader::Property* declared = shader.property(b.id);
    if (!v && declared && !b.texelSize) v = &declared->value;
    if (b.type == UniformType::Sampler2D || b.texelSize) {
      Texture* t = nullptr;
      if (v)
        if (auto* r = std::get_if<Ref<Texture>>(v)) t = r->get();
      // Also reached when a value exists but its texture is gone or it is of another kind, so a
      // sampler always has something to read.
      if (!t) t = defaultTexture(declared ? declared->textureDefault : "white");
      if (b.texelSize) {
        float w = static_cast<float>(std::max(t->width(), 1)), h = static_cast<float>(std::max(t->height(), 1));
        // A 256 x 128 texture gives (1/256, 1/128, 256, 128).
        const float ts[4] = {1.0f / w, 1.0f / h, w, h};
        d.setFloats(b.location, UniformType::Vec4, ts, 1);
      } else {
        d.setTexture(b.location, b.unit, t->gpuTexture());
      }
      continue;
    }
    // A value found nowhere is sent as zeros, so nothing is left over from the previous material.
    float zero[16] = {};
    const float* data = zero;
    if (v) {
      if (auto* x = std::get_if<float>(v))
        data = x;
      else if (auto* x4 = std::get_if<Vector4>(v))
        data = &x4->x;
      else if (auto* m = std::get_if<Matrix4x4>(v))
        data = m->m;
    }
    // A float where a vector is wanted (or the reverse) reads the first components only.
    float widened[16] = {};
    // A stored float has no further components behind it to read, so it is moved into a zeroed
    // buffer: 0.5 for a Vec4 arrives as (0.5, 0, 0, 0).
    if (v && std::holds_alternative<float>(*v) && b.type != UniformType::Float) {
      widened[0] = *data;
      data = widened;
    }
    d.setFloats(b.location, b.type, data, 1);
  }
}

// Mode 0 means no light map, 1 samples it with the first UV set and 2 with the second. The mode is
// sent only when it differs from the program's last one, but the map and its scale and offset go
// out at each light-mapped draw, since neighbouring renderers may use different entries.
void RenderSystem::applyLightmap(Program& p, int index, const Vector4& scaleOffset, bool uv2) {
  if (p.builtin[kLightmapMode] < 0) return;
  Texture* map = LightmapSettings::colorMap(index);
  const float mode = map ? (uv2 ? 2.0f : 1.0f) : 0.0f;
  if (mode != p.lightmapMode) dev().setFloats(p.builtin[kLightmapMode], UniformType::Float, &mode, 1);
  p.lightmapMode = mode;
  if (!map) return;
  if (p.builtin[kLightmapST] >= 0) dev().setFloats(p.builtin[kLightmapST], UniformType::Vec4, &scaleOffset.x, 1);
  if (p.builtin[kLightmap] >= 0 && p.lightmapUnit >= 0)
    dev().setTexture(p.builtin[kLightmap], p.lightmapUnit, map->gpuTexture());
}

// Binds a render texture, or the screen for null, and reports its size. On false nothing was bound
// and the sizes are untouched, so callers stop there.
bool RenderSystem::bindTarget(RenderTexture* rt, int& width, int& height) {
  if (rt) {
    Handle t = rt->gpuTarget();
    if (!t) return false;
    width = rt->width();
    height = rt->height();
    dev().bindTarget(t, width, height);
    return true;
  }
  const auto& app = Application::instance();
  width = screenWidth_ = app.screenWidth();
  height = screenHeight_ = app.screenHeight();
  dev().bindTarget(0, width, height);
  return true;
}

void RenderSystem::renderFrame() {
  // A call from inside a frame, say from a camera callback, does nothing.
  if (rendering_) return;
  rendering_ = true;
  ++frame_;
  // Only renderers drawn since the last frame can be marked visible.
  for (const auto& r : shown_)
    if (Renderer* x = r.get()) x->setVisible(false);
  shown_.clear();
  // While the device is still starting, an empty frame is skipped instead of waiting for the
  // thread. The flag makes finishStart clear the screen later.
  if (starting_ && nothingToDraw()) {
    screenStale_ = true;
  } else {
    dev().setTextureMipLimit(QualitySettings::globalTextureMipmapLimit());
    clearScreen();
    for (Camera* cam : Camera::allCameras()) {
      if (!cam->isActiveAndEnabled()) continue;
      guardedCall("Render",
                  [&] { renderCamera(*cam, dynamic_cast<Shader*>(cam->replacementShader()), cam->replacementTag()); });
    }
    if (overlay_) guardedCall("Overlay", overlay_);
    dev().present();
  }
  RenderTexture::trimTemporaries(60);
  // Draws made between frames (Camera.Render, Blit) count in the next frame.
  const int created = Object::createdCount();
  // Objects made since the last frame: counts of 100 and then 120 give 20.
  stats_.created = created - createdBefore_;
  createdBefore_ = created;
  last_ = stats_;
  stats_ = {};
  rendering_ = false;
}

// Draws one camera, through its image effects if it has active ones. Different cameras may nest,
// but one already in inProgress_ is refused, which ends endless recursion from its own effects.
void RenderSystem::renderCamera(Camera& camera, Shader* replacement, const std::string& tag) {
  if (std::find(inProgress_.begin(), inProgress_.end(), &camera) != inProgress_.end()) {
    Log::error("Camera \"" + camera.name() + "\" cannot render while it is rendering (from its own image effect?)");
    return;
  }
  inProgress_.push_back(&camera);
  // The unit shader's clock: scene time, as AnimationControl reads it when it changes clips.
  static const int sceneTimeId = PropertyToID("_SceneTime");
  Shader::SetGlobalFloat(sceneTimeId, Time::current().timeSinceLevelLoad());
  // Takes the camera off the list on every way out, early returns included; otherwise it could
  // never render again.
  struct Done {
    std::vector<const Camera*>& list;
    ~Done() { list.pop_back(); }
  } done{inProgress_};
  ++stats_.cameras;
  // Null when there is no target or it is not a render texture; the camera then draws to the
  // screen.
  auto* target = dynamic_cast<RenderTexture*>(camera.targetTexture());
  std::vector<ImageEffect*> effects;
  if (GameObject* go = camera.gameObject())
    for (Component* c : go->components()) {
      auto* e = dynamic_cast<ImageEffect*>(c);
      if (e && c->isActiveAndEnabled()) effects.push_back(e);
    }
  if (effects.empty()) {
    drawCamera(camera, target, replacement, tag);
    return;
  }
  const auto& app = Application::instance();
  int w = target ? target->width() : app.screenWidth(), h = target ? target->height() : app.screenHeight();
  RenderTexture* source = RenderTexture::GetTemporary(w, h, 24);
  if (!source) return;
  drawCamera(camera, source, replacement, tag);
  // Each effect reads the previous one's output and writes a fresh target: no draw reads and
  // writes one target.
  for (std::size_t i = 0; i < effects.size(); ++i) {
    bool last = i + 1 == effects.size();
    // With two effects the camera draws into T1, the first reads T1 and writes T2, and the second
    // reads T2 and writes the real target. Each temporary is released once read, and the real
    // target is never released here.
    RenderTexture* dest = last ? target : RenderTexture::GetTemporary(w, h, 0);
    guardedCall("OnRenderImage", [&] { effects[i]->OnRenderImage(source, dest); });
    RenderTexture::ReleaseTemporary(source);
    source = dest;
  }
  // A blit leaves its destination active, so this puts later read-backs on the screen again.
  RenderTexture::setActive(nullptr);
}

// Binds and clears the target, gathers lights, collects the visible draw items, sorts them, then
// issues them while skipping state that has not changed.
void RenderSystem::drawCamera(Camera& camera, RenderTexture* target, Shader* replacement, const std::string& tag) {
  int tw = 0, th = 0;
  if (!bindTarget(target, tw, th)) return;
  Rect r = camera.rect;
  // Edges are rounded, not widths, so neighbouring views meet without a gap: on 801 pixels a split
  // at 0.5 falls at 400.5 and rounds to 401 for both, giving widths of 401 and 400.
  int x0 = static_cast<int>(std::lround(std::clamp(r.xMin(), 0.0f, 1.0f) * tw));
  int y0 = static_cast<int>(std::lround(std::clamp(r.yMin(), 0.0f, 1.0f) * th));
  int x1 = static_cast<int>(std::lround(std::clamp(r.xMax(), 0.0f, 1.0f) * tw));
  int y1 = static_cast<int>(std::lround(std::clamp(r.yMax(), 0.0f, 1.0f) * th));
  if (x1 <= x0 || y1 <= y0) return;
  dev().setViewport(x0, y0, x1 - x0, y1 - y0);
  const Color bg = camera.backgroundColor;
  const float rgba[4] = {bg.r, bg.g, bg.b, bg.a};
  switch (camera.clearFlags) {
    case CameraClearFlags::Skybox:
    case CameraClearFlags::SolidColor: dev().clear(true, rgba, true); break;
    // Keeps the colours already there, so this camera draws over earlier ones.
    case CameraClearFlags::Depth: dev().clear(false, rgba, true); break;
    case CameraClearFlags::Nothing: break;
  }

  FrameUniforms f;
  f.v = camera.worldToCameraMatrix();
  f.p = camera.projectionMatrix();
  f.vp = f.p * f.v;
  Vector3 camPos = camera.transform() ? camera.transform()->position() : Vector3{};
  f.cameraPos = Vector4::From(camPos, 1);
  f.projection = {camera.nearClipPlane, camera.farClipPlane, 1.0f / camera.farClipPlane, 0};
  const Color amb = RenderSettings::ambientLight();
  f.ambient = {amb.r, amb.g, amb.b, amb.a};
  const Light* sun = nullptr;
  int points = 0;
  // The shader arrays hold four lights; the quality level can lower that but not raise it. Lights
  // are taken in list order, not by distance or brightness.
  const int maxPoints = std::min(4, QualitySettings::pixelLightCount());
  for (const auto& ref : Light::enabledLights()) {
    const Light* l = ref.get();
    if (!l || !l->isActiveAndEnabled()) continue;
    if (l->type == LightType::Directional) {
      // The brightest directional light wins, and the first one on a tie.
      if (!sun || l->intensity > sun->intensity) sun = l;
    } else if (points < maxPoints && l->transform()) {
      f.pointPos[points] = Vector4::From(l->transform()->position(), l->range);
      f.pointColor[points] = (l->color.toVector4()) * l->intensity;
      if (l->type == LightType::Spot) {
        // Half the cone in radians: an angle of 60 gives a cosine of about 0.866. The clamp keeps
        // the half angle under 90 degrees, so the cosine stays positive and cannot be taken for
        // the -2 that marks a point light.
        const float half = std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f * 3.14159265f / 180.0f;
        f.spotDir[points] = Vector4::From(l->transform()->forward(), std::cos(half));
      }
      ++points;
    }
  }
  if (sun && sun->transform()) {
    // Points towards the light, against the way it shines.
    f.lightDir = Vector4::From(sun->transform()->forward() * -1.0f, 0);
    f.lightColor = sun->color.toVector4() * sun->intensity;
  }

  std::vector<DrawItem> items;
  const int mask = camera.cullingMask;
  for (const auto& ref : Renderer::enabledRenderers()) {
    Renderer* rd = ref.get();
    if (!rd || !rd->isActiveAndEnabled()) continue;
    int layer = rd->gameObject()->layer();
    // The range test comes first because shifting by a negative or too large amount is undefined.
    // Layer 3 is drawn if the mask contains 8.
    if (layer < 0 || layer > 31 || !((static_cast<unsigned>(mask) >> layer) & 1u)) continue;
    Mesh* mesh = rd->drawMesh(camera);
    if (!mesh || mesh->vertexCount() == 0) continue;
    Bounds wb = rd->bounds();
    if (outside(f.vp, wb)) continue;
    // Must come before range() below, because the upload is what fills the ranges.
    Handle gm = mesh->gpuMesh();
    auto* skin = dynamic_cast<SkinnedMeshRenderer*>(rd);
    const bool skinned = skin && skin->prepareSkin();
    auto mats = rd->sharedMaterials();
    float dist = (wb.center - camPos).magnitude();
    for (int sub = 0; sub < mesh->subMeshCount(); ++sub) {
      // Sub-meshes beyond the material list use its last entry: with two materials, sub-mesh 2
      // takes the second.
      Material* mat = mats.empty() ? rd->defaultMaterial()
                                   : mats[std::min<std::size_t>(static_cast<std::size_t>(sub), mats.size() - 1)];
      const Shader* shader = mat ? mat->shaderObject() : Shader::errorShader();
      if (!shader) continue;
      int subShader = 0;
      if (replacement) {
        // The tag is read from the renderer's own shader, so this has to happen before shader is
        // replaced. Renderers with no matching sub-shader are left out.
        subShader = replacement->subShaderFor(tag, tag.empty() ? std::string() : shader->GetTag(tag));
        if (subShader < 0) continue;
        shader = replacement;
      }
      const auto& passes = shader->subShaders()[static_cast<std::size_t>(subShader)].passes;
      for (int pass = 0; pass < static_cast<int>(passes.size()); ++pass) {
        Program* p = program(*shader, subShader, pass, skinned);
        if (!p) continue;
        int queue = replacement ? shader->renderQueue() : (mat ? mat->renderQueue() : 2000);
        items.push_back({queue, p, shader, mat, rd, gm, mesh->range(sub), dist, rd->sortingOrder, !mesh->uv2.empty()});
      }
    }
  }
  // Queues go in rising order. Up to 2500, items are grouped by program and then material to save
  // state changes. Above that, order decides what covers what; the stable sort keeps the passes of
  // one sub-mesh in sequence, as they tie on everything.
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.queue > 2500) {
      // Transparent: a higher sorting order lies over a lower one, then back to front.
      if (a.order != b.order) return a.order < b.order;
      return a.distance > b.distance;
    }
    if (a.program != b.program) return a.program < b.program;
    return a.material < b.material;
  });

  Program* lastProgram = nullptr;
  Material* lastMaterial = nullptr;
  bool lastBlock = false;
  Renderer* lastRenderer = nullptr;
  for (const DrawItem& it : items) {
    const MaterialPropertyBlock* block = it.renderer->propertyBlock();
    bool programChanged = it.program != lastProgram;
    if (programChanged) {
      dev().useProgram(it.program->handle);
      dev().setState(it.program->state);
      ++stats_.setPasses;
    }
    // A previous block forces a full send too: its overrides are still in the program and would
    // leak into this draw.
    bool full = programChanged || it.material != lastMaterial || lastBlock || block;
    const PropertyTable* matTable = it.material ? &it.material->table(frame_) : nullptr;
    applyUniforms(*it.program, f, it.renderer->drawMatrix(), matTable, *it.shader, block ? &block->table() : nullptr,
                  !full);
    applyLightmap(*it.program, it.renderer->lightmapIndex, it.renderer->lightmapScaleOffset, it.uv2);
    // Sent for each draw, outside the full check, because two renderers with one material still
    // have their own poses. The count is in vectors: 120 floats make 30.
    if (const int bones = it.program->builtin[kBones]; bones >= 0)
      if (auto* skin = dynamic_cast<SkinnedMeshRenderer*>(it.renderer); skin && !skin->boneRows().empty())
        dev().setFloats(bones, UniformType::Vec4, skin->boneRows().data(),
                           static_cast<int>(skin->boneRows().size() / 4));
    dev().drawMesh(it.mesh, it.range.first, it.range.count);
    ++stats_.drawCalls;
    stats_.triangles += it.range.count / 3;
    if (it.renderer != lastRenderer) {
      ++stats_.objects;
      // Checked before the flag is set, so a renderer drawn again is not listed twice. The next
      // frame uses the list to clear the flags.
      if (!it.renderer->isVisible()) shown_.emplace_back(it.renderer);
      it.renderer->setVisible(true);
    }
    lastProgram = it.program;
    lastMaterial = it.material;
    lastBlock = block != nullptr;
    lastRenderer = it.renderer;
  }
  // The next camera or blit re-sends its own state.
  dev().useProgram(0);
}

// Rebuilds the plain variant of every pass, going on after a failure so that each broken pass gets
// its error line.
bool RenderSystem::buildPrograms(const Shader& shader) {
  bool ok = true;
  const auto& subs = shader.subShaders();
  for (std::size_t s = 0; s < subs.size(); ++s)
    for (std::size_t p = 0; p < subs[s].passes.size(); ++p) {
      // A shader freed earlier may have left a program under this address.
      programs_.erase(&subs[s].passes[p]);
      program(shader, static_cast<int>(s), static_cast<int>(p));
      // Looks in the cache because program() can return the error shader's program, which would
      // pass for success.
      auto it = programs_.find(&subs[s].passes[p]);
      ok = ok && it != programs_.end() && it->second && it->second->handle;
    }
  return ok;
}

bool RenderSystem::drawMeshNow(Mesh& mesh, Material& material, int pass, const Matrix4x4& matrix) {
  const Shader* shader = material.shaderObject() ? material.shaderObject() : Shader::errorShader();
  if (!shader || mesh.vertexCount() == 0) return false;
  Program* p = program(*shader, 0, pass);
  if (!p) return false;
  dev().useProgram(p->handle);
  dev().setState(p->state);
  FrameUniforms f;
  applyUniforms(*p, f, matrix, &material.table(frame_), *shader, nullptr, false);
  for (int sub = 0; sub < mesh.subMeshCount(); ++sub) {
    Mesh::Range r = mesh.range(sub);
    dev().drawMesh(mesh.gpuMesh(), r.first, r.count);
    ++stats_.drawCalls;
    stats_.triangles += r.count / 3;
  }
  dev().useProgram(0);
  return true;
}

// Draws the source over the whole destination, null being the screen. A negative pass runs all
// passes in order. The destination becomes the active target afterwards.
void RenderSystem::blit(Texture* source, RenderTexture* destination, Material* material, int pass) {
  if (source && source == destination) {
    // Reading and writing one target in one draw is undefined: go through a copy.
    RenderTexture* copy = RenderTexture::GetTemporary(destination->width(), destination->height());
    if (!copy) return;
    blit(source, copy);
    blit(copy, destination, material, pass);
    RenderTexture::ReleaseTemporary(copy);
    return;
  }
  const Shader* shader = material ? material->shaderObject() : Shader::Find("Hidden/Blit");
  if (!shader || !shader->isSupported()) return;
  const int passes = shader->passCount();
  if (pass >= passes) {
    Log::error("Graphics.Blit: shader \"" + shader->name() + "\" has no pass " + std::to_string(pass));
    return;
  }
  int w = 0, h = 0;
  if (!bindTarget(destination, w, h)) return;
  dev().setViewport(0, 0, w, h);
  MaterialPropertyBlock block;
  // Set in a block, which is searched first, so the source wins over a _MainTex held by the
  // material.
  if (source) block.SetTexture("_MainTex", source);
  FrameUniforms f;
  for (int p = pass < 0 ? 0 : pass; p < (pass < 0 ? passes : pass + 1); ++p) {
    Program* prog = program(*shader, 0, p);
    if (!prog) continue;
    dev().useProgram(prog->handle);
    dev().setState(prog->state);
    applyUniforms(*prog, f, Matrix4x4::identity(), material ? &material->table(frame_) : nullptr, *shader,
                  &block.table(), false);
    dev().drawFullscreen();
    ++stats_.drawCalls;
    ++stats_.blits;
    stats_.triangles += 2;
  }
  dev().useProgram(0);
  RenderTexture::setActive(destination);
}

Pixels RenderSystem::readActive(Rect source) {
  RenderTexture* rt = RenderTexture::active();
  int w = 0, h = 0;
  if (!bindTarget(rt, w, h)) return {};
  // The rectangle is cut to the target: x = -10 with width 50 on a target 100 wide reads columns 0
  // to 39. A negative width or height counts by its size, so the far edge never falls before the
  // near one.
  int x0 = std::clamp(static_cast<int>(source.xMin()), 0, w), y0 = std::clamp(static_cast<int>(source.yMin()), 0, h);
  int x1 = std::clamp(static_cast<int>(source.xMin() + std::fabs(source.width)), 0, w);
  int y1 = std::clamp(static_cast<int>(source.yMin() + std::fabs(source.height)), 0, h);
  return dev().readPixels(x0, y0, x1 - x0, y1 - y0);
}

Pixels RenderSystem::readScreen() {
  int w = 0, h = 0;
  bindTarget(nullptr, w, h);
  return dev().readPixels(0, 0, w, h);
}

// Screen overlays (the UI toolkit's stage): triangles in top-left-origin points over the
// whole screen, after the cameras.
void RenderSystem::drawOverlay(Mesh& mesh, const std::vector<OverlayBatch>& batches, float width, float height) {
  if (batches.empty() || mesh.vertexCount() == 0 || width <= 0 || height <= 0) return;
  const Shader* shader = Shader::Find("UI/Default");
  if (!shader) return;
  Program* prog = program(*shader, 0, 0);
  if (!prog) return;
  int w = 0, h = 0;
  if (!bindTarget(nullptr, w, h)) return;
  dev().setViewport(0, 0, w, h);
  FrameUniforms f;
  // Top-left origin, y down: the top edge of the points is the top of the screen.
  f.vp = Matrix4x4::Ortho(0, width, height, 0, -1, 1);
  Handle gm = mesh.gpuMesh();
  dev().useProgram(prog->handle);
  dev().setState(prog->state);
  ++stats_.setPasses;
  PropertyTable block;
  const int mainTex = PropertyToID("_MainTex");
  for (const OverlayBatch& b : batches) {
    Mesh::Range r = mesh.range(b.subMesh);
    if (r.count <= 0) continue;
    // The texture differs per batch, so all uniforms are sent again each time, with white standing
    // in where a batch has none.
    block.set(mainTex, Ref<Texture>(b.texture ? b.texture : defaultTexture("white")));
    applyUniforms(*prog, f, Matrix4x4::identity(), nullptr, *shader, &block, false);
    dev().drawMesh(gm, r.first, r.count);
    ++stats_.drawCalls;
    stats_.triangles += r.count / 3;
  }
  dev().useProgram(0);
}

}  // namespace engine::render
