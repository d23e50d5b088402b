#pragma once
// Toolkit-wide settings.
#include <any>
#include <functional>

namespace ui {

struct UIConfig {
  // Movement, in UI points, before a touch counts as a drag (swipes, pinches).
  static inline float touchDragSensitivity = 10;
  // The swipe threshold when the stage is not in touch-screen mode.
  static inline float mouseDragSensitivity = 5;
  // A long press stops when the finger wanders farther than this from where it went down.
  static inline float longPressHoldRange = 50;
  // The default click sound of buttons (an engine audio clip), and how the host plays a sound.
  static inline std::any buttonSound;
  static inline float buttonSoundVolumeScale = 1;
  static inline std::function<void(const std::any& clip, float volume)> soundPlayer;

  static void reset() {
    touchDragSensitivity = 10;
    mouseDragSensitivity = 5;
    longPressHoldRange = 50;
    buttonSound.reset();
    buttonSoundVolumeScale = 1;
    soundPlayer = nullptr;
  }
};

}  // namespace ui
