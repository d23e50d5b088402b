#pragma once
// The controllers of the world, fight and battle cameras as far as the camera manager needs
// them: the camera they drive and the relays it hands them. Their own touch handling is not
// here yet; the city camera has its own file.
#include <functional>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Ref.h"

namespace vastmoor {

class WorldCamera : public engine::Behaviour {
 public:
  using Callback = std::function<void()>;
  void SetCamera(engine::Camera* camera) { _camera = camera; }
  engine::Camera* GetCamera() const { return _camera.get(); }
  // The six relays, in the order begin, down, move, move begin, move end, scale.
  void SetTouchCallback(Callback begin, Callback down, Callback move, Callback moveBegin,
                        std::function<void(float, float)> moveEnd, std::function<void(float)> scale);

  Callback _beginCallback, _downCallback, _moveCallback, _moveBeginCallback;
  std::function<void(float, float)> _moveEndCallback;
  std::function<void(float)> _scaleCallback;

 private:
  engine::Ref<engine::Camera> _camera;
};

class FightCamera : public engine::Behaviour {
 public:
  void SetCamera(engine::Camera* camera) { _camera = camera; }
  engine::Camera* GetCamera() const { return _camera.get(); }
  void SetTouchCallback(std::function<void()> callback) { _touchCallback = std::move(callback); }
  // Stops a running camera move; nothing moves it yet.
  void StopMove() {}

  std::function<void()> _touchCallback;

 private:
  engine::Ref<engine::Camera> _camera;
};

class BattleCamera : public engine::Behaviour {
 public:
  engine::Ref<engine::Camera> _camera;
};

}  // namespace vastmoor
