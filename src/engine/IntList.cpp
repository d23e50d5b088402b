/*
 * Keeps the items in a Store held by shared_ptr, and follows each change to them with changed(),
 * which raises the store's version. A walker holding the same store can compare versions to notice
 * the change. Index checks run before anything is touched, so a call with a bad index throws and
 * leaves items and version as they were.
 */
#include "engine/IntList.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

[[noreturn]] void outOfRange(const char* what, int index, int count) {
  throw std::out_of_range(std::string("IntList.") + what + ": index " + std::to_string(index) +
                          " is out of range (Count " + std::to_string(count) + ")");
}

}  // namespace

// Copies into the existing Store instead of swapping in a new one, so holders of this list's store
// see the new items and a raised version. Self-assignment leaves the version alone.
IntList& IntList::operator=(const IntList& other) {
  if (this != &other) {
    store_->items = other.store_->items;
    changed();
  }
  return *this;
}

std::int32_t IntList::Get(int index) const {
  if (index < 0 || index >= Count()) outOfRange("Get", index, Count());
  return store_->items[static_cast<std::size_t>(index)];
}

// Replacing a value counts as a change too, though the size stays the same.
void IntList::Set(int index, std::int32_t value) {
  if (index < 0 || index >= Count()) outOfRange("Set", index, Count());
  store_->items[static_cast<std::size_t>(index)] = value;
  changed();
}

void IntList::Add(std::int32_t value) {
  store_->items.push_back(value);
  changed();
}

void IntList::AddRange(const std::vector<std::int32_t>& values) {
  store_->items.insert(store_->items.end(), values.begin(), values.end());
  changed();
}

void IntList::Insert(int index, std::int32_t value) {
  // index == Count() is allowed here and appends.
  if (index < 0 || index > Count()) outOfRange("Insert", index, Count());
  store_->items.insert(store_->items.begin() + index, value);
  changed();
}

bool IntList::Remove(std::int32_t value) {
  const int i = IndexOf(value);
  if (i < 0) return false;
  RemoveAt(i);
  return true;
}

void IntList::RemoveAt(int index) {
  if (index < 0 || index >= Count()) outOfRange("RemoveAt", index, Count());
  store_->items.erase(store_->items.begin() + index);
  changed();
}

void IntList::RemoveRange(int index, int count) {
  // Subtracting keeps index + count from overflowing. With Count 5 and index 3, count 2 passes (3
  // > 3 is false) and count 3 throws (3 > 2).
  if (index < 0 || count < 0 || index > Count() - count)
    throw std::out_of_range("IntList.RemoveRange: " + std::to_string(count) + " items from index " +
                            std::to_string(index) + " are out of range (Count " + std::to_string(Count()) + ")");
  store_->items.erase(store_->items.begin() + index, store_->items.begin() + index + count);
  changed();
}

void IntList::Clear() {
  store_->items.clear();
  changed();
}

int IntList::IndexOf(std::int32_t value) const {
  auto it = std::find(store_->items.begin(), store_->items.end(), value);
  return it == store_->items.end() ? -1 : static_cast<int>(it - store_->items.begin());
}

void IntList::Sort() {
  std::sort(store_->items.begin(), store_->items.end());
  changed();
}

void IntList::Reverse() {
  std::reverse(store_->items.begin(), store_->items.end());
  changed();
}

}  // namespace engine
