// Assets and forms for the scripts: what bundles, loaders and web requests hand out or take.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/net/WebForm.h"
#include "framework/luaapi/EngineConv.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

// Builds the script side of four engine classes in one long chain on the namespace Engine, ending
// with endNamespace. Members whose C++ signature already suits a script are bound by pointer. The
// others go through small lambdas that fill in optional arguments, check sizes or convert bytes.
// An image made by a script is handed to the engine for keeping, while a form is a plain value
// class with an empty constructor.
void OpenAssetExports(luabind::State& state) {
  using Bytes = std::vector<std::uint8_t>;
  luabind::Module m(state);
  // Each doc and params call describes the entry just before it, so a new member has to go in
  // after the whole group of the previous one. TextAsset's text and bytes return the same view,
  // and Texture2D's Apply takes whatever arguments a script gives and passes none on.
  m.beginNamespace("Engine")
      .beginClass<engine::AssetBundle, engine::Object>("AssetBundle")
      .doc("A loaded bundle file")
      .method("Contains", &engine::AssetBundle::Contains)
      .doc("Whether the bundle holds the asset (exact name, then regardless of case)")
      .params({"name"})
      .method("GetAllAssetNames", &engine::AssetBundle::GetAllAssetNames)
      .doc("Every asset name of the bundle")
      .method("LoadAsset", [](engine::AssetBundle& b, const std::string& name) { return b.LoadAsset(name); })
      .doc("The asset of that name, or nil")
      .params({"name"})
      .method("Unload", &engine::AssetBundle::Unload)
      .doc("Unloads the bundle; true also destroys what it handed out")
      .params({"unloadAllLoadedObjects"})
      .endClass()
      .beginClass<engine::TextAsset, engine::Object>("TextAsset")
      .doc("Text or bytes from a bundle")
      .property("text", [](engine::TextAsset& t) { return t.view(); })
      .doc("The bytes as text")
      .property("bytes", [](engine::TextAsset& t) { return t.view(); })
      .doc("The bytes as a string")
      .endClass()
      .beginClass<engine::Texture2D, engine::Texture>("Texture2D")
      .doc("A decoded image")
      .function("New",
                [](int w, int h, std::optional<engine::render::TextureFormat> format, std::optional<bool> mipmaps) {
                  // Runs before anything is allocated. Both sides are tested, and kMaxSide itself
                  // is still allowed: 0 x 64 raises an error that names the size, 1 x 1 passes.
                  if (w < 1 || h < 1 || w > engine::Texture2D::kMaxSide || h > engine::Texture2D::kMaxSide)
                    throw std::runtime_error("Texture2D: size " + std::to_string(w) + " x " + std::to_string(h) +
                                             " is outside 1.." + std::to_string(engine::Texture2D::kMaxSide));
                  // The engine keeps the texture, so dropping the Lua variable does not free it.
                  // value_or replaces only an absent argument: mipmaps given as false stays false,
                  // left out it becomes true.
                  return engine::keepUntilDestroyed(std::make_unique<engine::Texture2D>(
                      w, h, format.value_or(engine::render::TextureFormat::RGBA8), mipmaps.value_or(true)));
                })
      .doc("A blank image: Texture2D(width, height, format, mipmaps); it lives until destroyed")
      .params({"width", "height", "format", "mipChain"})
      .method("GetPixel", &engine::Texture2D::GetPixel)
      .doc("The colour at (x, y) from the bottom left, clamped to the image")
      .params({"x", "y"})
      .method("SetPixel", &engine::Texture2D::SetPixel)
      .doc("Sets a pixel (from the bottom left); Apply sends it to the device")
      .params({"x", "y", "color"})
      .method("Apply", [](engine::Texture2D& t, luabind::Args) { t.Apply(); })
      .doc("Sends changed pixels to the device at the next draw")
      .method("ReadPixels", &engine::Texture2D::ReadPixels)
      .doc("Copies a rect of the active render texture (or the screen) to (x, y) from the bottom left")
      .params({"source", "destX", "destY"})
      .endClass()
      .beginClass<engine::WebForm>("WWWForm")
      .doc("Fields of a POST form")
      .constructor<>()
      .doc("An empty form")
      .method("AddField", [](engine::WebForm& f, std::string name,
                             std::string value) { f.addField(std::move(name), std::move(value)); })
      .doc("Adds a text field")
      .params({"name", "value"})
      .methodOverloads(
          "AddBinaryData",
          [](engine::WebForm& f, std::string name, Bytes b) {
            // Built from the iterator range, so the length comes from the vector and zero bytes
            // survive: 41 00 42 becomes a string of length 3, where a C string would end after the
            // first byte.
            f.addBinaryData(std::move(name), std::string(b.begin(), b.end()));
          },
          [](engine::WebForm& f, std::string name, Bytes b, std::string fileName) {
            // A separate overload, so that the shorter call above leaves the file name to
            // addBinaryData instead of passing an invented one.
            f.addBinaryData(std::move(name), std::string(b.begin(), b.end()), std::move(fileName));
          },
          [](engine::WebForm& f, std::string name, Bytes b, std::string fileName, std::string mimeType) {
            // Arguments are positional, so a script that wants to give a MIME type must give a
            // file name too.
            f.addBinaryData(std::move(name), std::string(b.begin(), b.end()), std::move(fileName),
                            std::move(mimeType));
          })
      .doc("Adds a binary part (the form then goes out as multipart)")
      .params({"name", "bytes", "fileName", "mimeType"})
      .endClass()
      .endNamespace();
}

}  // namespace vastmoor::exports
