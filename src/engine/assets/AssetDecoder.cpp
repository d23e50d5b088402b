/*
 * Turns the bytes of one bundle entry into an engine object, choosing the reader by the entry's
 * type. Binary formats read the byte buffer and text formats read a character view of the same
 * memory. Most types come back as a finished object, while a prefab comes back as a parsed
 * description for the caller to wrap. The function keeps no state between calls.
 */
#include "engine/assets/AssetDecoder.h"

#include <string_view>

#include "engine/anim/AnimatorController.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/GltfModel.h"
#include "engine/assets/Material.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/VertexAnimTexture.h"
#include "engine/audio/AudioMixer.h"
#include "engine/nav/NavMeshBlob.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteAtlas.h"

namespace engine {

DecodedAsset AssetDecoder::decode(const TocAsset& a, std::shared_ptr<const Bytes> shared, const std::string& file) {
  const Bytes& bytes = *shared;
  // The view borrows the buffer without copying it, so it may be used only while the buffer is
  // held.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  DecodedAsset out;
  switch (a.type) {
    // Hands over the shared buffer instead of copying it; neither the buffer reference nor the
    // view is used after this.
    case AssetType::TextAsset: out.object = std::make_shared<TextAsset>(a.name, std::move(shared)); break;
    case AssetType::NavMeshData:
      nav::NavMeshBlob::read(bytes, file);  // refused here, not at first use
      // The buffer is moved only after the check above has read it.
      out.object = std::make_shared<NavMeshData>(a.name, std::move(shared));
      break;
    case AssetType::Texture2D: out.object = std::make_shared<Texture2D>(Texture2D::decode(a.name, bytes, file)); break;
    case AssetType::AudioClip: out.object = std::make_shared<AudioClip>(AudioClip::decode(a.name, bytes, file)); break;
    case AssetType::Material: out.object = std::make_shared<Material>(Material::parse(a.name, text, file)); break;
    case AssetType::AnimationClip:
      out.object = std::make_shared<AnimationClip>(AnimationClip::parse(a.name, text, file));
      break;
    case AssetType::AnimatorController:
      out.object = std::make_shared<AnimatorController>(AnimatorController::parse(a.name, text, file));
      break;
    case AssetType::VertexAnimTexture:
      out.object = std::make_shared<VertexAnimTexture>(VertexAnimTexture::decode(a.name, bytes, file));
      break;
    case AssetType::Mesh: out.object = std::make_shared<Mesh>(GltfModel::readMesh(bytes, file, a.name)); break;
    case AssetType::Shader: out.object = Shader::FromJson(a.name, text, file); break;
    case AssetType::SpriteAtlas: out.object = SpriteAtlas::FromJson(a.name, text, file); break;
    case AssetType::AudioMixer: out.object = audio::AudioMixer::FromJson(a.name, text, file); break;
    case AssetType::AssetBundleManifest: {
      auto m = AssetBundleManifest::parse(text, file);
      // Parsing leaves the default object name, so the entry's name is set before the manifest
      // moves into shared ownership.
      m.setName(a.name);
      out.object = std::make_shared<AssetBundleManifest>(std::move(m));
      break;
    }
    case AssetType::Prefab:
      // Only the description is set here and the object stays null, so callers must look at both
      // fields.
      out.templ = std::make_shared<const ObjectDescription>(
          ObjectDescription::parse(text, file, ObjectDescription::Kind::Template));
      break;
    case AssetType::Scene: throw BundleError(file + " is a scene: load it by its name \"" + a.scene + "\"");
  }
  return out;
}

}  // namespace engine
