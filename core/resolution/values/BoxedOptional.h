#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrow::resolution {

template <class T>
class BoxedOptional;

namespace detail {

template <class U>
inline constexpr bool isOptionalLike = false;
template <class U>
inline constexpr bool isOptionalLike<std::optional<U>> = true;
template <class U>
inline constexpr bool isOptionalLike<BoxedOptional<U>> = true;
template <>
inline constexpr bool isOptionalLike<std::nullopt_t> = true;

}  // namespace detail

// An optional value that most holders leave empty, kept out of the holder until set: one
// pointer in place of a whole `std::optional<T>`. A long note makes one resolution entry per
// line, and an entry's rare texts (a display text, a destination, a block's name) would
// otherwise take their full inline size on every line. It reads and writes like the
// `std::optional<T>` it replaces (has_value, *, ->, value_or, emplace, reset, comparison with
// values, with std::optional and with std::nullopt, conversion to std::optional), so code
// written against the optional compiles unchanged. Copies are deep.
template <class T>
class BoxedOptional {
 public:
  using value_type = T;

  BoxedOptional() noexcept = default;
  BoxedOptional(std::nullopt_t) noexcept {}     // NOLINT(google-explicit-constructor)
  BoxedOptional(const std::optional<T>& value)  // NOLINT(google-explicit-constructor)
      : box_(value ? std::make_unique<T>(*value) : nullptr) {}
  BoxedOptional(std::optional<T>&& value)  // NOLINT(google-explicit-constructor)
      : box_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
  template <class U = T>
  requires(std::is_constructible_v<T, U&&> && !detail::isOptionalLike<std::remove_cvref_t<U>>)
      BoxedOptional(U&& value)  // NOLINT(google-explicit-constructor)
      : box_(std::make_unique<T>(std::forward<U>(value))) {}

  BoxedOptional(const BoxedOptional& other)
      : box_(other.box_ ? std::make_unique<T>(*other.box_) : nullptr) {}
  BoxedOptional& operator=(const BoxedOptional& other) {
    if (this == &other) return *this;
    if (!other.box_) {
      box_.reset();
    } else if (box_) {
      *box_ = *other.box_;
    } else {
      box_ = std::make_unique<T>(*other.box_);
    }
    return *this;
  }
  BoxedOptional(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
  ~BoxedOptional() = default;

  BoxedOptional& operator=(std::nullopt_t) noexcept {
    box_.reset();
    return *this;
  }

  [[nodiscard]] bool has_value() const noexcept { return box_ != nullptr; }
  explicit operator bool() const noexcept { return box_ != nullptr; }

  const T& operator*() const { return *box_; }
  T& operator*() { return *box_; }
  const T* operator->() const { return box_.get(); }
  T* operator->() { return box_.get(); }

  [[nodiscard]] const T& value() const {
    if (!box_) throw std::bad_optional_access();
    return *box_;
  }
  [[nodiscard]] T& value() {
    if (!box_) throw std::bad_optional_access();
    return *box_;
  }
  template <class U>
  [[nodiscard]] T value_or(U&& fallback) const {
    return box_ ? *box_ : static_cast<T>(std::forward<U>(fallback));
  }

  void reset() noexcept { box_.reset(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    box_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *box_;
  }

  // A copy as the plain optional, for code that keeps or passes one.
  operator std::optional<T>() const {  // NOLINT(google-explicit-constructor)
    return box_ ? std::optional<T>(*box_) : std::nullopt;
  }

  friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
    if (!a.box_ || !b.box_) return a.box_ == b.box_;
    return *a.box_ == *b.box_;
  }
  friend bool operator==(const BoxedOptional& a, std::nullopt_t) noexcept { return !a.box_; }
  friend bool operator==(const BoxedOptional& a, const std::optional<T>& b) {
    if (!a.box_ || !b) return !a.box_ && !b;
    return *a.box_ == *b;
  }
  // A value of T or one a T is made from ("text", a text view).
  template <class U>
  requires(!detail::isOptionalLike<U> && std::is_constructible_v<T, const U&>) friend bool
  operator==(const BoxedOptional& a, const U& b) {
    return a.box_ && *a.box_ == b;
  }

 private:
  std::unique_ptr<T> box_;
};

}  // namespace kestrow::resolution
