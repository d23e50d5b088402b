/*
 * Draws two camera effects, each of which writes the destination on every path, even with nothing
 * to apply. The blur shrinks the image into a temporary target and passes it back and forth
 * through a two-pass material, then shows the result or hands a copy to a callback and switches
 * itself off. The chain sends the image through its materials in turn, using at most two
 * temporaries. Temporaries are given back within the same call, except the snapshot copy, which
 * the callback's receiver must release.
 */
#include "framework/fx/ScreenBlurEffect.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/render/RenderSystem.h"

namespace vastmoor {

using engine::RenderTexture;

namespace {
engine::render::RenderSystem& rs() { return engine::render::RenderSystem::instance(); }
int widthOf(RenderTexture* rt) { return rt ? rt->width() : 0; }
int heightOf(RenderTexture* rt) { return rt ? rt->height() : 0; }
}  // namespace

ScreenBlurEffect::ScreenBlurEffect() { is_support = rs().drawing(); }

void ScreenBlurEffect::EnableBlurRender(BlurType blur_type, const BlurData* data, Callback callback) {
  // Works on a copy, so a null data falls back to BlurData's defaults.
  BlurData d = data ? *data : BlurData{};
  blur_size = d.blur_size;
  blur_iteration = d.blur_iteration;
  blur_down_sample = d.blur_down_sample;
  blur_spread = d.blur_spread;
  if (blur_type == BlurType::ScreenShot)
    render_blur_screenShot = true;
  else
    render_blur_effect = true;
  blur_callback = std::move(callback);
  setEnabled(true);
}

void ScreenBlurEffect::DisabledBlurRender() {
  render_blur_effect = false;
  render_blur_screenShot = false;
  setEnabled(false);
}

void ScreenBlurEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
  // The device may come (or go) after this component was made.
  is_support = rs().drawing();
  if (!is_support || !blur_mat || !source || (!render_blur_effect && !render_blur_screenShot)) {
    rs().blit(source, destination);
    return;
  }
  int down = blur_down_sample;
  if (down < 1) {
    // Warns once per run of the same bad value: the member starts at 1, so a first 0 is logged and
    // the next 0 is not.
    if (warnedDownSample_ != down)
      engine::Log::warning("ScreenBlurEffect: blur_down_sample " + std::to_string(down) + " is below 1; using 1");
    warnedDownSample_ = down;
    down = 1;
  }
  // A 1920 x 1080 source with down 4 gives 480 x 270. The floor of 1 covers sources smaller than
  // the divisor, where the division gives 0.
  const int w = std::max(1, source->width() / down), h = std::max(1, source->height() / down);
  final_blur_rt = RenderTexture::GetTemporary(w, h, 0);
  if (!final_blur_rt) {
    rs().blit(source, destination);
    return;
  }
  rs().blit(source, final_blur_rt);
  for (cur_iterate_num = 1; cur_iterate_num <= blur_iteration; ++cur_iterate_num) {
    // The radius grows with each round: size 1 and spread 1 give 2, 3, 4 and 5.
    blur_mat->SetFloat("_BlurSize", blur_size * (blur_spread * static_cast<float>(cur_iterate_num) + 1.0f));
    temp_rt = RenderTexture::GetTemporary(w, h, 0);
    // The rounds finished so far are still in final_blur_rt and get used.
    if (!temp_rt) break;
    // Two targets are needed because a pass must not sample the one it draws to. The second pass
    // always ends in final_blur_rt.
    rs().blit(final_blur_rt, temp_rt, blur_mat.get(), 0);
    rs().blit(temp_rt, final_blur_rt, blur_mat.get(), 1);
    RenderTexture::ReleaseTemporary(temp_rt);
    temp_rt = nullptr;
  }
  // Continuous blur takes precedence over a snapshot request.
  if (render_blur_effect || !render_blur_screenShot) {
    rs().blit(final_blur_rt, destination);
    RenderTexture::ReleaseTemporary(final_blur_rt);
    final_blur_rt = nullptr;
    return;
  }
  // Snapshot only: hand out a copy, show the plain frame, then stop.
  Callback cb = std::move(blur_callback);
  // Cleared before the call, so one request runs its callback once.
  blur_callback = nullptr;
  if (cb) {
    RenderTexture* shot = RenderTexture::GetTemporary(widthOf(final_blur_rt), heightOf(final_blur_rt), 0);
    if (shot) rs().blit(final_blur_rt, shot);
    // The callback runs even when no temporary was available, and then receives null.
    cb(shot);
  }
  rs().blit(source, destination);
  RenderTexture::ReleaseTemporary(final_blur_rt);
  final_blur_rt = nullptr;
  render_blur_effect = false;
  render_blur_screenShot = false;
  setEnabled(false);
}

// An existing name keeps its old material.
void GamePostEffect::AddMat(const std::string& name, engine::Material* mat) {
  for (const auto& e : postEffDatas)
    if (e.name == name) return;
  postEffDatas.push_back({mat, name});
}

void GamePostEffect::RemoveMat(const std::string& name) {
  auto it =
      std::find_if(postEffDatas.begin(), postEffDatas.end(), [&](const PostEffData& e) { return e.name == name; });
  if (it != postEffDatas.end()) postEffDatas.erase(it);
}

void GamePostEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
  std::vector<engine::Material*> mats;
  // Empty materials are dropped first, so the last one left is sure to be the pass that writes the
  // destination.
  for (const auto& e : postEffDatas)
    if (e.mat) mats.push_back(e.mat.get());
  if (mats.empty() || !source) {
    rs().blit(source, destination);
    return;
  }
  // Each pass reads the previous pass's output from another target than it writes: a draw that
  // samples its own target is undefined on GPUs.
  RenderTexture* from = source;
  RenderTexture* spare[2] = {nullptr, nullptr};
  for (std::size_t i = 0; i < mats.size(); ++i) {
    RenderTexture* to = destination;
    if (i + 1 < mats.size()) {
      // Three materials go source, spare 0, spare 1, destination. Alternating by i keeps a pass
      // from writing the target it reads.
      RenderTexture*& t = spare[i % 2];
      if (!t) t = RenderTexture::GetTemporary(source->width(), source->height(), 0);
      if (!t) break;
      to = t;
    }
    rs().blit(from, to, mats[i], -1);
    from = to;
    // A null from means the destination is done; it stays set only if the loop broke off early.
    if (to == destination) from = nullptr;
  }
  // Out of temporaries: what was drawn so far still reaches the destination.
  if (from) rs().blit(from, destination);
  // Released last, since the blit above may still read one of them.
  for (RenderTexture* t : spare)
    if (t) RenderTexture::ReleaseTemporary(t);
}

}  // namespace vastmoor
