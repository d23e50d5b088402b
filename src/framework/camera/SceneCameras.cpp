/*
 * Stores six touch relays by moving each into its own member, so a new call replaces the earlier
 * set as a whole; nothing is called here.
 */
#include "framework/camera/SceneCameras.h"

#include <utility>

namespace vastmoor {

void WorldCamera::SetTouchCallback(Callback begin, Callback down, Callback move, Callback moveBegin,
                                   std::function<void(float, float)> moveEnd, std::function<void(float)> scale) {
  _beginCallback = std::move(begin);
  _downCallback = std::move(down);
  _moveCallback = std::move(move);
  _moveBeginCallback = std::move(moveBegin);
  _moveEndCallback = std::move(moveEnd);
  _scaleCallback = std::move(scale);
}

}  // namespace vastmoor
