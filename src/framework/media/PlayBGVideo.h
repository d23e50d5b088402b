#pragma once
// A looping film on a backdrop: plays "video/" + videoName into a render texture and, once the
// film has run for waitTime, shows it in place of the mesh's own picture (which comes back when
// the component is disabled). A film that cannot be decoded logs the player's message and the
// picture stays. Main thread only.
//
// Description type "PlayBGVideo": "videoName", "waitTime", "rtWidth", "rtHeight", each optional.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Task.h"

namespace engine {
class RenderTexture;
class Texture;
namespace video {
class VideoPlayer;
}
}  // namespace engine

namespace vastmoor {

class PlayBGVideo : public engine::Behaviour {
 public:
  std::string videoName;
  float waitTime = 0.2f;
  std::int32_t rtWidth = 1280;
  std::int32_t rtHeight = 720;
  // Called with the player at every loop of the film.
  std::function<void(engine::video::VideoPlayer*)> callBack;

  engine::Ref<engine::video::VideoPlayer> mVideoPlayer;
  std::string path;
  engine::TaskHandle dalaySet;
  engine::Ref<engine::RenderTexture> rt;
  engine::Ref<engine::Texture> tex;

  // Waits `time` seconds of game time, then shows the film from its first picture.
  engine::Task DelaySetBg(float time);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  ~PlayBGVideo() override;

 private:
  void OnPrepared();
  void StopDelay();
  void SetMainTexture(engine::Texture* t);
  void ReleaseRt();
};

}  // namespace vastmoor
