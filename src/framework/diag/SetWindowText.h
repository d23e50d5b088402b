#pragma once
// Keeps the desktop window's title showing the game, the resolution and the working folder:
// "Vastmoor - 1920x1080 - /path". The title is rewritten only when the resolution changes.
#include <functional>
#include <string>

#include "engine/Component.h"

namespace vastmoor {

class SetWindowText : public engine::Cloneable<SetWindowText, engine::Behaviour> {
 public:
  void Start() override;
  void Update() override;

  // The title for a resolution and a folder.
  static std::string Title(int width, int height, const std::string& folder);

  unsigned long myWindowHandle = 0;  // the process's top-level window (0: none)
  unsigned long hWnd1 = 0;           // the window whose title is written
  int _w = 0, _h = 0;                // the resolution last written

  // Where titles go: the open window by default (without one they go nowhere).
  static inline std::function<void(const std::string&)> TitleWriter;
};

}  // namespace vastmoor
