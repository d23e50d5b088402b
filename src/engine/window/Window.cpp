#include "engine/window/Window.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/opengl/GLDevice.h"
#include "engine/window/Sdl.h"

namespace engine::window {

// In a file of its own: the windowing system's headers define macros that clash with ours.
unsigned long systemWindowId(const SdlApi& sdl, SDL_Window* window);

// The window and its context live as long as the device drawing into them.
struct Window::Shared {
  const SdlApi* sdl = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ~Shared() {
    if (context) sdl->SDL_GL_DeleteContext(context);
    if (window) sdl->SDL_DestroyWindow(window);
    // The video subsystem stays up for the process (the next window finds it ready): shutting
    // it down unloads the GL driver, which leaves blocks of its own behind each time.
  }
};

namespace {

Window* g_current = nullptr;

// Frames are drawn into a frame buffer of our own and copied to the window when shown, so a
// read-back (a screenshot) sees the frame as drawn, not a swapped-out back buffer.
class WindowSurface final : public render::FrameBufferSurface {
 public:
  explicit WindowSurface(std::shared_ptr<Window::Shared> shared) : shared_(std::move(shared)) {}
  // The buffers go while the window's context (held by shared_) is still there.
  ~WindowSurface() override { release(); }
  void present() override {
    if (!frameBuffer()) return;
    int w = 0, h = 0;
    const SdlApi& sdl = *shared_->sdl;
    sdl.SDL_GL_GetDrawableSize(shared_->window, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width(), height(), 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    const int vsync = render::QualitySettings::vSyncCount() > 0 ? 1 : 0;
    if (vsync != swapInterval_ && sdl.SDL_GL_SetSwapInterval(vsync) == 0) swapInterval_ = vsync;
    sdl.SDL_GL_SwapWindow(shared_->window);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer());
  }

 private:
  std::shared_ptr<Window::Shared> shared_;
  int swapInterval_ = 0;  // the window starts without vertical sync
};

std::string sdlError(const SdlApi& sdl, const char* what) { return std::string(what) + ": " + sdl.SDL_GetError(); }

}  // namespace

std::unique_ptr<Window> Window::open(const std::string& title, int width, int height, std::string& why) {
  if (g_current) {
    why = "a window is already open";
    return nullptr;
  }
  if (width < 1 || height < 1) {
    why = "the screen size " + std::to_string(width) + "x" + std::to_string(height) + " has no pixels";
    return nullptr;
  }
  const SdlApi* api = sdl();
  if (!api) {
    why = sdlWhy();
    return nullptr;
  }
  const SdlApi& sdl = *api;
  // Without a desktop to talk to, say so before SDL probes (and complains about) each driver.
  const char* asked = sdl.SDL_getenv("SDL_VIDEODRIVER");
  if (!asked && !sdl.SDL_getenv("DISPLAY") && !sdl.SDL_getenv("WAYLAND_DISPLAY")) {
    why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  // The click that focuses the window is a click too, as on a touch screen.
  sdl.SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Only the desktop named in the environment is tried (each probe of another prints its own
  // complaint).
  if (!asked) sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, sdl.SDL_getenv("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
  if (!sdl.SDL_WasInit(SDL_INIT_VIDEO) && sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* display = sdl.SDL_getenv("DISPLAY");
    why = sdlError(sdl, ("cannot open the display" + (display ? std::string(" ") + display : std::string())).c_str());
    sdl.SDL_Quit();  // a failed start leaves the session bus connection that SDL opened
    return nullptr;
  }
  // Without a desktop SDL falls back to drivers that show nothing (offscreen, a console's
  // frame buffer); those only serve when asked for by name.
  const char* driver = sdl.SDL_GetCurrentVideoDriver();
  const std::string name = driver ? driver : "";
  if (name != "x11" && name != "wayland" && name != "windows" && name != "cocoa" && !(asked && name == asked)) {
    sdl.SDL_Quit();
    why = "no display (set DISPLAY or WAYLAND_DISPLAY; SDL found only \"" + name + "\")";
    return nullptr;
  }
  // One hold on the GL library for the process, so closing a window does not unload the driver.
  static const bool glLoaded = sdl.SDL_GL_LoadLibrary(nullptr) == 0;
  if (!glLoaded) {
    why = sdlError(sdl, "no OpenGL library for the window");
    return nullptr;
  }
  auto shared = std::make_shared<Shared>();
  shared->sdl = api;
  sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  shared->window = sdl.SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!shared->window) {
    why = sdlError(sdl, "cannot create the window");
    return nullptr;
  }
  shared->context = sdl.SDL_GL_CreateContext(shared->window);
  if (!shared->context) {
    why = sdlError(sdl, "no OpenGL 3.3 core context for the window");
    return nullptr;
  }
  if (epoxy_gl_version() < 33) {
    why = "the window's driver offers OpenGL " + std::to_string(epoxy_gl_version()) + ", not 3.3";
    return nullptr;
  }
  // The frame rate is the engine's to pace, not the display's.
  sdl.SDL_GL_SetSwapInterval(0);
  auto device = std::make_unique<render::GLDevice>(std::make_unique<WindowSurface>(shared), shared);
  Log::info("rendering in a window with " + device->description());
  render::RenderSystem::instance().useDevice(std::move(device));
  std::unique_ptr<Window> w(new Window(std::move(shared)));
  g_current = w.get();
  return w;
}

Window::~Window() {
  if (g_current == this) g_current = nullptr;
  // The renderer's device holds the context; drop it while the window still exists.
  render::RenderSystem::instance().useDevice(nullptr);
}

Window* Window::current() { return g_current; }

void Window::setTitle(const std::string& title) { shared_->sdl->SDL_SetWindowTitle(shared_->window, title.c_str()); }

std::string Window::title() const { return shared_->sdl->SDL_GetWindowTitle(shared_->window); }

unsigned long Window::nativeHandle() const { return systemWindowId(*shared_->sdl, shared_->window); }

void Window::size(int& width, int& height) const {
  shared_->sdl->SDL_GL_GetDrawableSize(shared_->window, &width, &height);
}

void Window::setSize(int width, int height) { shared_->sdl->SDL_SetWindowSize(shared_->window, width, height); }

int Window::touchIdOfFinger(long long finger, bool begin) {
  for (int i = 0; i < 10; ++i)
    if (slots_[i].used && !slots_[i].mouse && slots_[i].finger == finger) return i;
  if (!begin) return -1;
  for (int i = 0; i < 10; ++i)
    if (!slots_[i].used) {
      slots_[i] = {true, false, finger};
      return i;
    }
  return -1;
}

void Window::pollEvents(Input& input, const Sinks& sinks) {
  auto& app = Application::instance();
  int winW = 1, winH = 1;
  shared_->sdl->SDL_GetWindowSize(shared_->window, &winW, &winH);
  // Window points (top-left origin) to engine screen pixels (bottom-left origin).
  auto toScreen = [&](float x, float y, float& sx, float& sy) {
    sx = x * static_cast<float>(app.screenWidth()) / static_cast<float>(std::max(winW, 1));
    sy = static_cast<float>(app.screenHeight()) - y * static_cast<float>(app.screenHeight()) / std::max(winH, 1);
  };
  SDL_Event e;
  while (shared_->sdl->SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: app.quit(); break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_FOCUS_LOST:
            if (sinks.focus) sinks.focus(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int w = 0, h = 0;
            size(w, h);
            if (w > 0 && h > 0 && (w != app.screenWidth() || h != app.screenHeight()) && app.setScreenSize(w, h) &&
                sinks.resized)
              sinks.resized(w, h);
            shared_->sdl->SDL_GetWindowSize(shared_->window, &winW, &winH);
            break;
          }
          default: break;
        }
        break;
      case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // the finger events carry it
        float x, y;
        toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), x, y);
        input.setMousePosition(x, y);
        if (slots_[0].mouse) input.feedTouch(0, TouchPhase::Moved, x, y);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        float x, y;
        toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y), x, y);
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        input.setMousePosition(x, y);
        int button = mouseButtonOfSdl(e.button.button);
        if (button >= 0) input.setMouseButton(button, down);
        if (button != 0) break;
        if (down && !slots_[0].used) {
          slots_[0] = {true, true, 0};
          input.feedTouch(0, TouchPhase::Began, x, y);
        } else if (!down && slots_[0].mouse) {
          slots_[0] = {};
          input.feedTouch(0, TouchPhase::Ended, x, y);
        }
        break;
      }
      case SDL_MOUSEWHEEL: input.addMouseScroll(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)); break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const bool begin = e.type == SDL_FINGERDOWN;
        int id = touchIdOfFinger(static_cast<long long>(e.tfinger.fingerId), begin);
        if (id < 0) break;
        float x, y;
        toScreen(e.tfinger.x * static_cast<float>(winW), e.tfinger.y * static_cast<float>(winH), x, y);
        TouchPhase phase = begin ? TouchPhase::Began : e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved;
        input.feedTouch(id, phase, x, y);
        if (phase == TouchPhase::Ended) slots_[id] = {};
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat) break;
        KeyCode key = keyCodeOfSdl(e.key.keysym.sym);
        if (key != KeyCode::None) input.setKey(key, e.type == SDL_KEYDOWN);
        break;
      }
      default: break;
    }
  }
}

int mouseButtonOfSdl(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

KeyCode keyCodeOfSdl(int k) {
  // Printable keys and the ASCII controls share their numbers with the engine's codes.
  if ((k >= 8 && k <= 13) || k == 19 || k == 27 || (k >= 32 && k <= 64) || (k >= 91 && k <= 122) || k == 127) {
    auto name = keyCodeName(static_cast<KeyCode>(k));
    return name.empty() ? KeyCode::None : static_cast<KeyCode>(k);
  }
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  if (k >= SDLK_F13 && k <= SDLK_F15) return static_cast<KeyCode>(static_cast<int>(KeyCode::F13) + (k - SDLK_F13));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (k - SDLK_KP_1));
  switch (k) {
    case SDLK_KP_0: return KeyCode::Keypad0;
    case SDLK_KP_PERIOD: return KeyCode::KeypadPeriod;
    case SDLK_KP_DIVIDE: return KeyCode::KeypadDivide;
    case SDLK_KP_MULTIPLY: return KeyCode::KeypadMultiply;
    case SDLK_KP_MINUS: return KeyCode::KeypadMinus;
    case SDLK_KP_PLUS: return KeyCode::KeypadPlus;
    case SDLK_KP_ENTER: return KeyCode::KeypadEnter;
    case SDLK_KP_EQUALS: return KeyCode::KeypadEquals;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_NUMLOCKCLEAR: return KeyCode::Numlock;
    case SDLK_CAPSLOCK: return KeyCode::CapsLock;
    case SDLK_SCROLLLOCK: return KeyCode::ScrollLock;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_LGUI: return KeyCode::LeftWindows;
    case SDLK_RGUI: return KeyCode::RightWindows;
    case SDLK_MODE: return KeyCode::AltGr;
    case SDLK_HELP: return KeyCode::Help;
    case SDLK_PRINTSCREEN: return KeyCode::Print;
    case SDLK_SYSREQ: return KeyCode::SysReq;
    case SDLK_PAUSE: return KeyCode::Pause;
    case SDLK_MENU: return KeyCode::Menu;
    default: return KeyCode::None;
  }
}

}  // namespace engine::window
