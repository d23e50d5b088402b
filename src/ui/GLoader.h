#pragma once
// Shows an image by address: a package item ("ui://package/item") comes from its package;
// any other address is an external image that LoadExternal fetches. The client replaces this
// class through UIObjectFactory::SetLoaderExtension; the extension overrides the two
// external operations and reports back with OnExternalLoadSuccess / OnExternalLoadFailed.
#include <memory>
#include <string>

#include "ui/GObject.h"
#include "ui/NTexture.h"

namespace ui {

class GLoader : public GObject {
 public:
  GLoader();
  ~GLoader() override;

  const std::string& url() const { return url_; }
  // Setting a different address frees the current texture and loads the new one.
  void setUrl(const std::string& url);
  const std::shared_ptr<NTexture>& texture() const { return texture_; }
  // Shows a texture directly (no address); the loader does not free it.
  void setTexture(std::shared_ptr<NTexture> texture);
  // Size the loader to the content when it arrives.
  bool autoSize = false;
  bool loadFailed() const { return failed_; }

  void Dispose() override;
  void SetupFromDescription(const nlohmann::json& node) override;

 protected:
  // Fetch the external image at url(); the default has no way to and reports a failure.
  virtual void LoadExternal();
  // Release a texture that LoadExternal delivered; the default does nothing.
  virtual void FreeExternal(std::shared_ptr<NTexture> texture);
  void OnExternalLoadSuccess(std::shared_ptr<NTexture> texture);
  void OnExternalLoadFailed();

 private:
  void LoadContent();
  void ClearContent();
  std::string url_;
  std::shared_ptr<NTexture> texture_;
  bool external_ = false;
  bool failed_ = false;
};

}  // namespace ui
