#pragma once
// The ease table, numbered as the scripts pass it: 0 unset (the default, OutQuad), 1 linear,
// then the in, out and in-out forms of sine, quad, cubic, quart, quint, expo, circ, elastic,
// back and bounce (2-31), then flash, in-flash, out-flash and in-out-flash (32-35).
#include <optional>

namespace engine::tween {

enum class Ease : int {
  Unset = 0,
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};

constexpr int kEaseCount = 36;
constexpr Ease kDefaultEase = Ease::OutQuad;

// nullopt for a number outside 0-35.
std::optional<Ease> easeFromInt(int number);
const char* easeName(Ease ease);

// The eased fraction of t (0..1). Elastic and back overshoot 0..1 on the way; every ease
// gives 0 at 0 and 1 at 1. Elastic has amplitude 1 and period 0.3 (0.45 for in-out), back
// overshoots by 1.70158, bounce is the four-arc curve, and the flash eases run 0-1-0-1 in
// three equal strokes (plain, in-quad, out-quad or in-out-quad strokes).
float Evaluate(Ease ease, float t);

}  // namespace engine::tween
