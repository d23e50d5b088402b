/*
 * Resolves a loader's address to a texture file, requests it and reports the outcome to the
 * toolkit's loader base class. The request may finish after the loader is gone, so its callback
 * works from a weak pointer and a copied address. Textures that are let go later come back through
 * FreeExternal.
 */
#include "framework/assets/GameLoader.h"

#include "engine/Ref.h"
#include "engine/assets/Texture2D.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/net/C_WebRequest.h"
#include "ui/UIObjectFactory.h"

namespace vastmoor {

std::string GameLoader::ExternalPath(const std::string& address) const {
  std::string path = FileUtil::Instance().GetTexturePath(address, prePath);
  if (path.rfind("jar", 0) != 0) path = "file://" + path;
  return path;
}

void GameLoader::LoadExternal() {
  const std::string path = ExternalPath(url());
  if (GameDebug::DEBUG) GameDebug::Log("loadexternal=" + path);
  auto web = C_WebRequest::Instance();
  if (!web) return;
  // A weak pointer keeps a pending request from prolonging the loader's life.
  std::weak_ptr<ui::GObject> weak = weak_from_this();
  const std::string address = url();
  web->GetTexture(path, [weak, address](engine::Texture2D* texture) {
    auto self = std::static_pointer_cast<GameLoader>(weak.lock());
    if (!self || self->isDisposed()) {
      // With no loader left to take the texture over, the callback has to destroy it or it would
      // stay in memory.
      if (texture) engine::Object::DestroyImmediate(texture);
      return;
    }
    engine::Ref<engine::Texture> ref(texture);
    if (!ref) return self->OnExternalLoadFailed();
    texture->setName(address);
    auto nt = std::make_shared<ui::NTexture>(ref, static_cast<float>(texture->width()),
                                             static_cast<float>(texture->height()), address);
    self->OnExternalLoadSuccess(std::move(nt));
  });
}

void GameLoader::FreeExternal(std::shared_ptr<ui::NTexture> texture) {
  // With autoFree off the texture is left untouched, for example because others may still show it.
  if (!autoFree || !texture) return;
  // The pointer form of any_cast gives null instead of throwing when native holds another type.
  if (auto* ref = std::any_cast<engine::Ref<engine::Texture>>(&texture->native))
    if (auto* t = ref->get()) engine::Object::Destroy(t);
  texture->Dispose();
}

void InstallGameLoader() { ui::UIObjectFactory::SetLoaderExtension<GameLoader>(); }

}  // namespace vastmoor
