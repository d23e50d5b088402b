#pragma once
// The records of baked unit animation: a clip's range on the baked texture's time axis, an
// action id's clip names, one timed event, and the clip-table text they are read from.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vastmoor {

struct AnimationData {
  float startNum = 0.0f;
  float endNum = 0.0f;
  bool isLoop = false;
};

struct ActIdToName {
  int id = 0;
  std::string act;
  std::string nextAct;
};

struct AnimationEventInfo {
  std::string animation;
  float time = 0.0f;
  std::string eventName;
  std::function<void(std::string)> func;  // kept for the scripts; never called here
  float zhengshu = 0.0f;                  // cycle offset added to time for the next firing
  int eventId = 0;                        // 0: sent by name
};

using AnimationTable = std::map<std::string, AnimationData>;

// The key of a full clip name: its '_'-separated pieces from the third on, joined with '_'
// ("model_variant_attack_2" -> "attack_2"); "" with fewer than three pieces.
std::string ClipKey(std::string_view fullName);

// Parses a clip table (LF lines of '|' fields: name, start, end, "True"/"False"; lines of three
// fields or fewer skipped; a later key replaces an earlier one). Throws std::invalid_argument
// naming the line for a bad number or loop flag.
AnimationTable ParseAnimationTable(std::string_view text);
// The same, keyed by the whole first field when wholeName is set. With error given, a bad line
// ends the parse there instead: the lines before it are kept and the message lands in *error.
AnimationTable ParseClipTable(std::string_view text, bool wholeName, std::string* error);

}  // namespace vastmoor
