#pragma once
// The host of resumable tasks for framework classes that own no component.
#include <string>

#include "engine/Log.h"
#include "engine/Task.h"
#include "framework/boot/ComponentSingleton.h"

namespace vastmoor {

class TaskProxy : public ComponentSingleton<TaskProxy> {
 public:
  // Starts the task on the proxy; without one (no engine yet) it is dropped with an error
  // line naming `who`.
  static void Run(engine::Task task, const char* who) {
    if (auto proxy = Instance())
      proxy->StartTask(std::move(task));
    else
      engine::Log::error(std::string(who) + ": no TaskProxy to run the load on");
  }

 protected:
  // Only survives scene loads; no duplicate check.
  void OnCreate() override { engine::GameObject::DontDestroyOnLoad(gameObject()); }
};

}  // namespace vastmoor
