#pragma once
// Measures how fast the device draws the soldier model: each measured frame draws it in
// batches of 100 until 16 ms of drawing or 1,000 batches; after frameCount + 1 frames the
// score (draws per millisecond of drawing) goes to the callback and the component goes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/assets/Material.h"
#include "engine/render/Mesh.h"

namespace vastmoor {

class PerformanceTest : public engine::Cloneable<PerformanceTest, engine::Behaviour> {
 public:
  using ScoreCallback = std::function<void(float)>;
  using Clock = std::chrono::steady_clock;

  static constexpr const char* kBundle = "model/m_11010002.ab";
  static constexpr const char* kAsset = "M_11010002";
  static constexpr int kBatch = 100;
  static constexpr int kMaxBatches = 1000;
  static constexpr double kFrameBudgetMs = 16.0;

  // What FunctionUtil.PerformanceTest does: adds a PerformanceTest to the boot object
  // ("GameStart") and starts TestScore on it; null (and a warning) without that object.
  static PerformanceTest* Start(const std::string& ab, const std::string& res, int frameCount, ScoreCallback callback);

  // Keeps the callback and loads the fixed soldier model (the names given are not used).
  void TestScore(const std::string& ab, const std::string& res, int frameCount, ScoreCallback callback);
  // Takes the mesh and material of the model's first mesh renderer and starts measuring.
  void SetModel(engine::Object* model, int frameCount);

  void Update() override;

  engine::Ref<engine::Mesh> _mesh;
  engine::Ref<engine::Material> _material;
  float _score = 0;
  std::int32_t _totalDrawTimes = 0;
  std::int64_t _totalDrawMilliseconds = 0;
  std::int32_t _frameCount = 0;
  std::int32_t _maxCount = 0;
  ScoreCallback _callback;

  // Draws one batch and returns after it; tests replace it to time batches of their own.
  std::function<void()> drawBatch;
  // The clock batches are timed with.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };

  // Total drawing time in microseconds (the milliseconds field rounds down).
  std::int64_t totalDrawMicroseconds() const { return totalMicros_; }

 private:
  void DrawBatch();
  std::int64_t totalMicros_ = 0;
};

}  // namespace vastmoor
