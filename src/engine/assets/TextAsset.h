#pragma once
// Text or raw bytes from a bundle; the same bytes read either way. The asset holds the
// buffer its entry was inflated into, not a copy of it.
#include <memory>
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/assets/BundleError.h"

namespace engine {

class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::shared_ptr<const Bytes> bytes)
      : Object(std::move(name)), bytes_(bytes ? std::move(bytes) : std::make_shared<const Bytes>()) {}
  TextAsset(std::string name, Bytes bytes)
      : TextAsset(std::move(name), std::make_shared<const Bytes>(std::move(bytes))) {}

  std::string text() const { return {bytes_->begin(), bytes_->end()}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_->data()), bytes_->size()}; }
  const Bytes& bytes() const { return *bytes_; }
  const std::shared_ptr<const Bytes>& sharedBytes() const { return bytes_; }

 private:
  std::shared_ptr<const Bytes> bytes_;
};

// A navigation mesh blob, kept as bytes until the navigation code reads it.
class NavMeshData : public Object {
 public:
  NavMeshData(std::string name, std::shared_ptr<const Bytes> bytes)
      : Object(std::move(name)), bytes_(bytes ? std::move(bytes) : std::make_shared<const Bytes>()) {}
  NavMeshData(std::string name, Bytes bytes)
      : NavMeshData(std::move(name), std::make_shared<const Bytes>(std::move(bytes))) {}
  const Bytes& bytes() const { return *bytes_; }

 private:
  std::shared_ptr<const Bytes> bytes_;
};

}  // namespace engine
