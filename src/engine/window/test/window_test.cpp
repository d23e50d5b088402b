#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Sdl.h"
#include "engine/window/Window.h"

namespace engine::window {
namespace {

// Guards against window keys and buttons reaching the scripts under other codes than the
// timeline's.
TEST(WindowKeys, SdlCodesToEngineCodes) {
  struct Case {
    int sdl;
    KeyCode key;
  } cases[] = {{SDLK_a, KeyCode::A},          {SDLK_z, KeyCode::Z},
               {SDLK_0, KeyCode::Alpha0},     {SDLK_SPACE, KeyCode::Space},
               {SDLK_ESCAPE, KeyCode::Escape}, {SDLK_RETURN, KeyCode::Return},
               {SDLK_KP_1, KeyCode::Keypad1}, {SDLK_KP_0, KeyCode::Keypad0},
               {SDLK_KP_ENTER, KeyCode::KeypadEnter}, {SDLK_F1, KeyCode::F1},
               {SDLK_F12, KeyCode::F12},      {SDLK_F15, KeyCode::F15},
               {SDLK_LEFT, KeyCode::LeftArrow}, {SDLK_LSHIFT, KeyCode::LeftShift},
               {SDLK_RCTRL, KeyCode::RightControl}, {SDLK_DELETE, KeyCode::Delete},
               {SDLK_VOLUMEUP, KeyCode::None}, {0, KeyCode::None}};
  for (const auto& c : cases) EXPECT_EQ(keyCodeOfSdl(c.sdl), c.key) << SDL_GetKeyName(c.sdl);
  EXPECT_EQ(mouseButtonOfSdl(SDL_BUTTON_LEFT), 0);
  EXPECT_EQ(mouseButtonOfSdl(SDL_BUTTON_RIGHT), 1);
  EXPECT_EQ(mouseButtonOfSdl(SDL_BUTTON_MIDDLE), 2);
  EXPECT_EQ(mouseButtonOfSdl(99), -1);
}

// Guards against a missing or broken SDL2 crashing the client instead of failing to open the
// window with the reason (a file that does not exist stands for SDL2 not installed), and
// against the installed SDL2 lacking a function the table needs.
TEST(WindowWithoutSdl, OpenSaysWhyAndInstallsNothing) {
  Application::reset();
  std::unique_ptr<Window> w;
  std::string why;
  {
    struct NoSdl {
      NoSdl() { useSdlFiles({"libvastmoor-absent-sdl.so.0"}); }
      ~NoSdl() { useSdlFiles({}); }
    } noSdl;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);  // a display is not what is missing
    w = Window::open("test", 320, 240, why);
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(sdl(), nullptr);
  }
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(why.rfind("SDL2 is not available: libvastmoor-absent-sdl.so.0: ", 0), 0u) << why;
  EXPECT_EQ(Window::current(), nullptr);
  EXPECT_FALSE(render::RenderSystem::instance().drawing());
  ASSERT_NE(sdl(), nullptr) << sdlWhy();
  EXPECT_EQ(sdlWhy(), "");
  Application::reset();
}

// A window on SDL's off-screen driver: no display needed, events pushed as the system would.
class WindowEvents : public ::testing::Test {
 protected:
  WindowEvents() {
    Application::reset();
    Input::resetCurrent();
    Application::instance().setScreenSize(320, 240);  // as the client does: the window is the screen
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string why;
    window = Window::open("test", 320, 240, why);
    unsetenv("SDL_VIDEODRIVER");
    reason = why;
  }
  ~WindowEvents() override {
    window.reset();
    Application::reset();
    Input::resetCurrent();
  }
  void push(SDL_Event e) { SDL_PushEvent(&e); }
  void mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    push(e);
  }
  // One frame of input: what the client's input step does.
  void frame() {
    Input& in = Input::current();
    in.beginFrame();
    window->pollEvents(in, sinks);
  }
  std::unique_ptr<Window> window;
  std::string reason;
  std::vector<bool> focus;
  std::vector<std::pair<int, int>> sizes;
  Sinks sinks{[this](bool f) { focus.push_back(f); }, [this](int w, int h) { sizes.emplace_back(w, h); }};
};

#define NEED_WINDOW() \
  if (!window) GTEST_SKIP() << "no window on SDL's off-screen driver here: " << reason

// Guards against a mouse drag not becoming touch 0 (began, moved, ended) in engine screen
// pixels with the origin at the bottom left, and the button state following it.
TEST_F(WindowEvents, MouseDragIsTouchZero) {
  NEED_WINDOW();
  EXPECT_EQ(Window::current(), window.get());
  EXPECT_TRUE(render::RenderSystem::instance().drawing());
  mouse(SDL_MOUSEBUTTONDOWN, 100, 40);
  frame();
  Input& in = Input::current();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0)->fingerId, 0);
  EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Began);
  EXPECT_EQ(in.GetTouch(0)->position, (ScreenPoint{100, 200}));
  EXPECT_TRUE(in.GetMouseButtonDown(0));
  mouse(SDL_MOUSEMOTION, 150, 60);
  frame();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Moved);
  EXPECT_EQ(in.GetTouch(0)->position, (ScreenPoint{150, 180}));
  mouse(SDL_MOUSEBUTTONUP, 150, 60);
  frame();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Ended);
  EXPECT_TRUE(in.GetMouseButtonUp(0));
  mouse(SDL_MOUSEMOTION, 10, 10);  // a move without the button is no touch
  frame();
  EXPECT_EQ(in.touchCount(), 0);
  EXPECT_EQ(in.mousePosition().x, 10);
}

// Guards against the close button ending the run past a quit handler that refuses, and focus
// and key events being lost.
TEST_F(WindowEvents, CloseFocusAndKeys) {
  NEED_WINDOW();
  auto& app = Application::instance();
  bool allow = false;
  int asked = 0;
  app.addWantsToQuit([&] {
    ++asked;
    return allow;
  });
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  frame();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(app.quitRequested());
  allow = true;
  push(quit);
  frame();
  EXPECT_TRUE(app.quitRequested());

  SDL_Event f{};
  f.type = SDL_WINDOWEVENT;
  f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(f);
  f.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(f);
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_KP_1;
  push(k);
  frame();
  EXPECT_EQ(focus, (std::vector<bool>{false, true}));
  EXPECT_TRUE(Input::current().GetKeyDown(KeyCode::Keypad1));
}

// Guards against a resized window drawing at the old screen size: the screen follows it.
TEST_F(WindowEvents, ResizeChangesTheScreen) {
  NEED_WINDOW();
  window->setSize(400, 300);
  frame();
  int w = 0, h = 0;
  window->size(w, h);
  if (w != 400) GTEST_SKIP() << "this SDL driver does not resize its windows";
  EXPECT_EQ(Application::instance().screenWidth(), 400);
  EXPECT_EQ(Application::instance().screenHeight(), 300);
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{400, 300}}));
}

// Guards against a second window taking over the renderer of the first.
TEST_F(WindowEvents, OneWindowAtATime) {
  NEED_WINDOW();
  std::string why;
  EXPECT_EQ(Window::open("again", 10, 10, why), nullptr);
  EXPECT_EQ(why, "a window is already open");
}

}  // namespace
}  // namespace engine::window
