#pragma once
// The boot component on the first scene's object "GameStart": runs the start sequence,
// forwards frames and focus changes, and takes the native host's messages by name.
#include <functional>
#include <string>

#include "engine/Component.h"

namespace vastmoor {

class GameStart : public engine::Behaviour {
public:
  // A slot the scripts may read and write; the framework never calls it.
  std::function<void(int)> JoyStickFunc;

  // Host entries, also exported to the scripts.
  void OnSDKCallback(const std::string& strParams);
  void OnHostCall(const std::string& strParams);
  // Throws std::invalid_argument for a text that is not a number; the wheel value stays.
  void SetWxWheelValue(const std::string& strParams);

  // The sequence stopped on an error (the client then exits with status 1).
  static bool StartFailed() { return _startFailed; }
  // Main has been required.
  static bool Started() { return _started; }
  static void ResetForTests() { _startFailed = _started = false; }
  // When set, runs where the sequence would require Main (the Lua test runner's files).
  static inline std::function<void()> RunInsteadOfMain;

  // The focus envelope the scripts receive, as the JSON writer renders it by default.
  static std::string FocusEvent(bool focus);

protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool focus) override;
  bool OnMessage(const std::string& method, const std::string& text) override;

private:
  void StartSequence();
  void Continuation();
  void Fail(const std::exception& e);

  static inline bool _startFailed = false;
  static inline bool _started = false;
};

}  // namespace vastmoor
