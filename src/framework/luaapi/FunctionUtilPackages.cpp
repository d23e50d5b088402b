// FunctionUtil's UI packages (from bundles or loose files), materials and textures.
#include <algorithm>
#include <any>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/FileBytes.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Material.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Shader.h"
#include "framework/assets/ABManager.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/FunctionUtilFiles.h"
#include "ui/UIPackage.h"

namespace vastmoor {

namespace {

// Adds UI packages from asset bundles or loose files, and creates materials and textures for the
// scripts. AddPackage picks the route by FunctionUtil::IsUseAB. On the bundle route two loads
// share one BundlePair, and the later arrival adds the package with a loader that reads images
// from the resource bundle. On the loose route LoadUIFile reads the description and passes
// LoadLooseFile as the loader. On both routes the callback runs after the package was added, and a
// failure is logged without running it. New materials and textures go through
// engine::keepUntilDestroyed and come out as plain pointers.
std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool endsWithNoCase(const std::string& s, const std::string& suffix) {
  // Only s is lowered, so suffix must be given in lower case. The length test has to come first,
  // or the subtraction would wrap around for a short s.
  return s.size() >= suffix.size() && lower(s.substr(s.size() - suffix.size())) == suffix;
}

// The package of that name, else of that name regardless of case.
ui::UIPackage* packageNamed(const std::string& name) {
  // An exact match wins, so with both "Main" and "main" loaded the spelling asked for decides. The
  // loop below then takes the first package that differs in case alone.
  if (auto* p = ui::UIPackage::GetByName(name)) return p;
  for (const auto& p : ui::UIPackage::GetPackages())
    if (lower(p->name()) == lower(name)) return p.get();
  return nullptr;
}

// The description in a description bundle: the asset whose name ends in "_fui.bytes" or
// "_fui.json", else the only text asset. The asset path is its name without that ending.
engine::TextAsset* descriptionOf(engine::AssetBundle& bundle, std::string& assetPath) {
  // These two serve the fallback: the last text asset seen and how many there were. They count
  // only when no name with a description ending yields a text asset.
  engine::TextAsset* only = nullptr;
  int texts = 0;
  for (const auto& name : bundle.GetAllAssetNames()) {
    for (const char* suffix : {"_fui.bytes", "_fui.json"})
      if (endsWithNoCase(name, suffix))
        if (auto* t = bundle.LoadAsset<engine::TextAsset>(name)) {
          // For "ui/bag_fui.bytes" this keeps 16 - 10 = 6 characters, "ui/bag".
          assetPath = name.substr(0, name.size() - std::char_traits<char>::length(suffix));
          return t;
        }
    if (auto* t = bundle.LoadAsset<engine::TextAsset>(name)) {
      only = t;
      ++texts;
      assetPath = name;
    }
  }
  // With no text asset, or with several, there is no telling which is the description. assetPath
  // may have been overwritten by then, so a caller must not use it after a null result.
  if (texts != 1) return nullptr;
  auto dot = assetPath.rfind('.');
  // Cuts the extension only when the dot is in the last path segment: "ui/bag.txt" becomes
  // "ui/bag", while "ui.v2/bag" stays whole.
  if (dot != std::string::npos && assetPath.find('/', dot) == std::string::npos) assetPath.resize(dot);
  return only;
}

// Both halves of a bundle package; the second to arrive adds it.
struct BundlePair {
  std::string packName;
  FunctionUtilFiles::NameCallback callback;
  // References rather than plain pointers, since a bundle can be released while the other half is
  // still loading.
  engine::Ref<engine::AssetBundle> desc, res;
  // Counts finished loads, failed ones included, so that the second callback is recognised
  // whatever happened to the first.
  int arrived = 0;
  bool failed = false;

  void arrive() {
    // The increment must run even after a failure. The first arrival stops at the count; the
    // second goes on only if neither half failed, and the error was logged already.
    if (++arrived < 2 || failed) return;
    engine::AssetBundle* d = desc.get();
    engine::AssetBundle* r = res.get();
    if (!d || !r) {
      engine::Log::error("LoadUIBundle: the bundles of UI package '" + packName + "' are gone");
      return;
    }
    std::string assetPath;
    engine::TextAsset* text = descriptionOf(*d, assetPath);
    if (!text) {
      engine::Log::error("LoadUIBundle: " + d->path() + " holds no UI package description");
      return;
    }
    // The loader captures its own reference, not the raw pointer, so a call after the bundle's
    // release finds null and returns an empty any.
    engine::Ref<engine::AssetBundle> images(r);
    auto loader = [images](const std::string& name, const std::string& ext) -> std::any {
      engine::AssetBundle* b = images.get();
      if (!b) return {};
      auto* tex = b->LoadAsset<engine::Texture>(name + ext);
      if (!tex) return {};
      // The value is wrapped as Ref<engine::Texture>, the same type LoadLooseFile puts in its any.
      // An any is read back by exact type, so both loaders have to agree.
      return engine::Ref<engine::Texture>(tex);
    };
    try {
      ui::UIPackage::AddPackage(text->view(), assetPath, loader);
    } catch (const ui::PackageError& e) {
      engine::Log::error(std::string("LoadUIBundle: ") + e.what());
      return;
    }
    if (callback) callback(packName);
  }
};

// Keyed by the path as the script wrote it. An entry's reference can be empty once its texture is
// destroyed, so GetTexture checks it before use.
std::map<std::string, engine::Ref<engine::Texture2D>>& keptTextures() {
  static std::map<std::string, engine::Ref<engine::Texture2D>> kept;
  return kept;
}

// An exception from decoding passes through to the caller: LoadLooseFile catches and logs it,
// while GetTexture lets it out.
engine::Texture2D* decodeKept(const std::string& name, const engine::Bytes& bytes, const std::string& file) {
  return engine::keepUntilDestroyed(std::make_unique<engine::Texture2D>(engine::Texture2D::decode(name, bytes, file)));
}

}  // namespace

void FunctionUtilFiles::AddPackage(const std::string& packName, const std::string& packPath, NameCallback callback) {
  if (FunctionUtil::IsUseAB)
    LoadUIBundle(packName, std::move(callback));
  else
    LoadUIFile(packName, packPath, std::move(callback));
}

void FunctionUtilFiles::SetPsPackage(const std::string& packName, const std::string& packPath) {
  // On the bundle route this can run after SetPsPackage has returned. If loading fails it isn't
  // run, and the shared slot keeps its former package. The lookup may ignore case because the name
  // passed on is the script's spelling.
  AddPackage(packName, packPath, [](const std::string& name) { ui::UIPackage::sharedPackage = packageNamed(name); });
}

void FunctionUtilFiles::LoadUIBundle(const std::string& packName, NameCallback callback) {
  // Only the file names are lowered. "Bag" loads ui/bag_desc.ab and ui/bag.ab, and the callback
  // still receives "Bag".
  const std::string n = lower(packName);
  // Both load callbacks share ownership of the pair, so it lives on after this function returns,
  // until they are done with it.
  auto pair = std::make_shared<BundlePair>();
  pair->packName = packName;
  pair->callback = std::move(callback);
  // The member pointer says which reference a callback fills, so one lambda serves both halves.
  auto half = [pair, packName](engine::Ref<engine::AssetBundle> BundlePair::*slot, std::string bundle) {
    return [pair, slot, bundle](engine::AssetBundle* ab) {
      // The flag also limits the log to one message when both bundles fail.
      if (!ab && !pair->failed) {
        pair->failed = true;
        engine::Log::error("LoadUIBundle: " + bundle + " could not be loaded for UI package '" + pair->packName + "'");
      }
      (*pair).*slot = ab;
      // Must follow the assignment to the slot, since the second arrival reads both references at
      // once.
      pair->arrive();
    };
  };
  auto& ab = ABManager::Instance();
  std::string descName = "ui/" + n + "_desc.ab", resName = "ui/" + n + ".ab";
  ab.LoadBundle(descName, half(&BundlePair::desc, descName));
  ab.LoadBundle(resName, half(&BundlePair::res, resName));
}

// Serves the editor and the Windows player, which look in different folders; on other platforms
// the result is an empty any. A missing file is also an empty any without a log entry, whereas a
// file that exists but can't be read or decoded is logged.
std::any FunctionUtilFiles::LoadLooseFile(const std::string& name, const std::string& extension) {
  auto& app = engine::Application::instance();
  std::filesystem::path file;
  if (app.platform() == engine::RuntimePlatform::WindowsEditor)
    file = app.dataPath().string() + "/" + name + extension;
  else if (app.platform() == engine::RuntimePlatform::WindowsPlayer)
    file = std::filesystem::current_path().string() + "/Assets/" + name + extension;
  else
    return {};
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  auto bytes = engine::readFileBytes(file, ec);
  if (!bytes) {
    engine::Log::error("url error in CustomLoad:" + file.string());
    return {};
  }
  // The description leaves as raw bytes, the type LoadUIFile casts to. Files with another
  // extension are decoded as images.
  if (extension == "_fui.bytes") return std::move(*bytes);
  try {
    return engine::Ref<engine::Texture>(decodeKept(name, *bytes, file.string()));
  } catch (const std::exception&) {
    engine::Log::error("url error in CustomLoad:" + file.string());
    return {};
  }
}

void FunctionUtilFiles::LoadUIFile(const std::string& packName, const std::string& packPath, NameCallback callback) {
  const std::string p = packPath + packName;
  std::any desc = LoadLooseFile(p, "_fui.bytes");
  // The pointer form of any_cast gives null for an empty any instead of throwing, so a missing
  // file ends in the log message below.
  auto* bytes = std::any_cast<engine::Bytes>(&desc);
  if (!bytes) {
    engine::Log::error("LoadUIFile: no UI package description " + p + "_fui.bytes");
    return;
  }
  // The view points into desc, which therefore has to stay alive and unchanged until AddPackage
  // returns.
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  try {
    ui::UIPackage::AddPackage(text, p, &FunctionUtilFiles::LoadLooseFile);
  } catch (const ui::PackageError& e) {
    engine::Log::error(std::string("LoadUIFile: ") + e.what());
    return;
  }
  if (callback) callback(packName);
}

engine::Material* FunctionUtilFiles::GetNewMatWithShader(const std::string& shaderPath) {
  // Checked up front so that a misspelt name raises an error with the shader's name before a
  // material is made.
  if (!engine::Shader::Exists(shaderPath))
    throw std::invalid_argument("FunctionUtil.GetNewMatWithShader: no shader '" + shaderPath + "'");
  return engine::keepUntilDestroyed(std::make_unique<engine::Material>(engine::Shader::Find(shaderPath)));
}

engine::Texture* FunctionUtilFiles::GetTexture(const std::string& texturePath) {
  auto& kept = keptTextures();
  if (auto it = kept.find(texturePath); it != kept.end()) {
    if (auto* t = it->second.get()) return t;
    // The texture was destroyed since it was kept, so the stale entry goes and the file is read
    // again.
    kept.erase(it);
  }
  const std::string base = engine::Application::instance().streamingAssetsPath().string() + "/" + texturePath;
  // The path is tried as given first, so "icons/a.png" hits at once, while "icons/a" goes on to
  // "icons/a.png", then .jpg and .jpeg.
  for (const char* ext : {"", ".png", ".jpg", ".jpeg"}) {
    std::error_code ec;
    auto bytes = engine::readFileBytes(base + ext, ec);
    if (!bytes) continue;
    auto* tex = decodeKept(texturePath, *bytes, base + ext);
    // Kept under the path asked for, not the file found: "icons/a" and "icons/a.png" become two
    // entries with a texture each. A miss isn't remembered, so the next call searches the disk
    // again.
    kept[texturePath] = tex;
    return tex;
  }
  return nullptr;
}

engine::Texture2D* FunctionUtilFiles::GetUploadPicTexture(std::span<const std::uint8_t> bytes, int w, int h) {
  // The lambda runs at once, which lets decoded be initialised inside a try. A decoding failure
  // becomes an invalid_argument that names the script function.
  engine::Texture2D decoded = [&] {
    try {
      return engine::Texture2D::decode("upload", engine::Bytes(bytes.begin(), bytes.end()), "the uploaded picture");
    } catch (const std::exception& e) {
      throw std::invalid_argument(std::string("FunctionUtil.GetUploadPicTexture: ") + e.what());
    }
  }();
  (void)w, (void)h;  // the picture's own size replaces the one asked for
  // The pixels are copied into a second texture so that the result is RGBA8 with mipmaps whatever
  // format the picture decoded to. Apply comes after the last SetPixel.
  auto tex = std::make_unique<engine::Texture2D>(decoded.width(), decoded.height(),
                                                 engine::render::TextureFormat::RGBA8, true);
  for (int y = 0; y < decoded.height(); ++y)
    for (int x = 0; x < decoded.width(); ++x) tex->SetPixel(x, y, decoded.GetPixel(x, y));
  tex->Apply();
  return engine::keepUntilDestroyed(std::move(tex));
}

void FunctionUtilFiles::ResetForTests() {
  keptTextures().clear();
  // 1ull << 30 is 1073741824 bytes, the 1 GiB default, so a limit changed by one test doesn't
  // carry over to the next.
  DecompressLimit = 1ull << 30;
}

}  // namespace vastmoor
