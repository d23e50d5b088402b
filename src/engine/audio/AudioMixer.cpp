/*
 * Holds a tree of volume groups and turns their decibel settings into linear gains. The mixer owns
 * the groups in groups_, Master first and a parent before its children; each group reaches its
 * parent by raw pointer and multiplies gains up to the root. exposed_ maps parameter names to
 * groups for SetFloat and GetFloat. Adding a group leaves these pointers valid, since a growing
 * vector moves only the unique_ptrs.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace engine::audio {

// The negated test sends NaN to silence too. At or below kSilentDb the gain is exactly 0; 20 dB
// gives 10.
float DbToGain(float db) {
  if (!(db > AudioMixerGroup::kSilentDb)) return 0.0f;
  return std::pow(10.0f, db / 20.0f);
}

float GainToDb(float gain) {
  // Zero, negative and NaN gains have no usable logarithm and count as silent.
  if (!(gain > 0.0f)) return AudioMixerGroup::kSilentDb;
  return std::max(AudioMixerGroup::kSilentDb, 20.0f * std::log10(gain));
}

AudioMixerGroup::AudioMixerGroup(std::string name, AudioMixer* mixer, AudioMixerGroup* parent)
    : Object(std::move(name)), mixer_(mixer), parent_(parent) {}

void AudioMixerGroup::setVolumeDb(float db) {
  // std::clamp would let NaN through; the old volume stays instead.
  if (std::isnan(db)) return;
  volumeDb_ = std::clamp(db, kSilentDb, 20.0f);
}

float AudioMixerGroup::linearVolume() const { return DbToGain(volumeDb_); }

// 20 dB on a group and on its parent give 10 * 10 = 100; one silent ancestor makes the result 0.
float AudioMixerGroup::effectiveGain() const {
  float g = 1.0f;
  // Parents are made before children, so the chain is finite.
  for (const AudioMixerGroup* at = this; at; at = at->parent()) g *= at->linearVolume();
  return g;
}

std::string AudioMixerGroup::path() const {
  std::string p = name();
  for (const AudioMixerGroup* at = parent(); at; at = at->parent()) p = at->name() + "/" + p;
  return p;
}

AudioMixer::AudioMixer(std::string name) : Object(std::move(name)) {
  groups_.push_back(std::make_unique<AudioMixerGroup>("Master", this, nullptr));
}

AudioMixer::~AudioMixer() {
  // Children go first, so no group outlives the parent it names.
  while (!groups_.empty()) groups_.pop_back();
}

// Names are unique across the whole mixer, not per parent, because FindGroup goes by name alone.
AudioMixerGroup* AudioMixer::AddGroup(const std::string& name, const std::string& parentName) {
  AudioMixerGroup* parent = parentName.empty() ? master() : FindGroup(parentName);
  if (name.empty() || FindGroup(name) || !parent) {
    Log::error("AudioMixer \"" + this->name() + "\": cannot add group \"" + name + "\"" +
               (parent ? (name.empty() ? " (empty name)" : " (the name is taken)")
                       : " (no parent group \"" + parentName + "\")"));
    return nullptr;
  }
  groups_.push_back(std::make_unique<AudioMixerGroup>(name, this, parent));
  return groups_.back().get();
}

AudioMixerGroup* AudioMixer::FindGroup(const std::string& name) const {
  for (const auto& g : groups_)
    if (g->name() == name) return g.get();
  return nullptr;
}

// A parent's name also finds its descendants, and an empty string finds every group.
std::vector<AudioMixerGroup*> AudioMixer::FindMatchingGroups(const std::string& subPath) const {
  std::vector<AudioMixerGroup*> out;
  for (const auto& g : groups_)
    if (g->path().find(subPath) != std::string::npos) out.push_back(g.get());
  return out;
}

bool AudioMixer::ExposeVolume(const std::string& parameter, const std::string& groupName) {
  AudioMixerGroup* g = FindGroup(groupName);
  if (!g || parameter.empty()) {
    Log::error("AudioMixer \"" + name() + "\": cannot expose \"" + parameter + "\": no group \"" + groupName + "\"");
    return false;
  }
  // Exposing a name again moves it to the new group.
  exposed_[parameter] = g;
  return true;
}

bool AudioMixer::SetFloat(const std::string& parameter, float value) {
  auto it = exposed_.find(parameter);
  if (it == exposed_.end()) return false;
  it->second->setVolumeDb(value);
  return true;
}

bool AudioMixer::GetFloat(const std::string& parameter, float& value) const {
  auto it = exposed_.find(parameter);
  // Set before the lookup is tested, so an unknown parameter leaves 0, not the caller's old value.
  value = 0.0f;
  if (it == exposed_.end()) return false;
  value = it->second->volumeDb();
  return true;
}

// Back to 0 dB, a gain of 1, whatever the volume was before.
bool AudioMixer::ClearFloat(const std::string& parameter) { return SetFloat(parameter, 0.0f); }

std::vector<std::string> AudioMixer::exposedParameters() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : exposed_) out.push_back(k);
  return out;
}

}  // namespace engine::audio
