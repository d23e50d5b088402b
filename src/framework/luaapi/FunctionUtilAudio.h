#pragma once
// FunctionUtil's sound and voice functions: LoadSound, and voice clips as Base64 text of the
// Speex voice bytes (SpeexUtil). Main thread only.
#include <functional>
#include <string>

#include "engine/assets/AudioClip.h"

namespace vastmoor {

class FunctionUtilAudio {
 public:
  using ClipCallback = std::function<void(engine::AudioClip*)>;
  using TextCallback = std::function<void(const std::string&)>;

  // FileUtil's audio path of soundName, fetched as Ogg Vorbis through C_WebRequest; the clip is
  // named by soundName's file name without extension.
  static void LoadSound(const std::string& soundName, ClipCallback callback);
  // The clip's first `samples` values, Speex-encoded, as Base64 (in the background / now).
  static void GetStrFromClip2(const engine::AudioClip& clip, TextCallback callback, int quality);
  static std::string GetStrFromClip3(const engine::AudioClip& clip, int quality);
  // Base64 text to a single-channel clip "new" at f Hz (in the background / now). Text that is not
  // Base64 throws std::invalid_argument before anything starts, as does f outside 1..384000.
  static void GetClipFromStr2(const std::string& text, int f, ClipCallback callback);
  static engine::AudioClip* GetClipFromStr3(const std::string& text, int f);
};

}  // namespace vastmoor
