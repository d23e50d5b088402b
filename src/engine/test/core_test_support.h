/*
 * Turns engine behaviour into strings that tests can compare: Recorder components append their
 * life-cycle calls to a Journal, and QuietLog collects log lines while it is in scope. Recorders
 * may share one Journal, which then shows the order of calls across objects. They only borrow it,
 * so it has to outlive them.
 */
#pragma once
// Shared helpers for the engine core tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/math/Vector3.h"

namespace coretest {

// The tolerance is absolute and applies to each axis separately. A failure is reported at these
// lines, not at the caller's.
inline void expectNear(engine::Vector3 actual, engine::Vector3 expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// Every life-cycle call as "name:Callback", in order.
struct Journal {
  std::vector<std::string> lines;
  void add(const std::string& who, const char* what) { lines.push_back(who + ":" + what); }
  std::vector<std::string> take() {
    auto out = std::move(lines);
    // A moved-from vector is valid but has unspecified contents, so it is cleared to make the next
    // take start empty.
    lines.clear();
    return out;
  }
};

class Recorder : public engine::Cloneable<Recorder> {
 public:
  Recorder(Journal* j, std::string who) : journal(j), id(std::move(who)) {}
  Journal* journal;
  std::string id;
  // The hooks are optional and tested before use, since calling an empty std::function throws. A
  // hook runs after its own line is logged, so whatever it triggers appears later in the journal.
  std::function<void(Recorder&)> onUpdate;
  std::function<void(Recorder&)> onStart;
  std::function<void(Recorder&)> onEnableHook;

  void Awake() override { journal->add(id, "Awake"); }
  void OnEnable() override {
    journal->add(id, "OnEnable");
    if (onEnableHook) onEnableHook(*this);
  }
  void Start() override {
    journal->add(id, "Start");
    if (onStart) onStart(*this);
  }
  void FixedUpdate() override { journal->add(id, "FixedUpdate"); }
  void Update() override {
    journal->add(id, "Update");
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { journal->add(id, "LateUpdate"); }
  void OnDisable() override { journal->add(id, "OnDisable"); }
  void OnDestroy() override { journal->add(id, "OnDestroy"); }
  void OnApplicationFocus(bool focus) override { journal->add(id, focus ? "Focus" : "Blur"); }
};

// Keeps log lines out of the test output and lets tests read them.
struct QuietLog {
  std::vector<std::string> lines;
  QuietLog() {
    // The sink captures this, so a QuietLog must stay where it was constructed. Each view is
    // copied into a string that stays valid after the call.
    engine::Log::setSink([this](engine::LogType, std::string_view l) { lines.emplace_back(l); });
  }
  ~QuietLog() { engine::Log::resetSink(); }
  bool has(const std::string& part) const {
    for (auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace coretest
