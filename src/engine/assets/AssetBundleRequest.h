#pragma once
// The operations a bundle load and an asset load return; the result is set on the
// main thread right before the operation finishes.
#include "engine/AsyncOperation.h"
#include "engine/Object.h"
#include "engine/Ref.h"

namespace engine {

class AssetBundle;

class AssetBundleCreateRequest : public AsyncOperation {
 public:
  // Null while loading, and for a failed load.
  AssetBundle* assetBundle() const { return bundle_.get(); }
  void complete(AssetBundle* bundle);

 private:
  Ref<AssetBundle> bundle_;
};

class AssetBundleRequest : public AsyncOperation {
 public:
  // Null while loading, and when the bundle lacks the asset or it cannot be decoded.
  Object* asset() const { return asset_.get(); }
  template <class T>
  T* asset() const {
    return dynamic_cast<T*>(asset_.get());
  }
  void complete(Object* asset);

 private:
  Ref<Object> asset_;
};

}  // namespace engine
