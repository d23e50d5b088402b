#pragma once
// SDL2 (the window, its input, the sound and capture devices) is opened the first time a
// window or a sound device is asked for, so headless runs never load it. Its types, enums and
// header macros come from its headers as usual; its functions only through this table.
#include <SDL.h>

#include <initializer_list>
#include <string>

#include "engine/platform/SharedLibrary.h"

// clang-format off
#define VM_SDL_FUNCTIONS(X)                                                                                   \
  X(SDL_getenv) X(SDL_SetHint) X(SDL_GetError) X(SDL_WasInit) X(SDL_InitSubSystem) X(SDL_QuitSubSystem)      \
  X(SDL_Quit) X(SDL_GetCurrentVideoDriver) X(SDL_PollEvent)                                                  \
  X(SDL_GL_LoadLibrary) X(SDL_GL_SetAttribute) X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext)               \
  X(SDL_GL_SetSwapInterval) X(SDL_GL_SwapWindow) X(SDL_GL_GetDrawableSize)                                   \
  X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_SetWindowTitle) X(SDL_GetWindowTitle) X(SDL_SetWindowSize)  \
  X(SDL_GetWindowSize) X(SDL_GetWindowID)                                                                    \
  X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice) X(SDL_QueueAudio)                   \
  X(SDL_GetQueuedAudioSize) X(SDL_DequeueAudio) X(SDL_GetNumAudioDevices) X(SDL_GetAudioDeviceName)
// clang-format on

namespace engine::window {

struct SdlApi {
  VM_SDL_FUNCTIONS(VM_SHARED_FUNCTION_FIELD)
  // Declared in SDL_syswm.h, which brings X11's macros along; its one caller checks the type.
  SDL_bool(SDLCALL* SDL_GetWindowWMInfo)(SDL_Window*, struct SDL_SysWMinfo*) = nullptr;
};

// SDL2's functions, opened on the first call (from any thread); null when SDL2 cannot be
// opened, and then sdlWhy() says why ("SDL2 is not available: ...").
const SdlApi* sdl();
std::string sdlWhy();

// Tests: the table comes from these files from now on (a file that does not exist stands for
// SDL2 not being installed); an empty list goes back to SDL2's own. Main thread only.
void useSdlFiles(std::initializer_list<const char*> files);

}  // namespace engine::window
