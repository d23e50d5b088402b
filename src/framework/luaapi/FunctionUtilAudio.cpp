// FunctionUtil for the scripts: LoadSound and the four voice-clip functions.
//   local text = FunctionUtil.GetStrFromClip3(clip, 4)
//   local clip = FunctionUtil.GetClipFromStr3(text, 8000)
#include "framework/luaapi/FunctionUtilAudio.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/Object.h"
#include "framework/files/FileUtil.h"
#include "framework/luaapi/CSGameUtil.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/media/SpeexUtil.h"
#include "framework/net/C_WebRequest.h"
#include "luabind/Function.h"
#include "luabind/Module.h"

namespace vastmoor {
namespace {

// Turns audio clips into Base64 text of Speex bytes and back, and fetches sounds as clips, for
// calls made from scripts. Encoding copies the samples out of the clip, passes them to SpeexUtil
// and wraps the bytes as Base64. Decoding checks the frequency and the text first, then passes the
// bytes to SpeexUtil and builds a one-channel clip from the result. The registration at the end
// adapts script values to these functions, turning nil clips into errors and script callbacks into
// std::function.
std::vector<float> clipSamples(const engine::AudioClip& clip) {
  const auto& d = clip.data();
  // The smaller of the two counts keeps the end iterator inside the data: samples() of 300 over
  // 200 stored values copies 200, and 100 over 200 copies the first 100.
  return std::vector<float>(d.begin(), d.begin() + std::min<std::ptrdiff_t>(clip.samples(), d.size()));
}

std::vector<std::uint8_t> voiceBytes(const std::string& text, int f, const char* fn) {
  // The range is checked before the text is decoded, so a bad frequency is the error reported even
  // when the text is bad too.
  if (f < 1 || f > 384000)
    throw std::invalid_argument(std::string("FunctionUtil.") + fn + ": the frequency must be 1 to 384000 Hz");
  std::string bytes;
  try {
    bytes = CSGameUtil::GetBytesByBase64Str(text);
  } catch (const std::invalid_argument& e) {
    // A format error that names the function the script called.
    std::string why = e.what();
    // Only the part from the first colon on is kept, so "Name: bad text" becomes
    // "FunctionUtil.GetClipFromStr3: bad text".
    throw std::invalid_argument(std::string("FunctionUtil.") + fn + why.substr(why.find(':')));
  }
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A clip of no samples is allowed here: noise may decode to nothing.
engine::AudioClip* newClip(const std::vector<float>& samples, int f) {
  // Ownership moves into keepUntilDestroyed; callers get a plain pointer that they must not
  // delete.
  return engine::keepUntilDestroyed(std::make_unique<engine::AudioClip>("new", 1, f, samples));
}

}  // namespace

// A soundName of "ui/click.ogg" gives the clip the name "click", set before the callback sees it.
void FunctionUtilAudio::LoadSound(const std::string& soundName, ClipCallback callback) {
  const std::string path = FileUtil::Instance().GetAudioPath(soundName);
  // Named by the sound's file name, so AudioSourceManager finds it by that name.
  auto named = [name = std::filesystem::path(soundName).stem().string(),
                callback = std::move(callback)](engine::AudioClip* clip) {
    if (clip) clip->setName(name);
    if (callback) callback(clip);
  };
  // With no C_WebRequest instance nothing is requested, and the callback never runs.
  if (auto web = C_WebRequest::Instance()) web->GetAudioClip(path, std::move(named), C_WebRequest::kAudioOggVorbis);
}

void FunctionUtilAudio::GetStrFromClip2(const engine::AudioClip& clip, TextCallback callback, int quality) {
  // The samples are copied here, on the caller's side, so the encoding does not need the clip to
  // stay alive until the callback.
  SpeexUtil::Encode(
      clipSamples(clip),
      [callback = std::move(callback)](const std::vector<std::uint8_t>& bytes) {
        if (callback)
          callback(
              CSGameUtil::Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
      },
      quality);
}

std::string FunctionUtilAudio::GetStrFromClip3(const engine::AudioClip& clip, int quality) {
  const auto bytes = SpeexUtil::Encode2(clipSamples(clip), quality);
  return CSGameUtil::Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void FunctionUtilAudio::GetClipFromStr2(const std::string& text, int f, ClipCallback callback) {
  // voiceBytes runs before Decode is entered, so bad input throws straight to the caller and the
  // callback is not called. The lambda holds f by value because it is used after this function may
  // have returned.
  SpeexUtil::Decode(voiceBytes(text, f, "GetClipFromStr2"),
                    [f, callback = std::move(callback)](const std::vector<float>& s) {
                      engine::AudioClip* clip = newClip(s, f);
                      if (callback) callback(clip);
                    });
}

engine::AudioClip* FunctionUtilAudio::GetClipFromStr3(const std::string& text, int f) {
  return newClip(SpeexUtil::Decode2(voiceBytes(text, f, "GetClipFromStr3")), f);
}

namespace {

using ClipFn = luabind::Function<void(engine::AudioClip*)>;
using TextFn = luabind::Function<void(std::string)>;

// Scripts can pass nil where the C++ functions take a reference, so the pointer is checked before
// it is dereferenced.
const engine::AudioClip& needClip(const engine::AudioClip* clip, const char* fn) {
  if (!clip) throw std::invalid_argument(std::string("FunctionUtil.") + fn + ": the clip is nil or destroyed");
  return *clip;
}

FunctionUtilAudio::ClipCallback clipCallback(ClipFn f) {
  // An empty script function has to become an empty std::function. Wrapped in the lambda it would
  // count as set, pass the "if (callback)" tests above and then be called.
  if (!f) return {};
  return [f](engine::AudioClip* c) { f(c); };
}

}  // namespace

void ExportFunctionUtilAudio(luabind::Class<FunctionUtil, void>& cls) {
  cls.function("LoadSound",
               [](const std::string& name, ClipFn cb) { FunctionUtilAudio::LoadSound(name, clipCallback(cb)); })
      .doc("Loads FileUtil's audio path of soundName as Ogg Vorbis; callback(clip) (failures are only logged)")
      .params({"soundName", "callback"})
      .function("GetStrFromClip2",
                [](const engine::AudioClip* clip, TextFn cb, int quality) {
                  FunctionUtilAudio::TextCallback done;
                  // done stays empty without a script function, for the same reason as in
                  // clipCallback.
                  if (cb) done = [cb](const std::string& s) { cb(s); };
                  FunctionUtilAudio::GetStrFromClip2(needClip(clip, "GetStrFromClip2"), done, quality);
                })
      .doc("Speex-encodes the clip in the background; callback(Base64 text) on the main thread (quality > 0 sets it)")
      .params({"clip", "callback", "quality"})
      .function("GetStrFromClip3",
                [](const engine::AudioClip* clip, int quality) {
                  return FunctionUtilAudio::GetStrFromClip3(needClip(clip, "GetStrFromClip3"), quality);
                })
      .doc("The clip Speex-encoded now, as Base64 text")
      .params({"clip", "quality"})
      .function("GetClipFromStr2", [](const std::string& text, int f,
                                      ClipFn cb) { FunctionUtilAudio::GetClipFromStr2(text, f, clipCallback(cb)); })
      .doc(
          "Decodes Base64 voice text in the background; callback(clip \"new\", one channel at f Hz); text that is "
          "not Base64 raises an error")
      .params({"text", "f", "callback"})
      .function("GetClipFromStr3", &FunctionUtilAudio::GetClipFromStr3)
      .doc("Decodes Base64 voice text now into a clip \"new\" at f Hz; text that is not Base64 raises an error")
      .params({"text", "f"});
}

}  // namespace vastmoor
