#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/document/SharedItem.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered {

using ItemNodePtr = document::ItemPtr;

// The items of one chunk, read like a vector. Nearly every chunk of a note is a loose item: one
// item is kept in place, and a run of several is one heap array of exactly its length, so a
// loose chunk costs no allocation of its own. Copies share nothing but the nodes. The count
// comes last and takes 32 bits, so that a holder declaring the object `[[no_unique_address]]`
// keeps small fields of its own in the four bytes after it.
class ChunkItems {
 public:
  using value_type = ItemNodePtr;
  using iterator = ItemNodePtr*;
  using const_iterator = const ItemNodePtr*;
  using size_type = size_t;

  ChunkItems() noexcept {}
  ChunkItems(std::initializer_list<ItemNodePtr> items) { assign(items.begin(), items.size()); }
  explicit ChunkItems(ItemNodePtr item) {
    std::construct_at(&one_, std::move(item));
    size_ = 1;
  }
  ChunkItems(const std::vector<ItemNodePtr>& items)  // NOLINT(google-explicit-constructor)
  {
    assign(items.data(), items.size());
  }
  ChunkItems(std::vector<ItemNodePtr>&& items)  // NOLINT(google-explicit-constructor)
  {
    assign(std::make_move_iterator(items.begin()), items.size());
    items.clear();
  }
  ChunkItems(const ChunkItems& other) { assign(other.begin(), other.size()); }
  ChunkItems(ChunkItems&& other) noexcept { take(std::move(other)); }
  ChunkItems& operator=(const ChunkItems& other) {
    if (this != &other) {
      ChunkItems copy(other);
      clear();
      take(std::move(copy));
    }
    return *this;
  }
  ChunkItems& operator=(ChunkItems&& other) noexcept {
    if (this != &other) {
      clear();
      take(std::move(other));
    }
    return *this;
  }
  ~ChunkItems() { clear(); }

  // The callers that take a vector get a copy of the nodes (block chunks only, which are few).
  operator std::vector<ItemNodePtr>() const  // NOLINT(google-explicit-constructor)
  {
    return {begin(), end()};
  }

  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const ItemNodePtr* data() const { return size_ == 1 ? &one_ : many_; }
  [[nodiscard]] ItemNodePtr* data() { return size_ == 1 ? &one_ : many_; }
  [[nodiscard]] const_iterator begin() const { return data(); }
  [[nodiscard]] const_iterator end() const { return data() + size_; }
  [[nodiscard]] iterator begin() { return data(); }
  [[nodiscard]] iterator end() { return data() + size_; }
  [[nodiscard]] auto rbegin() const { return std::reverse_iterator<const_iterator>(end()); }
  [[nodiscard]] auto rend() const { return std::reverse_iterator<const_iterator>(begin()); }
  [[nodiscard]] const ItemNodePtr& front() const { return data()[0]; }
  [[nodiscard]] const ItemNodePtr& back() const { return data()[size_ - 1]; }
  [[nodiscard]] const ItemNodePtr& operator[](size_t i) const { return data()[i]; }
  [[nodiscard]] ItemNodePtr& operator[](size_t i) { return data()[i]; }

  // Grows the array to exactly one more: for lists made item by item, which are short.
  void push_back(ItemNodePtr item) {
    std::vector<ItemNodePtr> grown;
    grown.reserve(size_ + 1);
    for (ItemNodePtr& held : *this) grown.push_back(std::move(held));
    grown.push_back(std::move(item));
    *this = ChunkItems(std::move(grown));
  }

  // Node identity, in order.
  friend bool operator==(const ChunkItems& a, const ChunkItems& b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i) {
      if (a.data()[i] != b.data()[i]) return false;
    }
    return true;
  }

 private:
  using Allocator = std::allocator<ItemNodePtr>;

  // Only on an empty object.
  template <class Iterator>
  void assign(Iterator items, size_t count) {
    if (count == 0) return;
    assert(count <= std::numeric_limits<uint32_t>::max());
    if (count == 1) {
      std::construct_at(&one_, *items);
    } else {
      Allocator allocator;
      ItemNodePtr* array = allocator.allocate(count);
      std::uninitialized_copy_n(items, count, array);
      many_ = array;
    }
    size_ = static_cast<uint32_t>(count);
  }
  // Only on an empty object; leaves `other` empty.
  void take(ChunkItems&& other) noexcept {
    if (other.size_ == 1) {
      std::construct_at(&one_, std::move(other.one_));
      std::destroy_at(&other.one_);
    } else if (other.size_ > 1) {
      many_ = other.many_;
    }
    size_ = std::exchange(other.size_, 0);
  }
  void clear() noexcept {
    if (size_ == 1) {
      std::destroy_at(&one_);
    } else if (size_ > 1) {
      std::destroy_n(many_, size_);
      Allocator().deallocate(many_, size_);
    }
    size_ = 0;
  }

  union {
    ItemNodePtr one_;    // size_ == 1
    ItemNodePtr* many_;  // size_ > 1
  };
  uint32_t size_ = 0;
};

}  // namespace kestrow::rendered
