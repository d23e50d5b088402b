#pragma once
// A package image shown at the object's size.
#include <memory>
#include <string>

#include "ui/GObject.h"
#include "ui/NTexture.h"

namespace ui {

class GImage : public GObject {
 public:
  GImage();
  ~GImage() override;

  Color color;
  const std::shared_ptr<NTexture>& texture() const { return texture_; }
  void setTexture(std::shared_ptr<NTexture> texture) { texture_ = std::move(texture); }

  void SetupFromDescription(const nlohmann::json& node) override;

 private:
  std::shared_ptr<NTexture> texture_;
};

}  // namespace ui
