#include "ui/Timers.h"

#include <algorithm>

namespace ui {

Timers& Timers::inst() {
  static Timers* timers = new Timers();  // lives for the process like the stage
  return *timers;
}

int Timers::Add(float interval, int repeat, Callback callback, std::any param) {
  auto e = std::make_shared<Entry>(
      Entry{nextId_++, std::max(0.f, interval), std::max(0, repeat), std::move(callback), std::move(param)});
  entries_.push_back(e);
  return e->id;
}

bool Timers::Exists(int id) const {
  return std::any_of(entries_.begin(), entries_.end(), [id](const auto& e) { return e->id == id && !e->removed; });
}

void Timers::Remove(int id) {
  for (auto& e : entries_)
    if (e->id == id) e->removed = true;
  std::erase_if(entries_, [id](const auto& e) { return e->id == id; });
}

void Timers::Clear() {
  for (auto& e : entries_) e->removed = true;
  entries_.clear();
}

void Timers::Update(float dt) {
  deltaTime_ = dt;
  auto snapshot = entries_;
  for (auto& e : snapshot) {
    if (e->removed) continue;
    e->elapsed += dt;
    if (e->elapsed < e->interval) continue;
    // Keep the overshoot so a steady interval does not drift, but never owe more than one firing.
    e->elapsed = e->interval > 0 ? std::min(e->elapsed - e->interval, e->interval) : 0;
    ++e->fired;
    bool last = e->repeat > 0 && e->fired >= e->repeat;
    if (last) Remove(e->id);
    if (e->callback) e->callback(e->param);  // the snapshot keeps the entry alive through a Remove
  }
}

}  // namespace ui
