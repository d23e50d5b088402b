/*
 * Swaps a mesh's picture for a looping film and back. Awake sets up the player and remembers the
 * picture; each OnEnable prepares the film, and when that completes OnPrepared starts it into a
 * render texture and schedules DelaySetBg to show it. OnDisable undoes all this, so every enabling
 * starts with a new texture.
 */
#include "framework/media/PlayBGVideo.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/Material.h"
#include "engine/render/Components.h"
#include "engine/render/RenderTexture.h"
#include "engine/video/VideoPlayer.h"
#include "framework/files/FileUtil.h"

namespace vastmoor {

using engine::video::VideoPlayer;

PlayBGVideo::~PlayBGVideo() = default;

void PlayBGVideo::Awake() {
  auto* player = gameObject()->GetComponent<VideoPlayer>();
  if (!player) player = gameObject()->AddComponent<VideoPlayer>();
  mVideoPlayer = player;
  player->playOnAwake = false;
  player->isLooping = true;
  player->source = engine::video::VideoSource::Url;
  player->renderMode = engine::video::VideoRenderMode::RenderTexture;
  path = FileUtil::Instance().GetVideoPath(videoName, "video/");
  player->url = path;
  // The player's callbacks may run after this component is gone, so they hold a Ref and test it
  // before use.
  engine::Ref<PlayBGVideo> self(this);
  player->loopPointReached.add([self](VideoPlayer* p) {
    if (self && self->callBack) self->callBack(p);
  });
  player->errorReceived.add([](VideoPlayer*, const std::string& message) {
    engine::Log::error("[VideoPlayer] Play Movie Error: " + message);
  });
  player->prepareCompleted.add([self](VideoPlayer*) {
    // Preparation may finish after the component was disabled; starting then would play a film
    // nobody sees and make a texture after OnDisable had cleaned up.
    if (self && self->isActiveAndEnabled()) self->OnPrepared();
  });
  if (auto* r = gameObject()->GetComponent<engine::MeshRenderer>())
    if (auto* m = r->sharedMaterial()) tex = m->GetTexture("_MainTex");
}

void PlayBGVideo::OnEnable() {
  StopDelay();
  if (!mVideoPlayer) return;
  mVideoPlayer->url = path;
  mVideoPlayer->Prepare();
}

void PlayBGVideo::OnPrepared() {
  if (!rt) rt = engine::keepUntilDestroyed(std::make_unique<engine::RenderTexture>(rtWidth, rtHeight, 0));
  mVideoPlayer->setTargetTexture(rt.get());
  mVideoPlayer->Play();
  // The handle is kept so that StopDelay can cancel the swap before waitTime has passed.
  dalaySet = StartTask(DelaySetBg(waitTime));
}

engine::Task PlayBGVideo::DelaySetBg(float time) {
  co_await engine::WaitForSeconds{time};
  // The texture may have been released during the wait.
  if (!rt) co_return;
  SetMainTexture(rt.get());
  if (mVideoPlayer) mVideoPlayer->setFrame(1);
}

void PlayBGVideo::OnDisable() {
  if (mVideoPlayer) mVideoPlayer->Stop();
  StopDelay();
  // The player and the material must both let go of the render texture before ReleaseRt destroys
  // it.
  if (mVideoPlayer) mVideoPlayer->setTargetTexture(nullptr);
  SetMainTexture(tex.get());
  ReleaseRt();
}

void PlayBGVideo::OnDestroy() {
  StopDelay();
  if (mVideoPlayer) mVideoPlayer->setTargetTexture(nullptr);
  ReleaseRt();
}

void PlayBGVideo::StopDelay() {
  if (dalaySet) StopTask(dalaySet);
  dalaySet = {};
}

void PlayBGVideo::SetMainTexture(engine::Texture* t) {
  if (auto* r = gameObject()->GetComponent<engine::MeshRenderer>())
    if (auto* m = r->sharedMaterial()) m->SetTexture("_MainTex", t);
}

void PlayBGVideo::ReleaseRt() {
  // OnDisable and OnDestroy both come here; clearing rt below makes a second call do nothing.
  if (!rt) return;
  rt->Release();
  engine::Object::Destroy(rt.get());
  rt = nullptr;
}

}  // namespace vastmoor
