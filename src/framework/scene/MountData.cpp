/*
 * Places child transforms on an animated model from text tables, one table per child. Register
 * lets descriptions fill mountTexts; Start then makes a point for each text and files the parsed
 * samples in dic under point index plus animation name. setNowAnimation picks the animation and
 * its length, and Update passes frame time to Advance, which turns elapsed time into a phase and
 * copies one sample to each point. Start must have run before Advance has points to move.
 */
#include "framework/scene/MountData.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "framework/scene/HolderPoint.h"

namespace vastmoor {
namespace {

// Gives at least one piece and keeps empty ones: "a,,b" yields "a", "" and "b". The pieces are
// views into s, so the text must outlive them. A table ending in a newline therefore has an empty
// last line, which Parse refuses.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

float number(std::string_view s, const std::string& where) {
  float v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole piece must be consumed, so "1.5 " and "1.5x" fail. from_chars also reads "inf" and
  // "nan", hence the finite test.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
    throw std::invalid_argument(where + ": \"" + std::string(s) + "\" is not a number");
  return v;
}

std::vector<float> vector(std::string_view s, std::size_t count, const std::string& where) {
  // The size test comes first: it keeps front and back off an empty view and stops size minus 2
  // from wrapping.
  if (s.size() < 2 || s.front() != '(' || s.back() != ')')
    throw std::invalid_argument(where + ": \"" + std::string(s) + "\" is not written (x,y,z)");
  auto parts = split(s.substr(1, s.size() - 2), ',');
  if (parts.size() != count)
    throw std::invalid_argument(where + ": \"" + std::string(s) + "\" needs " + std::to_string(count) + " numbers");
  std::vector<float> out;
  for (auto p : parts) out.push_back(number(p, where));
  return out;
}

}  // namespace

// dic and mountPoints are left empty for the copy's own Start to fill; copied points would make
// both instances move the same transforms.
MountData::MountData(const MountData& other)
    : engine::Cloneable<MountData>(other),
      mountTexts(other.mountTexts),
      nowAnimation(other.nowAnimation),
      time(other.time),
      maxTime(other.maxTime) {}

std::vector<mData> MountData::Parse(std::string_view text, const std::string& where) {
  std::vector<mData> out;
  int lineNo = 0;
  for (auto line : split(text, '\n')) {
    ++lineNo;
    const std::string at = where + " line " + std::to_string(lineNo);
    auto f = split(line, ':');
    if (f.size() != 5)
      throw std::invalid_argument(at + ": needs 5 fields separated by ':', has " + std::to_string(f.size()));
    mData d;
    d.animationName = std::string(f[0]);
    d.time = number(f[1], at);
    auto p = vector(f[2], 3, at);
    auto r = vector(f[3], 4, at);
    auto s = vector(f[4], 3, at);
    d.pos = {p[0], p[1], p[2]};
    d.r = engine::Quaternion{r[0], r[1], r[2], r[3]};
    d.scale = {s[0], s[1], s[2]};
    out.push_back(std::move(d));
  }
  return out;
}

void MountData::setNowAnimation(const std::string& n, float max) {
  nowAnimation = n;
  maxTime = max;
  // Negative on purpose: Advance clamps the phase to 0 until the time passes zero.
  time = -0.058333334f;
}

void MountData::Start() {
  for (std::size_t i = 0; i < mountTexts.size(); ++i) {
    engine::GameObject* point = engine::GameObject::Create("mountPoint" + std::to_string(i));
    if (!point) return;
    point->transform()->SetParent(transform(), true);
    // Added even when the text is missing, so that a point's index equals its table's index;
    // Advance rebuilds the dic key from it.
    mountPoints.emplace_back(point->transform());
    engine::TextAsset* text = mountTexts[i].get();
    if (!text) continue;
    try {
      // Parse finishes the whole table before the first sample is stored, so a malformed one adds
      // nothing to dic, though its point remains.
      for (auto& d : Parse(text->view(), "MountData on " + gameObject()->name() + ": mount table " + std::to_string(i) +
                                             " (" + text->name() + ")")) {
        // Table 0 with animation "run" goes under "0run". The key is built before the move below
        // empties the name.
        auto& list = dic[std::to_string(i) + d.animationName];
        list.push_back(std::move(d));
      }
    } catch (const std::invalid_argument& e) {
      engine::Log::error(e.what());
    }
  }
}

void MountData::Update() {
  engine::Engine* e = engine::Engine::current();
  if (e) Advance(e->time().deltaTime());
}

void MountData::Advance(float dt) {
  if (!nowAnimation || nowAnimation->empty()) return;
  time += dt;
  // No length, no phase: nothing to show.
  if (!(maxTime > 0)) return;
  // fmod keeps the sign, so a negative time gives a negative phase, raised to 0 here. Time 2.5
  // with length 2 gives 0.5 / 2 = 0.25.
  const float phase = std::max(std::fmod(time, maxTime) / maxTime, 0.0f);
  for (std::size_t i = 0; i < mountPoints.size(); ++i) {
    auto it = dic.find(std::to_string(i) + *nowAnimation);
    engine::Transform* t = mountPoints[i].get();
    if (it == dic.end() || it->second.empty() || !t) continue;
    const auto& samples = it->second;
    // Samples count as evenly spread over the length; their own time field is not used. Phase 0.25
    // of 8 samples picks index 2.
    auto index = static_cast<std::size_t>(std::floor(phase * static_cast<float>(samples.size())));
    // A phase just under 1 can round up to the full count when multiplied.
    if (index >= samples.size()) index = samples.size() - 1;
    const mData& d = samples[index];
    t->setLocalPosition(d.pos);
    t->setLocalRotation(d.r);
    t->setLocalScale(d.scale);
  }
}

void MountData::Register() {
  engine::ComponentRegistry::Register(
      "MountData", [] { return std::make_unique<MountData>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        auto& m = static_cast<MountData&>(c);
        // The order in the description decides each text's index, and with it the point it drives.
        for (engine::Object* o : f.assets("mountTexts")) {
          auto* text = dynamic_cast<engine::TextAsset*>(o);
          if (!text) f.fail("mountTexts", "refers to an asset that is not a text");
          m.mountTexts.emplace_back(text);
        }
      });
}

void HolderPoint::Register() {
  engine::ComponentRegistry::Register(
      "HolderPoint", [] { return std::make_unique<HolderPoint>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        // The cast relies on the factory beside it making this same type; change the two together.
        auto& h = static_cast<HolderPoint&>(c);
        h.holderName = f.getString("holderName", h.holderName);
        h.index = f.getInt("index", h.index);
      });
}

}  // namespace vastmoor
