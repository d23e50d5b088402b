#pragma once
// The UI toolkit's image loader for the whole client: an address that is not a package item is
// a texture file found through the resource search paths (prePath + address) and fetched with
// C_WebRequest. A fetch that fails is only logged by the request; the loader then shows nothing.
#include <memory>
#include <string>

#include "ui/GLoader.h"

namespace vastmoor {

class GameLoader : public ui::GLoader {
 public:
  std::string prePath = "texture/";
  // Disposes a texture the loader lets go of.
  bool autoFree = false;

  // The address to request for `address` (search paths, then "file://" unless it is a "jar" path).
  std::string ExternalPath(const std::string& address) const;

 protected:
  void LoadExternal() override;
  void FreeExternal(std::shared_ptr<ui::NTexture> texture) override;
};

// Every loader the toolkit makes from now on is a GameLoader.
void InstallGameLoader();

}  // namespace vastmoor
