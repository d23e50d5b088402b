// Engine.Shader, Material, MaterialPropertyBlock, Texture, RenderTexture, Graphics, Mesh,
// MeshFilter, Renderer, MeshRenderer, Light and the enumerations they take. Materials, meshes,
// blocks and render textures made by a script are owned by Lua: keep a reference while used.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/render/ComponentTypes.h"
#include "engine/render/Components.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

using engine::Color;
using engine::Material;
using engine::MaterialPropertyBlock;
using engine::Matrix4x4;
using engine::RenderTexture;
using engine::Shader;
using engine::Texture;
using engine::Vector4;
namespace render = engine::render;

namespace {

// A property named by its text or by its id from Shader.PropertyToID.
using Prop = luabind::Value;
std::string nameOf(Prop p) {
  if (p.type() == LUA_TSTRING) return lua_tostring(p.L, p.index);
  if (lua_isinteger(p.L, p.index)) {
    const std::string& n = render::PropertyName(static_cast<int>(lua_tointeger(p.L, p.index)));
    if (!n.empty()) return n;
  }
  throw std::runtime_error("a property is named by a string or an id from Shader.PropertyToID");
}
int idOf(Prop p) { return render::PropertyToID(nameOf(p)); }

void checkSize(int w, int h, const char* what) {
  int limit = render::RenderSystem::instance().device().maxTextureSize();
  if (w < 1 || h < 1 || w > limit || h > limit)
    throw std::runtime_error(std::string(what) + ": size " + std::to_string(w) + " x " + std::to_string(h) +
                             " is outside 1.." + std::to_string(limit));
}

}  // namespace

void OpenTextureExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  ns.enumeration<render::FilterMode>("FilterMode")
      .doc("How a texture is sampled between texels")
      .value("Point", render::FilterMode::Point)
      .value("Bilinear", render::FilterMode::Bilinear)
      .value("Trilinear", render::FilterMode::Trilinear)
      .endEnum();
  ns.enumeration<render::WrapMode>("TextureWrapMode")
      .doc("What a texture gives outside 0..1")
      .value("Repeat", render::WrapMode::Repeat)
      .value("Clamp", render::WrapMode::Clamp)
      .value("Mirror", render::WrapMode::Mirror)
      .endEnum();
  ns.enumeration<render::TextureFormat>("TextureFormat")
      .doc("Texel formats: 8 bits a channel")
      .value("RGBA32", render::TextureFormat::RGBA8)
      .value("RGB24", render::TextureFormat::RGB8)
      .endEnum();
  ns.beginClass<Texture, engine::Object>("Texture")
      .doc("What materials sample: images and render textures")
      .property("width", &Texture::width)
      .doc("Width in pixels")
      .property("height", &Texture::height)
      .doc("Height in pixels")
      .property("filterMode", &Texture::filterMode, &Texture::setFilterMode)
      .doc("Sampling between texels")
      .property("wrapMode", &Texture::wrapMode, &Texture::setWrapMode)
      .doc("Sampling outside 0..1")
      .endClass();
}

void OpenRenderExports(luabind::State& state) {
  RegisterLuaComponentType<engine::MeshFilter>("MeshFilter");
  RegisterLuaComponentType<engine::Renderer>("Renderer");
  RegisterLuaComponentType<engine::MeshRenderer>("MeshRenderer");
  RegisterLuaComponentType<engine::LineRenderer>("LineRenderer");
  RegisterLuaComponentType<engine::SpriteRenderer>("SpriteRenderer");
  RegisterLuaComponentType<engine::Light>("Light");
  render::RegisterComponentTypes();

  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  ns.beginClass<Shader, engine::Object>("Shader")
      .doc("A GLSL program by name from the shader library")
      .function("Find", &Shader::Find)
      .doc("The shader of that name; the magenta error shader (and one error line) when none has it")
      .params({"name"})
      .function("PropertyToID", &Shader::PropertyToID)
      .doc("The id of a property name, the same for the whole run")
      .params({"name"})
      .function("SetGlobalFloat", [](Prop p, float v) { Shader::SetGlobalFloat(idOf(p), v); })
      .doc("A float every shader sees unless a material or block sets it")
      .params({"name", "value"})
      .function("SetGlobalVector", [](Prop p, Vector4 v) { Shader::SetGlobalVector(idOf(p), v); })
      .doc("A vector every shader sees")
      .params({"name", "value"})
      .function("SetGlobalColor", [](Prop p, Color c) { Shader::SetGlobalColor(idOf(p), c); })
      .doc("A colour every shader sees")
      .params({"name", "value"})
      .function("SetGlobalMatrix", [](Prop p, const Matrix4x4& m) { Shader::SetGlobalMatrix(idOf(p), m); })
      .doc("A matrix every shader sees")
      .params({"name", "value"})
      .function("SetGlobalTexture", [](Prop p, Texture* t) { Shader::SetGlobalTexture(idOf(p), t); })
      .doc("A texture every shader sees")
      .params({"name", "value"})
      .function("GetGlobalFloat", [](Prop p) { return Shader::GetGlobalFloat(idOf(p)); })
      .params({"name"})
      .function("GetGlobalVector", [](Prop p) { return Shader::GetGlobalVector(idOf(p)); })
      .params({"name"})
      .function("GetGlobalMatrix", [](Prop p) { return Shader::GetGlobalMatrix(idOf(p)); })
      .params({"name"})
      .function("GetGlobalTexture", [](Prop p) { return Shader::GetGlobalTexture(idOf(p)); })
      .params({"name"})
      .property("isSupported", &Shader::isSupported)
      .doc("Whether it has something to draw with")
      .property("renderQueue", &Shader::renderQueue)
      .doc("Its draw order")
      .property("passCount", &Shader::passCount)
      .doc("Passes of its first sub-shader")
      .method("GetTag", &Shader::GetTag)
      .doc("A tag of its first sub-shader, \"\" when unset")
      .params({"tag"})
      .endClass();

  ns.beginClass<Material, engine::Object>("Material")
      .doc("A shader and its property values, shared by the renderers that use it")
      .overloads(
          "New",
          [](const std::string& shader) { return engine::keepUntilDestroyed(std::make_unique<Material>(Shader::Find(shader))); },
          [](Material* copy) {
            return engine::keepUntilDestroyed(copy ? std::make_unique<Material>(*copy) : std::make_unique<Material>(nullptr));
          },
          [](Shader* shader) { return engine::keepUntilDestroyed(std::make_unique<Material>(shader)); })
      .doc("Material(shader), Material(shader name) or a copy of Material(material); it lives until destroyed")
      .params({"shader"})
      .property("shader", &Material::shaderObject, &Material::setShaderObject)
      .doc("Its shader")
      .property("renderQueue", &Material::renderQueue, &Material::setRenderQueue)
      .doc("Draw order; -1 takes the shader's")
      .property("passCount", &Material::passCount)
      .doc("Passes of its shader")
      .property(
          "color", [](Material& m) { return m.GetColor("_Color"); },
          [](Material& m, Color c) { m.SetColor("_Color", c); })
      .doc("Its \"_Color\"")
      .property(
          "mainTexture", [](Material& m) { return m.GetTexture("_MainTex"); },
          [](Material& m, Texture* t) { m.SetTexture("_MainTex", t); })
      .doc("Its \"_MainTex\"")
      .method("HasProperty", [](Material& m, Prop p) { return m.HasProperty(nameOf(p)); })
      .params({"name"})
      .method("SetFloat", [](Material& m, Prop p, float v) { m.SetFloat(nameOf(p), v); })
      .doc("Sets a float (by name or id); a property the shader declares otherwise is refused with an error line")
      .params({"name", "value"})
      .method("GetFloat", [](Material& m, Prop p) { return m.GetFloat(nameOf(p)); })
      .params({"name"})
      .method("SetInt", [](Material& m, Prop p, int v) { m.SetFloat(nameOf(p), static_cast<float>(v)); })
      .params({"name", "value"})
      .method("SetColor", [](Material& m, Prop p, Color c) { m.SetColor(nameOf(p), c); })
      .params({"name", "value"})
      .method("GetColor", [](Material& m, Prop p) { return m.GetColor(nameOf(p)); })
      .params({"name"})
      .method("SetVector", [](Material& m, Prop p, Vector4 v) { m.SetVector(nameOf(p), v); })
      .params({"name", "value"})
      .method("GetVector", [](Material& m, Prop p) { return m.GetVector(nameOf(p)); })
      .params({"name"})
      .method("SetMatrix", [](Material& m, Prop p, const Matrix4x4& v) { m.SetMatrix(nameOf(p), v); })
      .params({"name", "value"})
      .method("GetMatrix", [](Material& m, Prop p) { return m.GetMatrix(nameOf(p)); })
      .params({"name"})
      .method("SetTexture", [](Material& m, Prop p, Texture* t) { m.SetTexture(nameOf(p), t); })
      .params({"name", "value"})
      .method("GetTexture", [](Material& m, Prop p) { return m.GetTexture(nameOf(p)); })
      .params({"name"})
      .endClass();

  ns.beginClass<MaterialPropertyBlock>("MaterialPropertyBlock")
      .doc("Per-renderer property overrides; the shared material stays as it is")
      .constructor<>()
      .method("SetFloat", [](MaterialPropertyBlock& b, Prop p, float v) { b.SetFloat(idOf(p), v); })
      .params({"name", "value"})
      .method("GetFloat", [](MaterialPropertyBlock& b, Prop p) { return b.GetFloat(idOf(p)); })
      .params({"name"})
      .method("SetColor", [](MaterialPropertyBlock& b, Prop p, Color c) { b.SetColor(idOf(p), c); })
      .params({"name", "value"})
      .method("GetColor", [](MaterialPropertyBlock& b, Prop p) { return b.GetColor(idOf(p)); })
      .params({"name"})
      .method("SetVector", [](MaterialPropertyBlock& b, Prop p, Vector4 v) { b.SetVector(idOf(p), v); })
      .params({"name", "value"})
      .method("GetVector", [](MaterialPropertyBlock& b, Prop p) { return b.GetVector(idOf(p)); })
      .params({"name"})
      .method("SetMatrix", [](MaterialPropertyBlock& b, Prop p, const Matrix4x4& m) { b.SetMatrix(idOf(p), m); })
      .params({"name", "value"})
      .method("GetMatrix", [](MaterialPropertyBlock& b, Prop p) { return b.GetMatrix(idOf(p)); })
      .params({"name"})
      .method("SetTexture", [](MaterialPropertyBlock& b, Prop p, Texture* t) { b.SetTexture(idOf(p), t); })
      .params({"name", "value"})
      .method("GetTexture", [](MaterialPropertyBlock& b, Prop p) { return b.GetTexture(idOf(p)); })
      .params({"name"})
      .method("Clear", &MaterialPropertyBlock::Clear)
      .property("isEmpty", &MaterialPropertyBlock::isEmpty)
      .endClass();

  ns.beginClass<RenderTexture, Texture>("RenderTexture")
      .doc("A texture cameras and Blit draw into, with an optional depth buffer")
      .function("New",
                [](int w, int h, std::optional<int> depth) {
                  checkSize(w, h, "RenderTexture");
                  return engine::keepUntilDestroyed(std::make_unique<RenderTexture>(w, h, depth.value_or(24)));
                })
      .doc("RenderTexture(width, height, depth bits), living until destroyed; a size outside 1..the device limit is "
           "an error")
      .params({"width", "height", "depth"})
      .property("depth", &RenderTexture::depth)
      .doc("Bits of its depth buffer, 0 for none")
      .method("Create", &RenderTexture::Create)
      .method("Release", &RenderTexture::Release)
      .method("IsCreated", &RenderTexture::IsCreated)
      .staticProperty("active", &RenderTexture::active, &RenderTexture::setActive)
      .doc("Where ReadPixels reads; nil is the screen")
      .function(
          "GetTemporary",
          [](int w, int h, std::optional<int> depth) { return RenderTexture::GetTemporary(w, h, depth.value_or(0)); })
      .doc("A pooled texture of that size (nil and an error line for a bad size); give it back with ReleaseTemporary")
      .params({"width", "height", "depthBuffer"})
      .function("ReleaseTemporary", &RenderTexture::ReleaseTemporary)
      .params({"temp"})
      .endClass();

  struct Graphics {};
  ns.beginClass<Graphics>("Graphics")
      .doc("Drawing outside cameras and the frame's statistics")
      .function("Blit",
                [](Texture* src, RenderTexture* dst, Material* mat, std::optional<int> pass) {
                  render::RenderSystem::instance().blit(src, dst, mat, pass.value_or(-1));
                })
      .doc("Draws source into destination (nil: the screen) through a material's pass (-1: all), or copies it")
      .params({"source", "dest", "mat", "pass"})
      .staticProperty("drawCalls", [] { return render::RenderSystem::instance().lastFrame().drawCalls; })
      .doc("Draw calls of the last frame")
      .staticProperty("triangles", [] { return render::RenderSystem::instance().lastFrame().triangles; })
      .doc("Triangles of the last frame")
      .staticProperty("objects", [] { return render::RenderSystem::instance().lastFrame().objects; })
      .doc("Renderers drawn in the last frame")
      .staticProperty("uiObjects", [] { return render::RenderSystem::instance().lastFrame().uiObjects; })
      .doc("Visible UI display objects the last frame visited")
      .staticProperty("uiGraphics", [] { return render::RenderSystem::instance().lastFrame().uiGraphics; })
      .doc("UI display objects that drew in the last frame (images, loaders, shapes, texts)")
      .staticProperty("createdThisFrame", [] { return render::RenderSystem::instance().lastFrame().created; })
      .doc("Engine objects created during the last frame")
      .staticProperty("deviceName", [] { return render::RenderSystem::instance().device().description(); })
      .doc("The graphics device, or \"null (rendering off)\"")
      .endClass();

  struct GL {};
  ns.beginClass<GL>("GL")
      .doc("The graphics device's conventions")
      .function("GetGPUProjectionMatrix", [](const Matrix4x4& m, std::optional<bool>) { return m; })
      .doc("The projection as the device takes it: OpenGL's clip space is the engine's own, so the same matrix")
      .params({"proj", "renderIntoTexture"})
      .endClass();

  ns.beginClass<engine::Mesh, engine::Object>("Mesh")
      .doc("Geometry: vertices, normals, UVs, colours and triangles per sub-mesh")
      .function("Builtin", &engine::Mesh::builtin)
      .doc("A shared built-in mesh: \"Cube\", \"Quad\", \"Plane\", \"Sphere\"; nil otherwise")
      .params({"name"})
      .property("vertexCount", &engine::Mesh::vertexCount)
      .property("subMeshCount", &engine::Mesh::subMeshCount)
      .property("bounds", [](engine::Mesh& m) { return m.bounds(); })
      .endClass();

  ns.beginClass<engine::MeshFilter, engine::Component>("MeshFilter")
      .doc("Which mesh its object's renderer draws")
      .property("sharedMesh", &engine::MeshFilter::sharedMesh, &engine::MeshFilter::setSharedMesh)
      .property("mesh", &engine::MeshFilter::sharedMesh, &engine::MeshFilter::setSharedMesh)
      .endClass();

  ns.beginClass<engine::Renderer, engine::Behaviour>("Renderer")
      .doc("Draws its object with shared materials and optional per-renderer overrides")
      .property("sharedMaterial", &engine::Renderer::sharedMaterial, &engine::Renderer::setSharedMaterial)
      .doc("The first material")
      .property("material", &engine::Renderer::sharedMaterial, &engine::Renderer::setSharedMaterial)
      .doc("The first material (shared: use a property block for per-object values)")
      .property("sharedMaterials", &engine::Renderer::sharedMaterials, &engine::Renderer::setSharedMaterials)
      .doc("One material per sub-mesh")
      .method("SetPropertyBlock", &engine::Renderer::SetPropertyBlock)
      .doc("Per-renderer overrides (an empty block clears them)")
      .params({"properties"})
      .method("GetPropertyBlock",
              [](engine::Renderer& r) {
                auto b = std::make_unique<MaterialPropertyBlock>();
                r.GetPropertyBlock(*b);
                return b;
              })
      .doc("A copy of the overrides")
      .method("HasPropertyBlock", &engine::Renderer::HasPropertyBlock)
      .property("isVisible", &engine::Renderer::isVisible)
      .doc("Drawn by some camera in the last frame")
      .property("bounds", &engine::Renderer::bounds)
      .doc("World bounds")
      .field("sortingOrder", &engine::Renderer::sortingOrder)
      .field("lightmapIndex", &engine::Renderer::lightmapIndex)
      .field("lightmapScaleOffset", &engine::Renderer::lightmapScaleOffset)
      .endClass();
  ns.beginClass<engine::MeshRenderer, engine::Renderer>("MeshRenderer")
      .doc("Draws its object's MeshFilter mesh")
      .endClass();

  ns.beginClass<engine::LineRenderer, engine::Renderer>("LineRenderer")
      .doc("A camera-facing strip through its points (world space unless useWorldSpace is off)")
      .property("positionCount", &engine::LineRenderer::positionCount, &engine::LineRenderer::setPositionCount)
      .method("SetPosition", &engine::LineRenderer::SetPosition)
      .doc("Sets point i (0-based); other indices are ignored")
      .params({"index", "position"})
      .method("GetPosition", &engine::LineRenderer::GetPosition)
      .params({"index"})
      .method("SetPositions", &engine::LineRenderer::SetPositions)
      .doc("Sets every point from a list")
      .params({"positions"})
      .method("GetPositions", [](engine::LineRenderer& l) { return l.GetPositions(); })
      .field("startWidth", &engine::LineRenderer::startWidth)
      .field("endWidth", &engine::LineRenderer::endWidth)
      .field("widthMultiplier", &engine::LineRenderer::widthMultiplier)
      .field("startColor", &engine::LineRenderer::startColor)
      .field("endColor", &engine::LineRenderer::endColor)
      .field("useWorldSpace", &engine::LineRenderer::useWorldSpace)
      .field("loop", &engine::LineRenderer::loop)
      .endClass();

  ns.beginClass<engine::Sprite, engine::Object>("Sprite")
      .doc("A rectangle of a texture drawn as a quad")
      .function("Create",
                [](Texture* t, engine::Rect rect, std::optional<engine::Vector2> pivot, std::optional<float> ppu) {
                  if (!t) throw std::runtime_error("Sprite.Create: the texture is nil");
                  return engine::keepUntilDestroyed(std::make_unique<engine::Sprite>(
                      t, rect, pivot.value_or(engine::Vector2{0.5f, 0.5f}), ppu.value_or(100.0f)));
                })
      .doc("Sprite.Create(texture, rect in pixels from the bottom left, pivot 0..1, pixels per unit)")
      .params({"texture", "rect", "pivot", "pixelsPerUnit"})
      .property("texture", &engine::Sprite::texture)
      .property("rect", [](engine::Sprite& s) { return s.rect(); })
      .property("pivot", [](engine::Sprite& s) { return s.pivot(); })
      .property("pixelsPerUnit", &engine::Sprite::pixelsPerUnit)
      .endClass();
  ns.beginClass<engine::SpriteRenderer, engine::Renderer>("SpriteRenderer")
      .doc("Draws a sprite as a quad facing -Z, tinted by color")
      .property("sprite", &engine::SpriteRenderer::sprite, &engine::SpriteRenderer::setSprite)
      .field("color", &engine::SpriteRenderer::color)
      .field("flipX", &engine::SpriteRenderer::flipX)
      .field("flipY", &engine::SpriteRenderer::flipY)
      .endClass();

  ns.enumeration<engine::LightType>("LightType")
      .doc("Kinds of light")
      .value("Spot", engine::LightType::Spot)
      .value("Directional", engine::LightType::Directional)
      .value("Point", engine::LightType::Point)
      .endEnum();
  ns.beginClass<engine::Light, engine::Behaviour>("Light")
      .doc("A directional or point light for the lit shaders")
      .field("type", &engine::Light::type)
      .field("color", &engine::Light::color)
      .field("intensity", &engine::Light::intensity)
      .field("range", &engine::Light::range)
      .doc("Reach of a point light")
      .endClass();
}

}  // namespace vastmoor::exports
