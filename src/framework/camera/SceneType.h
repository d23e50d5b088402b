#pragma once
// The kinds of scene the client shows; a scene id / 1000 gives its kind.
#include <cstdint>

namespace vastmoor {

enum class SceneType : std::int32_t { NONE = 0, CITY = 1, WORLD = 2, FIGHT = 3, BATTLE = 4 };

inline SceneType SceneTypeOfId(std::int32_t sceneId) { return static_cast<SceneType>(sceneId / 1000); }

}  // namespace vastmoor
