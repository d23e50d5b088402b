/*
 * Scores drawing speed by timing repeated draws of one mesh. TestScore keeps the callback and
 * requests the model, SetModel takes its mesh and material and sets _maxCount, and each Update
 * after that times batches and adds them to the totals. While _maxCount is zero, Update does
 * nothing. The last frame reports the score, logs it and destroys the component.
 */
#include "framework/diag/PerformanceTest.h"

#include <fmt/format.h>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Components.h"
#include "engine/render/RenderSystem.h"
#include "framework/assets/ABManager.h"

namespace vastmoor {

PerformanceTest* PerformanceTest::Start(const std::string& ab, const std::string& res, int frameCount,
                                        ScoreCallback callback) {
  engine::GameObject* boot = engine::GameObject::Find("GameStart");
  if (!boot) {
    engine::Log::warning("PerformanceTest: no \"GameStart\" object to run on");
    return nullptr;
  }
  auto* test = boot->AddComponent<PerformanceTest>();
  test->TestScore(ab, res, frameCount, std::move(callback));
  return test;
}

void PerformanceTest::TestScore(const std::string&, const std::string&, int frameCount, ScoreCallback callback) {
  _callback = std::move(callback);
  // The component may be destroyed before the model arrives, so the lambda holds a Ref and tests
  // it before use.
  engine::Ref<PerformanceTest> self(this);
  ABManager::Instance().LoadSingleObject(kBundle, kAsset, [self, frameCount](engine::Object* model) {
    if (PerformanceTest* t = self.get()) t->SetModel(model, frameCount);
  });
}

void PerformanceTest::SetModel(engine::Object* model, int frameCount) {
  auto* go = dynamic_cast<engine::GameObject*>(model);
  if (!go) {
    engine::Log::warning(std::string("PerformanceTest: no model ") + kAsset + " in " + kBundle);
    return;
  }
  for (auto* filter : go->GetComponentsInChildren<engine::MeshFilter>(true)) {
    auto* renderer = filter->gameObject()->GetComponent<engine::MeshRenderer>();
    // The first child that has a renderer, a mesh and a material is taken; incomplete ones are
    // passed over.
    if (!renderer || !filter->sharedMesh() || !renderer->sharedMaterial()) continue;
    _mesh = filter->sharedMesh();
    _material = renderer->sharedMaterial();
    _maxCount = frameCount;
    return;
  }
  engine::Log::warning(std::string("PerformanceTest: the model ") + kAsset + " has no mesh renderer");
}

void PerformanceTest::DrawBatch() {
  if (drawBatch) {
    drawBatch();
    return;
  }
  engine::Mesh* mesh = _mesh.get();
  engine::Material* material = _material.get();
  if (!mesh || !material) return;
  auto& rs = engine::render::RenderSystem::instance();
  engine::Matrix4x4 at = engine::Matrix4x4::Translate({0, 0, -10000});
  for (int i = 0; i < kBatch; ++i) rs.drawMeshNow(*mesh, *material, 0, at);
}

void PerformanceTest::Update() {
  if (_maxCount == 0) return;
  // Each batch is timed on its own and counted once, so the score is draws per millisecond of
  // drawing, however many batches a frame holds.
  std::int64_t frameMicros = 0;
  int batches = 0;
  // The budget is tested before a batch, so the one that passes it still counts: at 5 ms each,
  // batches start at 0, 5, 10 and 15 ms, making four. The batch limit ends the loop when the clock
  // hardly moves.
  while (frameMicros <= static_cast<std::int64_t>(kFrameBudgetMs * 1000) && batches < kMaxBatches) {
    auto start = now();
    DrawBatch();
    frameMicros += std::chrono::duration_cast<std::chrono::microseconds>(now() - start).count();
    ++batches;
  }
  _totalDrawTimes += batches * kBatch;
  totalMicros_ += frameMicros;
  _totalDrawMilliseconds = totalMicros_ / 1000;
  // For example, 17 batches of 1 ms are 1700 draws in 17 ms, a score of 100. The test for zero
  // time avoids a division by zero.
  _score = totalMicros_ > 0 ? static_cast<float>(_totalDrawTimes / (static_cast<double>(totalMicros_) / 1000.0)) : 0;
  if (++_frameCount < _maxCount + 1) return;
  // The callback is moved out and _maxCount cleared before the call, so the measurement is already
  // over when the callback runs.
  ScoreCallback done = std::move(_callback);
  _maxCount = 0;
  if (done) done(_score);
  // Every space of this line is a no-break space.
  std::string line = fmt::format(
      "Performance\u00a0test\u00a0draw\u00a0mesh\u00a0time(MS):\u00a0{0},\u00a0draw\u00a0times:\u00a0{1},"
      "\u00a0score:\u00a0{2}",
      _totalDrawMilliseconds / 10, _totalDrawTimes / 10, _score);
  engine::Log::info(line);
  // Keep this last, because no member may be touched once the component is destroyed.
  engine::Object::DestroyImmediate(this);
}

}  // namespace vastmoor
