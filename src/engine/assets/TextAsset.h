#pragma once
// Text or raw bytes from a bundle; the same bytes read either way.
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/assets/BundleError.h"

namespace engine {

class TextAsset : public Object {
 public:
  TextAsset(std::string name, Bytes bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}

  std::string text() const { return {bytes_.begin(), bytes_.end()}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A navigation mesh blob, kept as bytes until the navigation code reads it.
class NavMeshData : public Object {
 public:
  NavMeshData(std::string name, Bytes bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace engine
