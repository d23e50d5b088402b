/*
 * Records into an AudioClip, either from an SDL capture device or from a WAV file that stands in
 * for one. Start checks the request, opens the source and stores the single Recording in state().
 * AudioSystem::advance then calls Microphone::advance, which fetches the new samples and has put
 * write them into the clip. Recording stops at End, when a clip without loop is full, or when the
 * clip is gone. The device name only matters in Start; the other calls act on the one recording.
 */
#include "engine/audio/Microphone.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Wav.h"
#include "engine/window/Sdl.h"

namespace engine::audio {
namespace {

struct Recording {
  Ref<AudioClip> clip;
  bool on = false;
  bool loop = false;
  int frequency = 0;
  // The next frame of the clip to write; put wraps it when looping.
  int pos = 0;
  double seconds = 0;
  // Clip frames due so far by `seconds`, including any that a long step skipped.
  long long written = 0;
  // Headless: the file, read at its own rate.
  WavData source;
  // In frames of the file and fractional, as its rate may differ from the clip's.
  double sourcePos = 0;
  SDL_AudioDeviceID device = 0;
  const window::SdlApi* sdl = nullptr;  // the functions device came from
};

// The two settings outlive a recording: End replaces only rec, while reset clears everything.
struct State {
  Recording rec;
  bool useDevice = false;
  std::filesystem::path headless;  // set by SetHeadlessSource
};

State& state() {
  static State s;
  return s;
}

// The headless device's file: SetHeadlessSource's, else the data settings' "microphone".
std::optional<std::filesystem::path> headlessFile() {
  // A source set by code wins, and settings.json is then not read at all.
  if (!state().headless.empty()) return state().headless;
  const auto data = Application::instance().dataPath();
  std::ifstream in(data / "settings.json");
  if (!in) return std::nullopt;
  auto j = nlohmann::json::parse(in, nullptr, false);
  // A settings file that is malformed or lacks the key just means no microphone; only a key with a
  // bad value is logged.
  if (!j.is_object() || !j.contains("microphone")) return std::nullopt;
  if (!j["microphone"].is_string() || j["microphone"].get<std::string>().empty()) {
    Log::error("settings.json: \"microphone\" must be the path of a WAV file");
    return std::nullopt;
  }
  // Relative to the data folder; an absolute path replaces it, as the path operator does.
  return data / j["microphone"].get<std::string>();
}

void closeDevice(Recording& r) {
  if (r.device) {
    r.sdl->SDL_CloseAudioDevice(r.device);
    r.sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    r.device = 0;
  }
}

// Writes values at the recording position; false once a clip without loop is full.
bool put(Recording& r, const float* values, int n) {
  AudioClip* c = r.clip.get();
  if (!c) return false;
  const int len = c->samples();
  // Writes in runs that stop at the clip's end. With 10 frames, position 8 and 5 values, a looping
  // clip gets 2 at frame 8 and 3 at frame 0, leaving the position at 3.
  for (int i = 0; i < n;) {
    if (r.pos >= len) {
      if (!r.loop) return false;
      r.pos = 0;
    }
    const int k = std::min(n - i, len - r.pos);
    c->SetData(std::vector<float>(values + i, values + i + k), r.pos);
    r.pos += k;
    i += k;
  }
  // Reports a full clip at once, so the recording ends in the same step and not at the next write.
  return r.loop || r.pos < len;
}

bool matches(const std::string& name, const std::vector<std::string>& all) {
  // An empty name asks for the default device and matches as soon as there is one.
  return name.empty() ? !all.empty() : std::find(all.begin(), all.end(), name) != all.end();
}

}  // namespace

std::vector<std::string> Microphone::devices() {
  std::vector<std::string> out;
  if (state().useDevice) {
    const window::SdlApi* sdl = window::sdl();
    if (!sdl || (!sdl->SDL_WasInit(SDL_INIT_AUDIO) && sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)) return out;
    // The argument 1 asks for capture devices. SDL may answer -1 when it cannot tell, and the loop
    // then adds nothing.
    const int n = sdl->SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i)
      if (const char* name = sdl->SDL_GetAudioDeviceName(i, 1)) out.emplace_back(name);
    return out;
  }
  if (headlessFile()) out.emplace_back(kHeadlessDevice);
  return out;
}

AudioClip* Microphone::Start(const std::string& deviceName, bool loop, int lengthSec, int frequency) {
  // Comes before the checks, so a Start that fails has still ended the previous recording.
  End(deviceName);
  const std::string what = "Microphone.Start(\"" + deviceName + "\"): ";
  if (lengthSec < 1 || lengthSec > kMaxSeconds || frequency < 1 || frequency > 384000) {
    Log::error(what + "the length must be 1 to 3600 seconds and the frequency 1 to 384000 Hz");
    return nullptr;
  }
  const auto all = devices();
  if (!matches(deviceName, all)) {
    const bool noSdl = all.empty() && state().useDevice && !window::sdl();
    Log::error(what + (noSdl         ? "no microphone (" + window::sdlWhy() + ")"
                       : all.empty() ? "no microphone"
                                     : "no such device"));
    return nullptr;
  }
  Recording r;
  if (state().useDevice) {
    // Not null here: without SDL the device list is empty and the check above has already
    // returned.
    r.sdl = window::sdl();
    SDL_AudioSpec want{}, have{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    // Asking for one channel of floats without allowed changes makes SDL deliver what the mono
    // clip takes, at its rate.
    r.device = r.sdl->SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 1, &want, &have, 0);
    if (!r.device) {
      Log::error(what + r.sdl->SDL_GetError());
      return nullptr;
    }
    r.sdl->SDL_PauseAudioDevice(r.device, 0);
  } else {
    try {
      // The path is there, since the headless device is listed only when headlessFile finds one. A
      // file that cannot be read throws, which ends as an error line and null.
      WavData wav = ReadWav(*headlessFile());
      // Mono: the channels' average.
      if (wav.channels > 1) {
        std::vector<float> mono(static_cast<std::size_t>(wav.frames()));
        for (int i = 0; i < wav.frames(); ++i) {
          float s = 0;
          for (int c = 0; c < wav.channels; ++c) s += wav.samples[static_cast<std::size_t>(i) * wav.channels + c];
          // A stereo frame of 0.5 and 0.1 becomes 0.3.
          mono[static_cast<std::size_t>(i)] = s / wav.channels;
        }
        wav.samples = std::move(mono);
        // Must follow the new samples: advance reads one sample per frame.
        wav.channels = 1;
      }
      r.source = std::move(wav);
    } catch (const std::exception& e) {
      Log::error(what + e.what());
      return nullptr;
    }
  }
  // The limits above keep the product within an int: 3600 s at 384000 Hz is 1,382,400,000 frames.
  AudioClip* clip = keepUntilDestroyed(AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency, false));
  r.clip = clip;
  r.on = true;
  r.loop = loop;
  r.frequency = frequency;
  // Stored only once everything has succeeded, so a failed Start leaves no half-made recording
  // behind.
  state().rec = std::move(r);
  if (Engine* e = Engine::current()) AudioSystem::instance().attach(*e);
  return clip;
}

void Microphone::End(const std::string&) {
  Recording& r = state().rec;
  // The device must be closed first, as overwriting the Recording would only forget its handle.
  // The clip keeps what was recorded.
  closeDevice(r);
  r = Recording{};
}

bool Microphone::IsRecording(const std::string&) { return state().rec.on && state().rec.clip; }

// Also 0 once a clip without loop has filled up, because the recording is over by then.
int Microphone::GetPosition(const std::string& deviceName) { return IsRecording(deviceName) ? state().rec.pos : 0; }

void Microphone::GetDeviceCaps(const std::string&, int& minFreq, int& maxFreq) { minFreq = maxFreq = 0; }

void Microphone::SetHeadlessSource(const std::filesystem::path& wav) { state().headless = wav; }

// Takes effect at the next devices or Start; a running recording keeps the source it began with.
void Microphone::setUseDevice(bool on) { state().useDevice = on; }

void Microphone::advance(double seconds) {
  Recording& r = state().rec;
  if (!r.on) return;
  // The clip was destroyed while recording, so there is nowhere left to write and the device is
  // released.
  if (!r.clip) {
    End("");
    return;
  }
  std::vector<float> got;
  // A device sets its own pace: `seconds` is not used, and whatever has been captured is drained
  // in blocks of up to 4096 samples.
  if (r.device) {
    got.resize(4096);
    for (;;) {
      const Uint32 bytes =
          r.sdl->SDL_DequeueAudio(r.device, got.data(), static_cast<Uint32>(got.size() * sizeof(float)));
      if (bytes == 0) break;
      if (!put(r, got.data(), static_cast<int>(bytes / sizeof(float)))) {
        r.on = false;
        closeDevice(r);
        return;
      }
    }
    return;
  }
  r.seconds += seconds;
  // Counted from the total time, as in the mixer: at 44100 Hz a step of 1/60 s gives 735 frames,
  // and fractions carry over to later steps.
  const auto target = static_cast<long long>(std::floor(r.seconds * r.frequency + 1e-6));
  // A single step writes at most 10 seconds.
  const int n = static_cast<int>(std::min<long long>(target - r.written, r.frequency * 10LL));
  r.written = target;
  if (n <= 0) return;
  got.resize(static_cast<std::size_t>(n));
  // A 48000 Hz file recorded at 24000 Hz moves 2 file frames per sample; positions between frames
  // are interpolated.
  const double inc = static_cast<double>(r.source.rate) / r.frequency;
  const int len = r.source.frames();
  for (int i = 0; i < n; ++i) {
    const int i0 = static_cast<int>(r.sourcePos);
    // Past its end the file gives silence: it is read once, while the recording itself goes on.
    float v = 0;
    if (i0 < len) {
      const float t = static_cast<float>(r.sourcePos - i0);
      const float a = r.source.samples[static_cast<std::size_t>(i0)];
      const float b = i0 + 1 < len ? r.source.samples[static_cast<std::size_t>(i0) + 1] : 0.0f;
      v = a + (b - a) * t;
    }
    got[static_cast<std::size_t>(i)] = v;
    r.sourcePos += inc;
  }
  if (!put(r, got.data(), n)) r.on = false;
}

void Microphone::reset() {
  // Closes an open device before the state that holds its handle is replaced.
  End("");
  state() = State{};
}

}  // namespace engine::audio
