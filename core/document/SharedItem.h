#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kestrow::document {

class ItemNode;

// A shared handle to an item in one pointer's room: the count lives in the item (ItemNode.h
// defines how it is kept), so that an item takes no block of its own for it, where
// `std::shared_ptr` adds a 16-byte header to each item and takes two pointers in each list of
// items. A long note keeps one item a line, and its trees, rows and panes hold lists of them.
// Copies may be read and dropped on several threads at once, as those of a shared pointer.
template <class T>
class SharedItem {
 public:
  SharedItem() noexcept = default;
  SharedItem(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  SharedItem(const SharedItem& other) noexcept : item_(other.item_) { retain(item_); }
  SharedItem(SharedItem&& other) noexcept : item_(std::exchange(other.item_, nullptr)) {}
  // An item's handle reads as a handle to the const item.
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>)
      SharedItem(const SharedItem<U>& other)
  noexcept  // NOLINT(google-explicit-constructor)
      : item_(other.get()) {
    retain(item_);
  }
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>) SharedItem(SharedItem<U>&& other)
  noexcept  // NOLINT(google-explicit-constructor)
      : item_(other.letGo()) {}
  SharedItem& operator=(const SharedItem& other) noexcept {
    retain(other.item_);
    release(std::exchange(item_, other.item_));
    return *this;
  }
  SharedItem& operator=(SharedItem&& other) noexcept {
    if (this != &other) release(std::exchange(item_, std::exchange(other.item_, nullptr)));
    return *this;
  }
  SharedItem& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  ~SharedItem() { release(item_); }

  [[nodiscard]] T* get() const noexcept { return item_; }
  T* operator->() const noexcept { return item_; }
  T& operator*() const noexcept { return *item_; }
  explicit operator bool() const noexcept { return item_ != nullptr; }
  void reset() noexcept { release(std::exchange(item_, nullptr)); }
  void swap(SharedItem& other) noexcept { std::swap(item_, other.item_); }
  // The holders of the item (0 for none), as `std::shared_ptr::use_count` counts them.
  [[nodiscard]] long use_count() const noexcept;  // NOLINT(readability-identifier-naming)

  // One more holder of `item`, an item some handle holds or one just made (null for none).
  static SharedItem share(T* item) noexcept {
    SharedItem made;
    made.item_ = item;
    retain(item);
    return made;
  }
  // Takes over a hold its caller kept (see `letGo`).
  static SharedItem adoptHeld(T* item) noexcept {
    SharedItem made;
    made.item_ = item;
    return made;
  }
  // Gives up the handle without letting go of its hold, which the caller keeps.
  [[nodiscard]] T* letGo() noexcept { return std::exchange(item_, nullptr); }
  // A hold taken and given back by a holder that keeps the item's address in a form of its own
  // (`Node`'s tagged pointer).
  static void addHold(T* item) noexcept { retain(item); }
  static void dropHold(T* item) noexcept { release(item); }

 private:
  static void retain(T* item) noexcept;
  static void release(T* item) noexcept;

  T* item_ = nullptr;
};

// By the item held. Templates of their own rather than friends of the class, whose code the units
// take from ItemNode.cpp (see below).
template <class T, class U>
bool operator==(const SharedItem<T>& a, const SharedItem<U>& b) noexcept {
  return a.get() == b.get();
}
template <class T>
bool operator==(const SharedItem<T>& a, std::nullptr_t) noexcept {
  return a.get() == nullptr;
}
template <class T, class U>
std::strong_ordering operator<=>(const SharedItem<T>& a, const SharedItem<U>& b) noexcept {
  return std::compare_three_way()(static_cast<const void*>(a.get()),
                                  static_cast<const void*>(b.get()));
}

// What a weak handle reads its item through: the item while it lives, null once its last holder
// let go. One a watched item, made with the first weak handle to it.
struct ItemWatch {
  std::atomic<const ItemNode*> item{nullptr};
};

// A handle that does not keep its item alive, as `std::weak_ptr` does not: `lock` gives the item
// while some other handle holds it, `expired` tells when none does any more. Reads only.
class WeakItem {
 public:
  WeakItem() noexcept = default;
  template <class U>
  WeakItem(const SharedItem<U>& item)  // NOLINT(google-explicit-constructor)
      : watch_(watchOf(item.get())) {}

  [[nodiscard]] SharedItem<const ItemNode> lock() const;
  [[nodiscard]] bool expired() const {
    return watch_ == nullptr || watch_->item.load(std::memory_order_acquire) == nullptr;
  }
  void reset() noexcept { watch_.reset(); }

 private:
  std::shared_ptr<const ItemWatch> watch_;
};

// The watch of `item`, made on the first call (null for no item). ItemNode.cpp.
std::shared_ptr<const ItemWatch> watchOf(const ItemNode* item);
// The item `watch` watches, with one more hold (`SharedItem::adoptHeld`), or null once the
// item's last holder let go. ItemNode.cpp.
const ItemNode* lockWatched(const ItemWatch* watch);

inline SharedItem<const ItemNode> WeakItem::lock() const {
  return SharedItem<const ItemNode>::adoptHeld(lockWatched(watch_.get()));
}

// Defined with the item (ItemNode.h); a unit that sees only this header calls those.
extern template class SharedItem<ItemNode>;
extern template class SharedItem<const ItemNode>;

using ItemPtr = SharedItem<ItemNode>;
using ConstItemPtr = SharedItem<const ItemNode>;
using WeakConstItemPtr = WeakItem;

}  // namespace kestrow::document

template <class T>
struct std::hash<kestrow::document::SharedItem<T>> {
  std::size_t operator()(const kestrow::document::SharedItem<T>& item) const noexcept {
    return std::hash<const void*>()(item.get());
  }
};
