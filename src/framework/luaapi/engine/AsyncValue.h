#pragma once
// The Lua face of an engine operation (a scene load, say): the script's reference keeps it alive.
#include <memory>
#include <optional>
#include <string>

#include "engine/AsyncOperation.h"

namespace vastmoor::exports {

struct AsyncOperationValue {
  std::shared_ptr<engine::AsyncOperation> op;
  bool isDone() const { return op && op->isDone(); }
  float progress() const { return op ? op->progress() : 0.0f; }
  bool failed() const { return op && op->failed(); }
  std::optional<std::string> error() const {
    if (!failed()) return std::nullopt;
    return op->error();
  }
};

}  // namespace vastmoor::exports
