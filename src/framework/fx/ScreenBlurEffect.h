#pragma once
// Camera post effects: a blur of the whole image, continuous or as one blurred snapshot, and a
// chain of full-screen materials.
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/assets/Material.h"
#include "engine/render/Components.h"
#include "engine/render/RenderTexture.h"

namespace vastmoor {

enum class BlurType : int { Normal = 0, ScreenShot = 1 };

struct BlurData {
  float blur_size = 1.0f;
  int blur_iteration = 4;
  int blur_down_sample = 4;
  float blur_spread = 1.0f;
};

class ScreenBlurEffect : public engine::Cloneable<ScreenBlurEffect>, public engine::ImageEffect {
 public:
  // Receives the snapshot, a pooled texture: the receiver hands it back with ReleaseTemporary.
  using Callback = std::function<void(engine::RenderTexture*)>;

  ScreenBlurEffect();

  bool is_support = false;
  engine::RenderTexture* final_blur_rt = nullptr;
  engine::RenderTexture* temp_rt = nullptr;
  engine::Ref<engine::Material> blur_mat;
  float blur_size = 1.0f;
  int blur_iteration = 4;
  float blur_spread = 1.0f;
  int cur_iterate_num = 1;
  int blur_down_sample = 4;  // at least 1
  bool render_blur_effect = false;
  bool render_blur_screenShot = false;
  Callback blur_callback;

  void EnableBlurRender(BlurType blur_type, const BlurData* data, Callback callback);
  void DisabledBlurRender();

  void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;

 private:
  int warnedDownSample_ = 1;
};

struct PostEffData {
  engine::Ref<engine::Material> mat;
  std::string name;
};

class GamePostEffect : public engine::Cloneable<GamePostEffect>, public engine::ImageEffect {
 public:
  std::vector<PostEffData> postEffDatas;

  // Appends unless an entry of that name (exact case) exists.
  void AddMat(const std::string& name, engine::Material* mat);
  // Removes the first entry of that name.
  void RemoveMat(const std::string& name);

  void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;
};

}  // namespace vastmoor
