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
// Turns a script's property argument into its name. Material calls use this directly because they
// are keyed by name, while shader globals and property blocks go on through idOf. The result is a
// copy, so it doesn't depend on the Lua stack or on the engine's name table afterwards.
std::string nameOf(Prop p) {
  // The exact type test matters: lua_tostring would also accept a number and turn the stack slot
  // itself into a string, so an id would be taken for a name. A string of digits such as "12"
  // stays a name here and is never read as an id.
  if (p.type() == LUA_TSTRING) return lua_tostring(p.L, p.index);
  // True only for a number that Lua stores as an integer. The id 7 passes; 7.0, "7", nil and a
  // table don't, and they end at the throw below.
  if (lua_isinteger(p.L, p.index)) {
    const std::string& n = render::PropertyName(static_cast<int>(lua_tointeger(p.L, p.index)));
    // An empty name means that the id has no property behind it. Falling through to the throw
    // reports it as a bad argument instead of setting a property with an empty name.
    if (!n.empty()) return n;
  }
  throw std::runtime_error("a property is named by a string or an id from Shader.PropertyToID");
}
// Goes through the name even when the script passed an id, so an id without a name fails here just
// as in nameOf. For a valid id the way is id, name and back to the same id.
int idOf(Prop p) { return render::PropertyToID(nameOf(p)); }

// Throws unless both sides lie in 1..limit, ends included. With a limit of 4096, 4096 x 1 passes,
// while 0 x 16 fails with "RenderTexture: size 0 x 16 is outside 1..4096" when what is
// "RenderTexture". The depth isn't looked at.
void checkSize(int w, int h, const char* what) {
  // The limit is asked of the current device on each call, because it depends on the graphics
  // device and isn't a constant of the engine.
  int limit = render::RenderSystem::instance().device().maxTextureSize();
  if (w < 1 || h < 1 || w > limit || h > limit)
    throw std::runtime_error(std::string(what) + ": size " + std::to_string(w) + " x " + std::to_string(h) +
                             " is outside 1.." + std::to_string(limit));
}

}  // namespace

// Registers the texture enumerations and the base class of textures, apart from the rest of the
// render types. RenderTexture, registered in OpenRenderExports, names Texture as its base, so the
// size and sampling properties given here serve it too.
void OpenTextureExports(luabind::State& state) {
  luabind::Module root(state);
  // The same namespace name is opened in OpenRenderExports and by the other export functions, so
  // that their classes end up side by side under Engine.
  luabind::Scope ns = root.beginNamespace("Engine");
  ns.enumeration<render::FilterMode>("FilterMode")
      .doc("How a texture is sampled between texels")
      .value("Point", render::FilterMode::Point)
      .doc("Nearest texel, no blending")
      .value("Bilinear", render::FilterMode::Bilinear)
      .doc("Blends the four nearest texels")
      .value("Trilinear", render::FilterMode::Trilinear)
      .doc("Bilinear, also blending between mipmap levels")
      .endEnum();
  ns.enumeration<render::WrapMode>("TextureWrapMode")
      .doc("What a texture gives outside 0..1")
      .value("Repeat", render::WrapMode::Repeat)
      .doc("Tiles the texture")
      .value("Clamp", render::WrapMode::Clamp)
      .doc("Stretches the edge texels")
      .value("Mirror", render::WrapMode::Mirror)
      .doc("Tiles the texture, mirrored every other repeat")
      .endEnum();
  // The script names count bits per texel and the C++ names count bits per channel: four channels
  // of 8 bits make RGBA32 out of RGBA8, and three make RGB24 out of RGB8. The two spellings name
  // the same format, so neither is a typing error to be evened out.
  ns.enumeration<render::TextureFormat>("TextureFormat")
      .doc("Texel formats: 8 bits a channel")
      .value("RGBA32", render::TextureFormat::RGBA8)
      .doc("Red, green, blue and alpha, 8 bits each")
      .value("RGB24", render::TextureFormat::RGB8)
      .doc("Red, green and blue, 8 bits each, no alpha")
      .endEnum();
  // width and height are given a getter alone and can't be assigned from a script. filterMode and
  // wrapMode have setters, and a change made through them is seen by every material that samples
  // this texture object.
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

// Registers the component types first and then the classes scripts see. A component takes part in
// both halves: a RegisterLuaComponentType call here and a beginClass further down, under the same
// name. Base classes are registered ahead of the classes that name them, as Renderer is before
// MeshRenderer, LineRenderer and SpriteRenderer; keep to that order when adding one.
void OpenRenderExports(luabind::State& state) {
  // The string is the name scripts use for the component, and for these six types it is spelled
  // exactly like the class name registered below. If one of them is renamed, the other has to
  // follow.
  RegisterLuaComponentType<engine::MeshFilter>("MeshFilter");
  RegisterLuaComponentType<engine::Renderer>("Renderer");
  RegisterLuaComponentType<engine::MeshRenderer>("MeshRenderer");
  RegisterLuaComponentType<engine::LineRenderer>("LineRenderer");
  RegisterLuaComponentType<engine::SpriteRenderer>("SpriteRenderer");
  RegisterLuaComponentType<engine::Light>("Light");
  // The engine's own registration of the render components, separate from the Lua one above. A new
  // component type has to be considered for both.
  render::RegisterComponentTypes();

  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // The globals are wrapped in lambdas so that a property can be given as a string or an id; idOf
  // settles which before the engine is called. Find gives the error shader for an unknown name
  // rather than nil, so a script can't detect a missing shader by testing the result for nil. The
  // getters can't tell an unset value from a stored one either: GetGlobalFloat gives 0 in both
  // cases.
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
      .doc("The global float, 0 when unset or of another kind")
      .params({"name"})
      .function("GetGlobalVector", [](Prop p) { return Shader::GetGlobalVector(idOf(p)); })
      .doc("The global vector, zero when unset or of another kind")
      .params({"name"})
      .function("GetGlobalMatrix", [](Prop p) { return Shader::GetGlobalMatrix(idOf(p)); })
      .doc("The global matrix, identity when unset or of another kind")
      .params({"name"})
      .function("GetGlobalTexture", [](Prop p) { return Shader::GetGlobalTexture(idOf(p)); })
      .doc("The global texture, nil when unset")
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

  // The lambdas take the material first, and params lists only what the script passes after it:
  // SetFloat has m, p and v, but names just "name" and "value". color and mainTexture are
  // shortcuts to "_Color" and "_MainTex", so they and SetColor or SetTexture with those names
  // change the same value. SetInt stores a float, which holds whole numbers exactly only up to
  // 16777216; 16777217 reads back as 16777216. As materials are shared, a set shows on every
  // renderer using this one.
  ns.beginClass<Material, engine::Object>("Material")
      .doc("A shader and its property values, shared by the renderers that use it")
      .overloads(
          "New",
          [](const std::string& shader) { return engine::keepUntilDestroyed(std::make_unique<Material>(Shader::Find(shader))); },
          [](Material* copy) {
            // A null pointer has nothing to copy from, so it leads to a material built on a null
            // shader instead of a dereference. Both branches yield the same unique_ptr type, and
            // keepUntilDestroyed takes over whichever was made, as in the other two overloads.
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
      .doc("Whether it sets the property (by name or id) or its shader declares it")
      .params({"name"})
      .method("SetFloat", [](Material& m, Prop p, float v) { m.SetFloat(nameOf(p), v); })
      .doc("Sets a float (by name or id); a property the shader declares otherwise is refused with an error line")
      .params({"name", "value"})
      .method("GetFloat", [](Material& m, Prop p) { return m.GetFloat(nameOf(p)); })
      .doc("Its float (by name or id), else the shader's default, else 0")
      .params({"name"})
      .method("SetInt", [](Material& m, Prop p, int v) { m.SetFloat(nameOf(p), static_cast<float>(v)); })
      .doc("Sets the property as a float of that integer, as SetFloat")
      .params({"name", "value"})
      .method("SetColor", [](Material& m, Prop p, Color c) { m.SetColor(nameOf(p), c); })
      .doc("Sets a colour (by name or id); a property the shader declares otherwise is refused with an error line")
      .params({"name", "value"})
      .method("GetColor", [](Material& m, Prop p) { return m.GetColor(nameOf(p)); })
      .doc("Its colour (by name or id), else its vector, else the shader's default, else zero")
      .params({"name"})
      .method("SetVector", [](Material& m, Prop p, Vector4 v) { m.SetVector(nameOf(p), v); })
      .doc("Sets a vector (by name or id); a property the shader declares otherwise is refused with an error line")
      .params({"name", "value"})
      .method("GetVector", [](Material& m, Prop p) { return m.GetVector(nameOf(p)); })
      .doc("Its vector (by name or id), else its colour, else the shader's default, else zero")
      .params({"name"})
      .method("SetMatrix", [](Material& m, Prop p, const Matrix4x4& v) { m.SetMatrix(nameOf(p), v); })
      .doc("Sets a matrix (by name or id); a property the shader declares otherwise is refused with an error line")
      .params({"name", "value"})
      .method("GetMatrix", [](Material& m, Prop p) { return m.GetMatrix(nameOf(p)); })
      .doc("Its matrix (by name or id), identity when unset")
      .params({"name"})
      .method("SetTexture", [](Material& m, Prop p, Texture* t) { m.SetTexture(nameOf(p), t); })
      .doc("Sets a texture (by name or id; nil unsets it); a property the shader declares otherwise is refused "
           "with an error line")
      .params({"name", "value"})
      .method("GetTexture", [](Material& m, Prop p) { return m.GetTexture(nameOf(p)); })
      .doc("Its texture (by name or id), else the one its texture path names in a loaded bundle, else nil")
      .params({"name"})
      .endClass();

  // Unlike Material, a block is keyed by id, hence idOf throughout. It isn't an engine::Object, so
  // it has a plain constructor and doesn't pass through keepUntilDestroyed. Its getters look only
  // at the block and don't fall back to the material: with "_Color" set on the material alone,
  // GetColor here gives zero. Use isEmpty to tell whether there are overrides at all, since a
  // stored 0 and an unset float look the same.
  ns.beginClass<MaterialPropertyBlock>("MaterialPropertyBlock")
      .doc("Per-renderer property overrides; the shared material stays as it is")
      .constructor<>()
      .doc("An empty block")
      .method("SetFloat", [](MaterialPropertyBlock& b, Prop p, float v) { b.SetFloat(idOf(p), v); })
      .doc("Overrides a float (by name or id)")
      .params({"name", "value"})
      .method("GetFloat", [](MaterialPropertyBlock& b, Prop p) { return b.GetFloat(idOf(p)); })
      .doc("The block's float, 0 when unset or of another kind")
      .params({"name"})
      .method("SetColor", [](MaterialPropertyBlock& b, Prop p, Color c) { b.SetColor(idOf(p), c); })
      .doc("Overrides a colour (by name or id), kept as a vector")
      .params({"name", "value"})
      .method("GetColor", [](MaterialPropertyBlock& b, Prop p) { return b.GetColor(idOf(p)); })
      .doc("The block's colour, zero when unset or of another kind")
      .params({"name"})
      .method("SetVector", [](MaterialPropertyBlock& b, Prop p, Vector4 v) { b.SetVector(idOf(p), v); })
      .doc("Overrides a vector (by name or id)")
      .params({"name", "value"})
      .method("GetVector", [](MaterialPropertyBlock& b, Prop p) { return b.GetVector(idOf(p)); })
      .doc("The block's vector, zero when unset or of another kind")
      .params({"name"})
      .method("SetMatrix", [](MaterialPropertyBlock& b, Prop p, const Matrix4x4& m) { b.SetMatrix(idOf(p), m); })
      .doc("Overrides a matrix (by name or id)")
      .params({"name", "value"})
      .method("GetMatrix", [](MaterialPropertyBlock& b, Prop p) { return b.GetMatrix(idOf(p)); })
      .doc("The block's matrix, identity when unset or of another kind")
      .params({"name"})
      .method("SetTexture", [](MaterialPropertyBlock& b, Prop p, Texture* t) { b.SetTexture(idOf(p), t); })
      .doc("Overrides a texture (by name or id)")
      .params({"name", "value"})
      .method("GetTexture", [](MaterialPropertyBlock& b, Prop p) { return b.GetTexture(idOf(p)); })
      .doc("The block's texture, nil when unset or of another kind")
      .params({"name"})
      .method("Clear", &MaterialPropertyBlock::Clear)
      .doc("Removes every override")
      .property("isEmpty", &MaterialPropertyBlock::isEmpty)
      .doc("Whether it overrides nothing")
      .endClass();

  // There are two ways to get one, with different rules. New throws on a bad size, gives 24 depth
  // bits by default and makes a texture that lives until destroyed. GetTemporary gives nil on a
  // bad size, defaults to no depth buffer and lends a pooled texture, which has to go back through
  // ReleaseTemporary. Release is something else again: it frees only the device copy, and the
  // object stays usable.
  ns.beginClass<RenderTexture, Texture>("RenderTexture")
      .doc("A texture cameras and Blit draw into, with an optional depth buffer")
      .function("New",
                [](int w, int h, std::optional<int> depth) {
                  // Has to come before the construction, so that a refused size throws while there
                  // is no object yet for keepUntilDestroyed to hold.
                  checkSize(w, h, "RenderTexture");
                  // value_or fills in 24 only when the depth is left out; an explicit 0 stays 0
                  // and asks for no depth buffer.
                  return engine::keepUntilDestroyed(std::make_unique<RenderTexture>(w, h, depth.value_or(24)));
                })
      .doc("RenderTexture(width, height, depth bits), living until destroyed; a size outside 1..the device limit is "
           "an error")
      .params({"width", "height", "depth"})
      .property("depth", &RenderTexture::depth)
      .doc("Bits of its depth buffer, 0 for none")
      .method("Create", &RenderTexture::Create)
      .doc("Makes the device copy now; false (with an error line) when the size is outside 1..the device limit")
      .method("Release", &RenderTexture::Release)
      .doc("Frees the device copy; it is made again on next use")
      .method("IsCreated", &RenderTexture::IsCreated)
      .doc("Whether the device copy exists")
      .staticProperty("active", &RenderTexture::active, &RenderTexture::setActive)
      .doc("Where ReadPixels reads; nil is the screen")
      .function(
          "GetTemporary",
          [](int w, int h, std::optional<int> depth) { return RenderTexture::GetTemporary(w, h, depth.value_or(0)); })
      .doc("A pooled texture of that size (nil and an error line for a bad size); give it back with ReleaseTemporary")
      .params({"width", "height", "depthBuffer"})
      .function("ReleaseTemporary", &RenderTexture::ReleaseTemporary)
      .doc("Gives a texture from GetTemporary back to the pool")
      .params({"temp"})
      .endClass();

  // An empty type that exists only to give beginClass something to register under. No object of it
  // is made, and the members below work on the RenderSystem instance.
  struct Graphics {};
  // Each statistic is fetched from lastFrame() when it is read, so a script that wants to compare
  // frames must store the numbers itself. createdThisFrame is no exception in spite of its name:
  // it reads the last frame's count as well. deviceName comes from the device and not from the
  // frame.
  ns.beginClass<Graphics>("Graphics")
      .doc("Drawing outside cameras and the frame's statistics")
      .function("Blit",
                [](Texture* src, RenderTexture* dst, Material* mat, std::optional<int> pass) {
                  // A pass left out becomes -1, which draws all passes, while 0 draws the first
                  // one alone. The pointers are handed on as they come, because a nil destination
                  // has a meaning of its own: the screen.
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

  // Another empty type used only as a registration key, like Graphics above.
  struct GL {};
  // Kept so that scripts which convert a projection before using it can do so unchanged. The
  // lambda ignores the flag and returns its argument by value, so the script gets an equal matrix
  // that is separate from the one passed in.
  ns.beginClass<GL>("GL")
      .doc("The graphics device's conventions")
      .function("GetGPUProjectionMatrix", [](const Matrix4x4& m, std::optional<bool>) { return m; })
      .doc("The projection as the device takes it: OpenGL's clip space is the engine's own, so the same matrix")
      .params({"proj", "renderIntoTexture"})
      .endClass();

  // Only getters are registered, so through this class a script can look at a mesh but not change
  // its geometry. A built-in mesh is shared between all who ask for it by name. bounds goes
  // through a lambda that returns by value: altering the result leaves the mesh as it was.
  ns.beginClass<engine::Mesh, engine::Object>("Mesh")
      .doc("Geometry: vertices, normals, UVs, colours and triangles per sub-mesh")
      .function("Builtin", &engine::Mesh::builtin)
      .doc("A shared built-in mesh: \"Cube\", \"Quad\", \"Plane\", \"Sphere\"; nil otherwise")
      .params({"name"})
      .property("vertexCount", &engine::Mesh::vertexCount)
      .doc("Number of vertices")
      .property("subMeshCount", &engine::Mesh::subMeshCount)
      .doc("Number of sub-meshes (triangle lists)")
      .property("bounds", [](engine::Mesh& m) { return m.bounds(); })
      .doc("Bounds of its vertices, in its own space")
      .endClass();

  // mesh and sharedMesh are bound to the same getter and setter. Reading mesh doesn't make a
  // private copy for the object, so whatever is done to it concerns each filter that points to the
  // same mesh.
  ns.beginClass<engine::MeshFilter, engine::Component>("MeshFilter")
      .doc("Which mesh its object's renderer draws")
      .property("sharedMesh", &engine::MeshFilter::sharedMesh, &engine::MeshFilter::setSharedMesh)
      .doc("The mesh drawn")
      .property("mesh", &engine::MeshFilter::sharedMesh, &engine::MeshFilter::setSharedMesh)
      .doc("The same as sharedMesh (not a copy)")
      .endClass();

  // The common base of the mesh, line and sprite renderers below, which get these members from it.
  // material is bound to the functions of sharedMaterial, so changing a colour through it
  // recolours the other users of that material; a property block is the way to tint one object.
  // The lightmap values are plain fields: with a scale and offset of (0.5, 0.5, 0.25, 0), a u of 1
  // lands at 1 * 0.5 + 0.25 = 0.75 in the lightmap.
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
                // The C++ method fills a block supplied by its caller, but the script version
                // takes no argument, so a new block is made for each call. The result is therefore
                // never nil, even for a renderer without overrides.
                auto b = std::make_unique<MaterialPropertyBlock>();
                r.GetPropertyBlock(*b);
                // Ownership leaves with the returned unique_ptr. The block is a copy, so edits to
                // it reach the renderer only when the script passes it to SetPropertyBlock.
                return b;
              })
      .doc("A copy of the overrides")
      .method("HasPropertyBlock", &engine::Renderer::HasPropertyBlock)
      .doc("Whether it has per-renderer overrides")
      .property("isVisible", &engine::Renderer::isVisible)
      .doc("Drawn by some camera in the last frame")
      .property("bounds", &engine::Renderer::bounds)
      .doc("World bounds")
      .field("sortingOrder", &engine::Renderer::sortingOrder)
      .doc("Sorting order from the scene description, default 0")
      .field("lightmapIndex", &engine::Renderer::lightmapIndex)
      .doc("Index (0-based) into LightmapSettings.lightmaps; -1 (the default) or out of range for none")
      .field("lightmapScaleOffset", &engine::Renderer::lightmapScaleOffset)
      .doc("Scale (x, y) and offset (z, w) of its UVs into the lightmap, default (1, 1, 0, 0)")
      .endClass();
  // Adds no members of its own, but the class must still be registered: its name is what scripts
  // use for this component, and the base gives it the material and bounds members.
  ns.beginClass<engine::MeshRenderer, engine::Renderer>("MeshRenderer")
      .doc("Draws its object's MeshFilter mesh")
      .endClass();

  // Set positionCount before single points, since SetPosition ignores an index beyond it. With a
  // count of 3 the valid indices are 0, 1 and 2. Going from 3 to 2 and back to 3 loses the last
  // point, which returns as zero. The width multiplier applies to both ends: startWidth 0.5 with
  // widthMultiplier 2 gives 1 world unit.
  ns.beginClass<engine::LineRenderer, engine::Renderer>("LineRenderer")
      .doc("A camera-facing strip through its points (world space unless useWorldSpace is off)")
      .property("positionCount", &engine::LineRenderer::positionCount, &engine::LineRenderer::setPositionCount)
      .doc("Number of points; setting it keeps the first ones and adds zeros (negative is 0)")
      .method("SetPosition", &engine::LineRenderer::SetPosition)
      .doc("Sets point i (0-based); other indices are ignored")
      .params({"index", "position"})
      .method("GetPosition", &engine::LineRenderer::GetPosition)
      .doc("Point i (0-based); zero for other indices")
      .params({"index"})
      .method("SetPositions", &engine::LineRenderer::SetPositions)
      .doc("Sets every point from a list")
      .params({"positions"})
      .method("GetPositions", [](engine::LineRenderer& l) { return l.GetPositions(); })
      .doc("Every point as a list")
      .field("startWidth", &engine::LineRenderer::startWidth)
      .doc("Width at the first point in world units, default 1")
      .field("endWidth", &engine::LineRenderer::endWidth)
      .doc("Width at the last point in world units, default 1")
      .field("widthMultiplier", &engine::LineRenderer::widthMultiplier)
      .doc("Scales both widths, default 1")
      .field("startColor", &engine::LineRenderer::startColor)
      .doc("Colour at the first point, default white")
      .field("endColor", &engine::LineRenderer::endColor)
      .doc("Colour at the last point, default white")
      .field("useWorldSpace", &engine::LineRenderer::useWorldSpace)
      .doc("Points in world space (default) or in its object's space")
      .field("loop", &engine::LineRenderer::loop)
      .doc("Joins the last point back to the first, default false")
      .endClass();

  // The texture, rectangle, pivot and scale are fixed when the sprite is made, as only getters are
  // registered. To show another part of the texture, create another sprite and assign it to the
  // renderer.
  ns.beginClass<engine::Sprite, engine::Object>("Sprite")
      .doc("A rectangle of a texture drawn as a quad")
      .function("Create",
                [](Texture* t, engine::Rect rect, std::optional<engine::Vector2> pivot, std::optional<float> ppu) {
                  // Checked first so that no sprite is built around a null texture and handed to
                  // keepUntilDestroyed; the script gets the error at the call that caused it.
                  if (!t) throw std::runtime_error("Sprite.Create: the texture is nil");
                  // Left-out arguments mean a centred pivot and 100 pixels per unit. A rectangle
                  // of 200 x 50 pixels then measures 2 x 0.5 world units and reaches from -1 to 1
                  // across its object's origin.
                  return engine::keepUntilDestroyed(std::make_unique<engine::Sprite>(
                      t, rect, pivot.value_or(engine::Vector2{0.5f, 0.5f}), ppu.value_or(100.0f)));
                })
      .doc("Sprite.Create(texture, rect in pixels from the bottom left, pivot 0..1, pixels per unit)")
      .params({"texture", "rect", "pivot", "pixelsPerUnit"})
      .property("texture", &engine::Sprite::texture)
      .doc("The texture it is cut from")
      .property("rect", [](engine::Sprite& s) { return s.rect(); })
      .doc("Its rectangle of the texture, in pixels from the bottom left")
      .property("pivot", [](engine::Sprite& s) { return s.pivot(); })
      .doc("The point of the rectangle (0..1) at its object's origin")
      .property("pixelsPerUnit", &engine::Sprite::pixelsPerUnit)
      .doc("Texture pixels per world unit")
      .endClass();
  // sprite goes through a setter, while the tint and the flips are bound as fields and written
  // directly. Assigning a sprite leaves color, flipX and flipY alone, so they carry over to the
  // next sprite.
  ns.beginClass<engine::SpriteRenderer, engine::Renderer>("SpriteRenderer")
      .doc("Draws a sprite as a quad facing -Z, tinted by color")
      .property("sprite", &engine::SpriteRenderer::sprite, &engine::SpriteRenderer::setSprite)
      .doc("The sprite drawn; nil draws nothing")
      .field("color", &engine::SpriteRenderer::color)
      .doc("Tint multiplied in as vertex colour, default white")
      .field("flipX", &engine::SpriteRenderer::flipX)
      .doc("Mirrors the sprite horizontally")
      .field("flipY", &engine::SpriteRenderer::flipY)
      .doc("Mirrors the sprite vertically")
      .endClass();

  // The number of point lights drawn depends on the quality settings too: with pixelLightCount at
  // 2 and five point lights in the scene, min(4, 2) = 2 are drawn. For directional lights a single
  // one counts, whatever that setting is.
  ns.enumeration<engine::LightType>("LightType")
      .doc("Kinds of light")
      .value("Spot", engine::LightType::Spot)
      .doc("A spot light; the lit shaders skip it")
      .value("Directional", engine::LightType::Directional)
      .doc("Parallel light along its object's forward; the brightest one is drawn")
      .value("Point", engine::LightType::Point)
      .doc("Light from its object's position out to range; min(4, QualitySettings.pixelLightCount) are drawn")
      .endEnum();
  // These are all plain fields, so an assignment runs no setter. Which ones matter depends on
  // type: range is for point and spot lights, spotAngle for spot lights alone. A colour of (1,
  // 0.5, 0) at intensity 2 works out as (2, 1, 0). The default spotAngle of 30 is the full cone,
  // so it opens 15 degrees to each side of forward.
  ns.beginClass<engine::Light, engine::Behaviour>("Light")
      .doc("A directional or point light for the lit shaders")
      .field("type", &engine::Light::type)
      .doc("Its kind, default Directional")
      .field("color", &engine::Light::color)
      .doc("Its colour, default white")
      .field("intensity", &engine::Light::intensity)
      .doc("Multiplies its colour, default 1")
      .field("range", &engine::Light::range)
      .doc("Reach of a point or spot light")
      .field("spotAngle", &engine::Light::spotAngle)
      .doc("A spot light's cone: its full angle in degrees, along the object's forward (default 30)")
      .endClass();
}

}  // namespace vastmoor::exports
