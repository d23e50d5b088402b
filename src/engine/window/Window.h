#pragma once
// The desktop window of --window: an SDL2 window with an OpenGL 3.3 core context. Its frames
// come from the same renderer as headless runs (the window is the device's surface), and its
// mouse, touch, keys, focus, resizes and close button feed the same input path as the
// timeline. Main thread only; at most one window per process.
#include <functional>
#include <memory>
#include <string>

#include "engine/Input.h"

namespace engine::window {

struct Sinks {
  std::function<void(bool)> focus;               // focus gained (true) or lost
  std::function<void(int, int)> resized;         // the new screen size, already applied
};

class Window {
 public:
  // Opens a resizable window of width x height titled `title` and installs its OpenGL device
  // in the renderer. Null, and the reason in `why`, without a display or a 3.3 context.
  static std::unique_ptr<Window> open(const std::string& title, int width, int height, std::string& why);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The open window, or null.
  static Window* current();

  // Drains the window's events into `input` (call after input.beginFrame()). A left button
  // down and its drag are also touch 0, as on a desktop player. The close button asks the
  // application to quit; its quit handlers may refuse.
  void pollEvents(Input& input, const Sinks& sinks);

  void setTitle(const std::string& title);
  std::string title() const;
  // The windowing system's id of the window (X11 window id where there is one).
  unsigned long nativeHandle() const;
  // The drawable size in pixels.
  void size(int& width, int& height) const;
  // Asks for a new size; the resize arrives as an event like a user's.
  void setSize(int width, int height);

  struct Shared;

 private:
  explicit Window(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
  // Touch ids in use: the mouse's left button holds id 0 while down; fingers take the lowest
  // free id.
  struct Slot {
    bool used = false;
    bool mouse = false;
    long long finger = 0;
  };
  Slot slots_[10];
  int touchIdOfFinger(long long finger, bool begin);
};

// The engine's key code of an SDL key code (KeyCode::None for keys it has no code for).
KeyCode keyCodeOfSdl(int sdlKey);
// The engine's mouse button (0 left, 1 right, 2 middle, 3, 4) of an SDL button; -1 for none.
int mouseButtonOfSdl(int sdlButton);

}  // namespace engine::window
