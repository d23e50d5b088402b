// The camera blur's cost: frames of a 1920 x 1080 camera with the continuous blur at its defaults
// (a quarter of the size, 4 iterations) against the same frames without it, interleaved runs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/Material.h"
#include "engine/render/Components.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "framework/fx/ScreenBlurEffect.h"

int main() {
  engine::Log::setSink([](engine::LogType, std::string_view) {});
  const int frames = static_cast<int>(benchutil::envLong("VM_BLUR_FRAMES", 20));
  const int runs = static_cast<int>(benchutil::envLong("VM_BLUR_RUNS", 7));
  auto& rs = engine::render::RenderSystem::instance();
  // Has to come before the shaders, materials and render texture below. A machine without a device
  // ends with 0 and no ratio line, so it does not count as a failure.
  if (!rs.startOffscreen()) {
    std::printf("fx_blur_bench: no OpenGL device, nothing to measure\n");
    return 0;
  }
  engine::Application::instance().setScreenSize(1920, 1080);
  engine::Engine eng;
  engine::Material red(engine::Shader::Find("Unlit/Color"));
  red.SetColor("_Color", engine::Color::red());
  for (int i = 0; i < 50; ++i) {
    auto* go = engine::GameObject::Create("m" + std::to_string(i));
    // Lays the cubes out in 10 columns and 5 rows, centred on the axis: cube 37 is in column 7,
    // row 3, and lands at x = 5, y = 2. The integer division gives the row.
    go->transform()->setPosition({(i % 10 - 4.5f) * 2.0f, (i / 10 - 2.0f) * 2.0f, 20});
    go->AddComponent<engine::MeshFilter>()->setSharedMesh(engine::Mesh::builtin("Cube"));
    go->AddComponent<engine::MeshRenderer>()->setSharedMaterial(&red);
  }
  engine::RenderTexture screen(1920, 1080, 24);
  auto* camObj = engine::GameObject::Create("cam");
  auto* cam = camObj->AddComponent<engine::Camera>();
  cam->clearFlags = engine::CameraClearFlags::SolidColor;
  cam->setTargetTexture(&screen);
  engine::Material blurMat(engine::Shader::Find("Hidden/Blur"));
  auto* blur = camObj->AddComponent<vastmoor::ScreenBlurEffect>();
  blur->blur_mat = &blurMat;

  // Returns milliseconds per frame: 20 frames in 0.1 s give 5 ms. It sets the blur state on each
  // call, so the order of calls does not matter.
  auto timeFrames = [&](bool blurred) {
    if (blurred)
      blur->EnableBlurRender(vastmoor::BlurType::Normal, nullptr, nullptr);
    else
      blur->DisabledBlurRender();
    eng.step();  // warm: pooled targets, programs
    // Makes the GPU finish the warm-up frame before the clock starts; its leftover work would
    // otherwise be counted in the timed frames.
    rs.readActive({0, 0, 1, 1});
    auto t0 = benchutil::Clock::now();
    for (int i = 0; i < frames; ++i) eng.step();
    rs.readActive({0, 0, 1, 1});  // waits for the GPU to finish
    return benchutil::seconds(benchutil::Clock::now() - t0) * 1000.0 / frames;
  };
  std::vector<double> ratios, blurMs, plainMs;
  for (int r = 0; r < runs; ++r) {
    // Plain and blurred frames are timed back to back, so slow drift of the machine affects both
    // parts of a ratio. 2 ms plain and 3 ms blurred give 1.5.
    double p = timeFrames(false);
    double b = timeFrames(true);
    plainMs.push_back(p);
    blurMs.push_back(b);
    ratios.push_back(b / p);
  }
  std::printf("frame without blur: %.2f ms (median of %d runs of %d frames)\n", benchutil::median(plainMs), runs, frames);
  // The settings in this text are fixed words, not read from the component, so they need changing
  // along with its defaults.
  std::printf("frame with blur (down-sample 4, 4 iterations): %.2f ms\n", benchutil::median(blurMs));
  benchutil::printRatio("blur_vs_plain_frame", ratios);
  return 0;
}
