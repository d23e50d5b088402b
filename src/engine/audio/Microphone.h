#pragma once
// The microphone: Start hands out a clip that fills in frame time, at the AudioSystem's advance.
// Window runs record through SDL2's capture devices. Headless runs have one device, fed from the
// WAV file named by the "microphone" member of the data folder's settings.json (a path relative
// to the data folder), or by SetHeadlessSource; the file plays once, then silence follows.
// One recording at a time. Main thread only.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"

namespace engine::audio {

class Microphone {
 public:
  // The name of the headless device.
  static constexpr const char* kHeadlessDevice = "Headless microphone";
  static constexpr int kMaxSeconds = 3600;

  static std::vector<std::string> devices();
  // A single-channel clip "Microphone" of lengthSec x frequency frames that fills from the
  // device ("" names the first); null with an error line when there is no such device, the
  // length is outside 1..3600 s or the frequency outside 1..384000 Hz. A recording under way
  // ends first. With loop the clip is refilled from its start once full; else recording ends.
  static AudioClip* Start(const std::string& deviceName, bool loop, int lengthSec, int frequency);
  static void End(const std::string& deviceName);
  static bool IsRecording(const std::string& deviceName);
  // The frame of the clip the next sample goes to; 0 when not recording.
  static int GetPosition(const std::string& deviceName);
  // Frequencies the device takes (0, 0: any).
  static void GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq);

  // The headless device's file; an empty path goes back to the data settings.
  static void SetHeadlessSource(const std::filesystem::path& wav);
  // Window runs record from SDL2's devices.
  static void setUseDevice(bool on);

  // Called by the AudioSystem each frame.
  static void advance(double seconds);
  static void reset();
};

}  // namespace engine::audio
