#pragma once
// One frame of the engine's input handed to the two UI layers: the UI toolkit's stage (in its
// own points, origin top left) and the engine UI event system (in screen pixels). Touches go
// to the stage as they are; while no finger is down the mouse's moves and left button act as
// one more finger; the wheel turns the stage's wheel. Then the stage's timers step.
namespace engine {
class Input;
}

namespace vastmoor {

class UIInputFeed {
public:
  // Call once per frame after the frame's input is fed; dt is the unscaled frame time.
  void Deliver(const engine::Input& input, float screenHeight, float dt);

private:
  float _mouseX = 0, _mouseY = 0;
  bool _mouseKnown = false;
};

}  // namespace vastmoor
