#pragma once
// Mixers: a tree of groups under a "Master" group, each with a volume in decibels (0 dB leaves
// the sound as it is, -80 dB or less silences it). A source sent to a group is heard at the
// product of the linear gains of the group and of every group above it. Exposed parameters name a
// group's volume so scripts can set it with SetFloat and read it with GetFloat, in decibels.
// Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/Ref.h"

namespace engine::audio {

class AudioMixer;

class AudioMixerGroup : public Object {
 public:
  static constexpr float kSilentDb = -80.0f;

  AudioMixerGroup(std::string name, AudioMixer* mixer, AudioMixerGroup* parent);

  AudioMixer* audioMixer() const { return mixer_.get(); }
  AudioMixerGroup* parent() const { return parent_.get(); }
  // Clamped to -80..20 dB.
  float volumeDb() const { return volumeDb_; }
  void setVolumeDb(float db);
  // The group's own gain as a factor (10^(dB/20), 0 at -80 dB).
  float linearVolume() const;
  // Its gain times every parent's: what a source sent here is multiplied by.
  float effectiveGain() const;
  // "Master/Music/Battle".
  std::string path() const;

 private:
  Ref<AudioMixer> mixer_;
  Ref<AudioMixerGroup> parent_;
  float volumeDb_ = 0.0f;
};

class AudioMixer : public Object {
 public:
  // Has its "Master" group.
  explicit AudioMixer(std::string name);
  // A bundle's mixer asset ("*.mixer.json", docs/formats.md), named after its file without the
  // extension; throws BundleError naming `file` for anything malformed.
  static std::shared_ptr<AudioMixer> FromJson(const std::string& assetPath, std::string_view json,
                                              const std::string& file);
  ~AudioMixer() override;

  AudioMixerGroup* master() const { return groups_.front().get(); }
  // A new group under the group named parentName ("" or absent: Master); null, with an error
  // line, when that parent does not exist or the name is empty or taken.
  AudioMixerGroup* AddGroup(const std::string& name, const std::string& parentName = "");
  // The group of that name, or null.
  AudioMixerGroup* FindGroup(const std::string& name) const;
  // Groups whose path contains subPath ("" gives every group), in the order they were added.
  std::vector<AudioMixerGroup*> FindMatchingGroups(const std::string& subPath) const;
  // Names parameter as the volume of the group; false, with an error line, when there is no such group.
  bool ExposeVolume(const std::string& parameter, const std::string& groupName);
  // Sets an exposed volume in dB; false when the parameter is not exposed.
  bool SetFloat(const std::string& parameter, float value);
  // The exposed volume in dB; false (value 0) when the parameter is not exposed.
  bool GetFloat(const std::string& parameter, float& value) const;
  // Puts an exposed volume back at 0 dB; false when not exposed.
  bool ClearFloat(const std::string& parameter);
  std::vector<std::string> exposedParameters() const;

  const std::vector<std::unique_ptr<AudioMixerGroup>>& groups() const { return groups_; }

 private:
  std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
  std::map<std::string, AudioMixerGroup*> exposed_;
};

// dB <-> gain with the -80 dB floor.
float DbToGain(float db);
float GainToDb(float gain);

}  // namespace engine::audio
