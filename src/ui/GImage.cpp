#include "ui/GImage.h"

#include "ui/Description.h"
#include "ui/Stats.h"
#include "ui/UIPackage.h"

namespace ui {

GImage::GImage() {
  ++Stats::GraphicsCount;
  ++Stats::LatestGraphicsCreation;
}

GImage::~GImage() { --Stats::GraphicsCount; }

void GImage::SetupFromDescription(const nlohmann::json& n) {
  // An image node names its item by "src"; its size defaults to the item's.
  std::string src = desc::Str(n, "src");
  if (!src.empty()) {
    texture_ = UIPackage::GetItemTexture(src);
    if (texture_) SetSize(texture_->width, texture_->height);
  }
  GObject::SetupFromDescription(n);
  color = desc::ColorOf(n, "color", color);
}

}  // namespace ui
