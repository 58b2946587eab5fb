#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace kf {

// An immutable list shared by reference: copying one copies a pointer, never the items, so a
// result can hand a long note's lists to every reader at no cost. It reads like a const
// std::vector and converts to one, so a reader that wants a vector of its own copies it then.
// Whoever made the list may change it in place only while no SharedList holds it
// (`shared().use_count()` tells).
template <class T>
class SharedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  SharedList() = default;
  SharedList(std::vector<T> items)  // NOLINT(google-explicit-constructor): a vector is a list
      : items_(std::make_shared<const std::vector<T>>(std::move(items))) {}
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
  explicit SharedList(std::shared_ptr<const std::vector<T>> items) : items_(std::move(items)) {}

  [[nodiscard]] const std::vector<T>& get() const { return items_ != nullptr ? *items_ : none(); }
  operator const std::vector<T>&() const { return get(); }  // NOLINT: reads as the vector
  [[nodiscard]] const std::shared_ptr<const std::vector<T>>& shared() const { return items_; }

  [[nodiscard]] const_iterator begin() const { return get().begin(); }
  [[nodiscard]] const_iterator end() const { return get().end(); }
  [[nodiscard]] size_type size() const { return get().size(); }
  [[nodiscard]] bool empty() const { return get().empty(); }
  [[nodiscard]] const T& operator[](size_type index) const { return get()[index]; }
  [[nodiscard]] const T& front() const { return get().front(); }
  [[nodiscard]] const T& back() const { return get().back(); }

  // Whether the two hold the same list, not a copy of it.
  [[nodiscard]] bool shares(const SharedList& other) const { return items_ == other.items_; }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.items_ == b.items_ || a.get() == b.get();
  }
  friend bool operator==(const SharedList& a, const std::vector<T>& b) { return a.get() == b; }

 private:
  static const std::vector<T>& none() {
    static const std::vector<T> empty;
    return empty;
  }

  std::shared_ptr<const std::vector<T>> items_;
};

}  // namespace kf
