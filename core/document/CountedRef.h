#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kestrow::document {

// The count a `CountedRef` keeps in the value it points at. Copying a value starts its copy
// with no holders.
class RefCount {
 public:
  RefCount() noexcept = default;
  RefCount(const RefCount&) noexcept {}
  RefCount& operator=(const RefCount&) noexcept { return *this; }

 private:
  template <class T>
  friend class CountedRef;
  mutable std::atomic<int32_t> holders_{0};
};

// A shared pointer in one pointer's room, for a value holding its own count (a `RefCount`
// member named `refs`): a node keeps one per line, where `std::shared_ptr` takes two. Copies
// may be read and dropped on several threads at once, like those of a shared pointer.
template <class T>
class CountedRef {
 public:
  CountedRef() noexcept = default;
  CountedRef(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  template <class... Args>
  static CountedRef make(Args&&... args) {
    return CountedRef(new T(std::forward<Args>(args)...));
  }
  CountedRef(const CountedRef& other) noexcept : value_(other.value_) { retain(value_); }
  CountedRef& operator=(const CountedRef& other) noexcept {
    retain(other.value_);
    release(std::exchange(value_, other.value_));
    return *this;
  }
  CountedRef(CountedRef&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  CountedRef& operator=(CountedRef&& other) noexcept {
    if (this != &other) release(std::exchange(value_, std::exchange(other.value_, nullptr)));
    return *this;
  }
  ~CountedRef() { release(value_); }

  [[nodiscard]] T* get() const noexcept { return value_; }
  T* operator->() const noexcept { return value_; }
  T& operator*() const noexcept { return *value_; }
  explicit operator bool() const noexcept { return value_ != nullptr; }
  void reset() noexcept { release(std::exchange(value_, nullptr)); }
  // The holders of the value (0 for none), as `std::shared_ptr::use_count` counts them.
  [[nodiscard]] long use_count() const noexcept {  // NOLINT(readability-identifier-naming)
    return value_ ? value_->refs.holders_.load(std::memory_order_acquire) : 0;
  }

  friend bool operator==(const CountedRef& a, const CountedRef& b) noexcept {
    return a.value_ == b.value_;
  }
  friend bool operator==(const CountedRef& a, std::nullptr_t) noexcept {
    return a.value_ == nullptr;
  }

 private:
  explicit CountedRef(T* value) noexcept : value_(value) { retain(value_); }
  static void retain(T* value) noexcept {
    if (value) value->refs.holders_.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(T* value) noexcept {
    if (value && value->refs.holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete value;
  }

  T* value_ = nullptr;
};

}  // namespace kestrow::document
