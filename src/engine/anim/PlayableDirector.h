#pragma once
// The timeline director: plays a timeline of `duration` seconds in scaled game time, advanced at
// the animation step (step 7), and tells its handlers when it was played, paused and stopped
// (by Stop, or by reaching the end without wrapping). A handler added during an event hears the
// next one. Descriptions name it "PlayableDirector" with "duration", "playOnAwake" and
// "extrapolationMode" ("None", "Hold", "Loop"). Main thread only.
#include <functional>
#include <vector>

#include "engine/Component.h"

namespace engine {

enum class PlayState { Paused = 0, Playing = 1 };
enum class DirectorWrapMode { Hold = 0, Loop = 1, None = 2 };

class PlayableDirector : public Cloneable<PlayableDirector> {
 public:
  using Handler = std::function<void(PlayableDirector*)>;

  float duration = 0.0f;
  bool playOnAwake = true;
  DirectorWrapMode extrapolationMode = DirectorWrapMode::None;
  double time = 0.0;

  PlayState state() const { return playing_ ? PlayState::Playing : PlayState::Paused; }

  // From a stop, starts at 0; from a pause, goes on. Fires played either way.
  void Play();
  // Fires paused when it was playing.
  void Pause();
  void Resume() { Play(); }
  // Rewinds to 0 and fires stopped, unless it was stopped already.
  void Stop();
  void Advance(float dt);

  std::vector<Handler> stopped, played, paused;

  static void Register();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void fire(const std::vector<Handler>& list);
  bool playing_ = false;
  bool stoppedState_ = true;
  bool autoPlayed_ = false;
};

}  // namespace engine
