#pragma once
// Mount points that follow a model's animation: one child per mount table, placed each frame
// from the table's samples of the animation now playing. A table is text, one sample a line
// (LF only): name:time:(x,y,z):(x,y,z,w):(x,y,z) for animation name, time in seconds, local
// position, local rotation and local scale. Descriptions name it "MountData" with
// "mountTexts" (text asset references). Main thread only.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/assets/TextAsset.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace vastmoor {

struct mData {
  std::string animationName;
  float time = 0.0f;
  engine::Vector3 pos;
  engine::Quaternion r;
  engine::Vector3 scale = engine::Vector3::one();
};

class MountData : public engine::Cloneable<MountData> {
 public:
  MountData() = default;
  // A copy keeps the tables and the animation, not the mount points of the original.
  MountData(const MountData& other);

  std::vector<engine::Ref<engine::TextAsset>> mountTexts;
  // decimal(index) + animation name -> that point's samples, in text order.
  std::map<std::string, std::vector<mData>> dic;
  std::vector<engine::Ref<engine::Transform>> mountPoints;
  // Null until first set.
  std::optional<std::string> nowAnimation;
  float time = 0.0f;
  float maxTime = 0.0f;

  // Starts an animation; the time starts at -7/120 s, so the first sample holds that long.
  void setNowAnimation(const std::string& n, float max);
  // One frame: time += dt and the mount points take the sample of the phase.
  void Advance(float dt);

  // Every line of one table; throws std::invalid_argument naming `where` and the line.
  static std::vector<mData> Parse(std::string_view text, const std::string& where);

  // Creates the mount points and reads the tables; a malformed table is reported and skipped.
  void Start() override;
  void Update() override;
  static void Register();
};

}  // namespace vastmoor
