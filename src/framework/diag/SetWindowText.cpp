/*
 * Start records and logs the current window's native handle, while Update compares the screen size
 * with the one last written and, when it differs, sends a new title to TitleWriter or, if that is
 * unset, to the current window.
 */
#include "framework/diag/SetWindowText.h"

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/window/Window.h"

namespace vastmoor {

std::string SetWindowText::Title(int width, int height, const std::string& folder) {
  return "Vastmoor - " + std::to_string(width) + "x" + std::to_string(height) + " - " + folder;
}

void SetWindowText::Start() {
  // The client has one top-level window, and it is the one titled.
  engine::window::Window* w = engine::window::Window::current();
  myWindowHandle = w ? w->nativeHandle() : 0;
  hWnd1 = myWindowHandle;
  engine::Log::info(std::to_string(myWindowHandle) + "       " + std::to_string(hWnd1));
}

void SetWindowText::Update() {
  const auto& app = engine::Application::instance();
  // _w and _h start at 0, so the first Update with a real size writes a title.
  if (app.screenWidth() == _w && app.screenHeight() == _h) return;
  std::string title = Title(app.screenWidth(), app.screenHeight(), app.workingFolder().string());
  if (TitleWriter)
    TitleWriter(title);
  else if (engine::window::Window* w = engine::window::Window::current())
    w->setTitle(title);
  _w = app.screenWidth();
  _h = app.screenHeight();
}

}  // namespace vastmoor
