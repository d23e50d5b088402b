#pragma once
// The host of resumable tasks for framework classes that own no component.
#include "framework/boot/ComponentSingleton.h"

namespace vastmoor {

class TaskProxy : public ComponentSingleton<TaskProxy> {
protected:
  // Only survives scene loads; no duplicate check.
  void OnCreate() override { engine::GameObject::DontDestroyOnLoad(gameObject()); }
};

}  // namespace vastmoor
