#include "ui/Events.h"

#include <algorithm>

namespace ui {

namespace {
int nextListenerId = 1;
}

int EventListener::Add(Callback callback) {
  int id = nextListenerId++;
  entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(callback)}));
  return id;
}

void EventListener::Remove(int id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e->id == id; });
  if (it == entries_.end()) return;
  (*it)->alive = false;
  entries_.erase(it);
}

void EventListener::Clear() {
  for (auto& e : entries_) e->alive = false;
  entries_.clear();
}

bool EventListener::isEmpty() const { return entries_.empty(); }

void EventListener::Call(EventContext& context) const {
  // A snapshot keeps the walk valid while callbacks add or remove listeners.
  auto snapshot = entries_;
  for (auto& e : snapshot) {
    if (e->alive) e->callback(context);  // the snapshot keeps it alive if it is removed while it runs
  }
}

}  // namespace ui
