/*
 * Swaps the shown texture when the address changes: the old content is released, then a package
 * image is taken at once or LoadExternal is asked for one. An external result comes back through
 * the two OnExternalLoad methods. external_ marks a texture that must be handed to FreeExternal
 * when it is replaced or the loader is disposed.
 */
#include "ui/GLoader.h"

#include "engine/Log.h"
#include "ui/Description.h"
#include "ui/Stats.h"
#include "ui/UIPackage.h"

namespace ui {

GLoader::GLoader() {
  ++Stats::GraphicsCount;
  ++Stats::LatestGraphicsCreation;
}

GLoader::~GLoader() { --Stats::GraphicsCount; }

void GLoader::setUrl(const std::string& url) {
  // The same address is not loaded again, even after a failure.
  if (url == url_) return;
  // Cleared before url_ changes, so FreeExternal still sees the old address in url().
  ClearContent();
  url_ = url;
  LoadContent();
}

void GLoader::setTexture(std::shared_ptr<NTexture> texture) {
  ClearContent();
  url_.clear();
  texture_ = std::move(texture);
}

void GLoader::LoadContent() {
  failed_ = false;
  if (url_.empty() || isDisposed()) return;
  if (url_.starts_with("ui://")) {
    auto tex = UIPackage::GetItemTexture(url_);
    if (!tex) {
      failed_ = true;
      engine::Log::warning("GLoader: no image at " + url_);
      return;
    }
    texture_ = std::move(tex);
    if (autoSize) SetSize(texture_->width, texture_->height);
    return;
  }
  LoadExternal();
}

void GLoader::ClearContent() {
  if (texture_ && external_) FreeExternal(texture_);
  texture_.reset();
  external_ = false;
}

void GLoader::LoadExternal() {
  engine::Log::warning("GLoader: no loader for external image " + url_);
  OnExternalLoadFailed();
}

void GLoader::FreeExternal(std::shared_ptr<NTexture>) {}

void GLoader::OnExternalLoadSuccess(std::shared_ptr<NTexture> texture) {
  if (!texture) return OnExternalLoadFailed();
  // Too late to show, so the texture goes straight back instead of being kept by a disposed
  // loader.
  if (isDisposed()) return FreeExternal(std::move(texture));
  ClearContent();
  texture_ = std::move(texture);
  // Set after ClearContent, which resets the flag.
  external_ = true;
  failed_ = false;
  if (autoSize) SetSize(texture_->width, texture_->height);
}

void GLoader::OnExternalLoadFailed() { failed_ = true; }

void GLoader::Dispose() {
  if (isDisposed()) return;
  ClearContent();
  GObject::Dispose();
}

void GLoader::SetupFromDescription(const nlohmann::json& n) {
  GObject::SetupFromDescription(n);
  // Read before the url, because setUrl may size the loader at once.
  autoSize = desc::Bool(n, "autoSize", autoSize);
  if (auto u = desc::Str(n, "url"); !u.empty()) setUrl(u);
}

}  // namespace ui
