// Kept apart from every other engine header: X11's headers define None, Always and friends.
#include <SDL.h>
#include <SDL_syswm.h>

namespace engine::window {

unsigned long systemWindowId(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info)) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
  }
  return SDL_GetWindowID(window);
}

}  // namespace engine::window
