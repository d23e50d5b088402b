#pragma once
// A growable list of 32-bit integers with the members game scripts use on such lists (0-based
// indices). Enumerators see the list's store and its version, so a list changed while it is
// being walked makes the walk fail instead of reading past the end.
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class IntList {
 public:
  struct Store {
    std::vector<std::int32_t> items;
    std::uint64_t version = 0;
  };

  IntList() : store_(std::make_shared<Store>()) {}
  explicit IntList(std::vector<std::int32_t> items) : IntList() { store_->items = std::move(items); }
  // A copy has its own items (and enumerators of the original do not see it).
  IntList(const IntList& other) : IntList(other.store_->items) {}
  IntList& operator=(const IntList& other);
  IntList(IntList&&) noexcept = default;
  IntList& operator=(IntList&&) noexcept = default;

  int Count() const { return static_cast<int>(store_->items.size()); }
  std::int32_t Get(int index) const;
  void Set(int index, std::int32_t value);
  void Add(std::int32_t value);
  void AddRange(const std::vector<std::int32_t>& values);
  void Insert(int index, std::int32_t value);
  bool Remove(std::int32_t value);  // the first equal item; false when there is none
  void RemoveAt(int index);
  void RemoveRange(int index, int count);
  void Clear();
  bool Contains(std::int32_t value) const { return IndexOf(value) >= 0; }
  int IndexOf(std::int32_t value) const;
  void Sort();
  void Reverse();
  const std::vector<std::int32_t>& items() const { return store_->items; }
  const std::shared_ptr<Store>& store() const { return store_; }

 private:
  void changed() { ++store_->version; }
  std::shared_ptr<Store> store_;
};

}  // namespace engine
