#pragma once
// A marker on model templates naming an attachment point for the scripts; nothing in the
// client reads it. Descriptions name it "HolderPoint" with "holderName" and "index".
#include <cstdint>
#include <string>

#include "engine/Component.h"

namespace vastmoor {

class HolderPoint : public engine::Cloneable<HolderPoint> {
 public:
  std::string holderName;
  int32_t index = 0;

  static void Register();
};

}  // namespace vastmoor
