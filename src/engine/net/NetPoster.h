#pragma once
// How network completions reach the main thread: the engine's main-thread queue
// hands in its post function, and every callback of this folder runs through it.
#include <functional>

namespace engine {

using NetPoster = std::function<void(std::function<void()>)>;

}  // namespace engine
