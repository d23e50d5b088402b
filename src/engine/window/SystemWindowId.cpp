// Kept apart from every other engine header: X11's headers define None, Always and friends.
#include <SDL.h>
#include <SDL_syswm.h>

#include <type_traits>

#include "engine/window/Sdl.h"

namespace engine::window {

static_assert(std::is_same_v<decltype(SdlApi::SDL_GetWindowWMInfo), decltype(&::SDL_GetWindowWMInfo)>);

unsigned long systemWindowId(const SdlApi& sdl, SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl.SDL_GetWindowWMInfo(window, &info)) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
  }
  return sdl.SDL_GetWindowID(window);
}

}  // namespace engine::window
