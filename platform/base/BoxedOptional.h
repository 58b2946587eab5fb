#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kf {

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
// pointer in place of a whole `std::optional<T>`. A long note makes a row per line in several
// lists (resolution entries, processed items), and a row's rare texts (a display text, a
// destination, a block's name) would otherwise take their full inline size on every line. It reads
// like the `std::optional<T>` it replaces (has_value, *, ->, value, value_or, comparison with
// values, with std::optional and with std::nullopt, conversion to std::optional) and is written by
// replacing its value (assignment, emplace, reset), so code written against the optional compiles
// unchanged.
//
// A value some holder shares is never changed in place, so copies share it: every line of a
// block holds the block's one name, and copying a list of entries copies no text. Sharing is
// invisible to its holders (a copy is an independent value: writing one replaces its value and
// leaves the other), and copies may be read, copied and dropped on several threads at once. Only
// `assignToEach` of a plain value and `writableWhenHeldBy` change a value in place, and only when
// the holders the caller knows are all the holders there are.
template <class T>
class BoxedOptional {
 public:
  using value_type = T;

  BoxedOptional() noexcept = default;
  BoxedOptional(std::nullopt_t) noexcept {}     // NOLINT(google-explicit-constructor)
  BoxedOptional(const std::optional<T>& value)  // NOLINT(google-explicit-constructor)
      : box_(value ? new Box{.value = *value} : nullptr) {}
  BoxedOptional(std::optional<T>&& value)  // NOLINT(google-explicit-constructor)
      : box_(value ? new Box{.value = std::move(*value)} : nullptr) {}
  template <class U = T>
  requires(std::is_constructible_v<T, U&&> && !detail::isOptionalLike<std::remove_cvref_t<U>>)
      BoxedOptional(U&& value)  // NOLINT(google-explicit-constructor)
      : box_(new Box{.value = T(std::forward<U>(value))}) {}

  BoxedOptional(const BoxedOptional& other) noexcept : box_(other.box_) { retain(box_); }
  BoxedOptional& operator=(const BoxedOptional& other) noexcept {
    retain(other.box_);
    release(std::exchange(box_, other.box_));
    return *this;
  }
  BoxedOptional(BoxedOptional&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  // Takes the value of `other` and leaves it the value this held, for it to let go of: moving
  // into an empty holder leaves `other` empty. Two pointer copies and no branch, so that a
  // list of entries shifting over slots already moved from moves each holder cheaply.
  BoxedOptional& operator=(BoxedOptional&& other) noexcept {
    std::swap(box_, other.box_);
    return *this;
  }
  ~BoxedOptional() { release(box_); }

  BoxedOptional& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }

  [[nodiscard]] bool has_value() const noexcept { return box_ != nullptr; }
  explicit operator bool() const noexcept { return box_ != nullptr; }

  const T& operator*() const { return box_->value; }
  const T* operator->() const { return &box_->value; }

  [[nodiscard]] const T& value() const {
    if (!box_) throw std::bad_optional_access();
    return box_->value;
  }
  template <class U>
  [[nodiscard]] T value_or(U&& fallback) const {
    return box_ ? box_->value : static_cast<T>(std::forward<U>(fallback));
  }

  void reset() noexcept { release(std::exchange(box_, nullptr)); }
  template <class... Args>
  const T& emplace(Args&&... args) {
    Box* made = new Box{.value = T(std::forward<Args>(args)...)};
    release(std::exchange(box_, made));
    return box_->value;
  }

  // Whether both hold the very same value (or both none): equal without comparing values.
  [[nodiscard]] bool sharesWith(const BoxedOptional& other) const noexcept {
    return box_ == other.box_;
  }

  // The value, to be changed in place, when exactly `holders` holders hold it (this one among
  // them); null when none is held or it has more holders or fewer. The caller must know every
  // one of them (the rows of a block sharing its box, say): they all read the change, and as
  // no other holder can read the value, the change is invisible elsewhere.
  [[nodiscard]] T* writableWhenHeldBy(uint32_t holders) noexcept {
    // The other holders' reads of the value, before they let go of it, come before the change.
    if (box_ == nullptr || box_->holders.load(std::memory_order_acquire) != holders) return nullptr;
    return &box_->value;
  }

  // Gives every holder that `holderOf(element)` names among `elements` (a range read twice; a
  // null pointer names none) the value of `value`, as assigning it to each in turn would. The
  // holder counts change once for `value` and once per stretch of holders that shared a former
  // value, not once a holder: the lines of a block taking its new value cost a store a line.
  template <class Elements, class HolderOf>
  static void assignToEach(Elements&& elements, HolderOf&& holderOf, const BoxedOptional& value) {
    // Counted first, so that `value` is held for all of them before any former value goes (a
    // holder may hold `value` already).
    uint32_t count = 0;
    for (auto& element : elements) count += holderOf(element) != nullptr ? 1 : 0;
    assignCounted(elements, holderOf, value, count);
  }

  // `assignToEach` of a value not boxed yet. When the holders all hold one value that no holder
  // elsewhere shares, that value is overwritten where it lies (a text reuses its room), so that
  // the lines of a block that moved, which hold its former value alone, take the new one with no
  // allocation; as nobody else can read the value, the overwrite is invisible.
  template <class Elements, class HolderOf>
  static void assignToEach(Elements&& elements, HolderOf&& holderOf, const T& value) {
    uint32_t count = 0;
    Box* only = nullptr;
    bool oneValue = true;
    for (auto& element : elements) {
      const BoxedOptional* const holder = holderOf(element);
      if (holder == nullptr) continue;
      if (count++ == 0) only = holder->box_;
      oneValue = oneValue && holder->box_ == only;
    }
    // The other holders' reads of the value come before their release of it.
    if (oneValue && only != nullptr && only->holders.load(std::memory_order_acquire) == count) {
      only->value = value;
      return;
    }
    assignCounted(elements, holderOf, BoxedOptional(value), count);
  }

  // A copy as the plain optional, for code that keeps or passes one.
  operator std::optional<T>() const {  // NOLINT(google-explicit-constructor)
    return box_ ? std::optional<T>(box_->value) : std::nullopt;
  }

  friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
    if (!a.box_ || !b.box_) return a.box_ == b.box_;
    return a.box_ == b.box_ || a.box_->value == b.box_->value;
  }
  friend bool operator==(const BoxedOptional& a, std::nullopt_t) noexcept { return !a.box_; }
  friend bool operator==(const BoxedOptional& a, const std::optional<T>& b) {
    if (!a.box_ || !b) return !a.box_ && !b;
    return a.box_->value == *b;
  }
  // A value of T or one a T is made from ("text", a text view).
  template <class U>
  requires(!detail::isOptionalLike<U> && std::is_constructible_v<T, const U&>) friend bool
  operator==(const BoxedOptional& a, const U& b) {
    return a.box_ && a.box_->value == b;
  }

 private:
  // The shared value and the number of holders. The value changes only while its holders are
  // all known to one writer (see `assignToEach`).
  struct Box {
    std::atomic<uint32_t> holders{1};
    T value;
  };

  // The second pass of `assignToEach`, with the `count` holders among `elements` counted.
  template <class Elements, class HolderOf>
  static void assignCounted(Elements& elements, HolderOf& holderOf, const BoxedOptional& value,
                            uint32_t count) {
    if (count == 0) return;
    if (value.box_ != nullptr) value.box_->holders.fetch_add(count, std::memory_order_relaxed);
    Box* former = nullptr;
    uint32_t formerHolders = 0;
    for (auto& element : elements) {
      BoxedOptional* const holder = holderOf(element);
      if (holder == nullptr) continue;
      Box* const was = std::exchange(holder->box_, value.box_);
      if (was != former) {
        release(former, formerHolders);
        former = was;
        formerHolders = 0;
      }
      ++formerHolders;
    }
    release(former, formerHolders);
  }

  static void retain(Box* box) noexcept {
    if (box != nullptr) box->holders.fetch_add(1, std::memory_order_relaxed);
  }
  // The last holder's release deletes the box, after every other holder's reads of it.
  static void release(Box* box) noexcept { release(box, 1); }
  // `count` holders let go at once.
  static void release(Box* box, uint32_t count) noexcept {
    if (box != nullptr && count != 0 &&
        box->holders.fetch_sub(count, std::memory_order_acq_rel) == count) {
      delete box;
    }
  }

  Box* box_ = nullptr;
};

}  // namespace kf
