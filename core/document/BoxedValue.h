#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace kestrow::document {

// A node field that most nodes leave at its default value (type data only headings, moves and
// finds carry; references only directive lines hold), kept out of the node until set: one
// pointer in the node in place of the value. Reading an unset field gives a shared default;
// writing the default, or editing the value back to it, frees the box, so a field is boxed
// exactly while it differs from the default. Copies share the box until one of them is written
// (a copied tree holds its source's values without a second allocation each); a shared box is
// never written, so copies may be read and dropped on several threads at once.
template <class T>
class BoxedValue {
 public:
  BoxedValue() = default;
  explicit BoxedValue(T value) { assign(std::move(value)); }
  BoxedValue(const BoxedValue& other) noexcept : box_(other.box_) { retain(box_); }
  BoxedValue& operator=(const BoxedValue& other) noexcept {
    retain(other.box_);
    release(std::exchange(box_, other.box_));
    return *this;
  }
  BoxedValue(BoxedValue&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  BoxedValue& operator=(BoxedValue&& other) noexcept {
    if (this != &other) release(std::exchange(box_, std::exchange(other.box_, nullptr)));
    return *this;
  }
  ~BoxedValue() { release(box_); }

  [[nodiscard]] const T& get() const { return box_ ? box_->value : defaultValue(); }
  [[nodiscard]] bool isBoxed() const { return box_ != nullptr; }

  void assign(T value) {
    if (value == defaultValue()) {
      release(std::exchange(box_, nullptr));
    } else if (box_ && soleHolder()) {
      box_->value = std::move(value);
    } else {
      release(std::exchange(box_, new Box(std::move(value))));
    }
  }

  // Edits the value in place (a default one is made first, a shared one copied first); the edit
  // may leave it default.
  template <class Edit>
  void modify(Edit&& edit) {
    if (!box_) {
      box_ = new Box(T{});
    } else if (!soleHolder()) {
      release(std::exchange(box_, new Box(std::as_const(box_->value))));
    }
    std::invoke(std::forward<Edit>(edit), box_->value);
    if (box_->value == defaultValue()) release(std::exchange(box_, nullptr));
  }

 private:
  struct Box {
    explicit Box(T initial) : value(std::move(initial)) {}
    std::atomic<uint32_t> holders{1};
    T value;
  };

  static void retain(Box* box) noexcept {
    if (box != nullptr) box->holders.fetch_add(1, std::memory_order_relaxed);
  }
  // The last holder's release deletes the box, after every other holder's reads of it.
  static void release(Box* box) noexcept {
    if (box != nullptr && box->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box;
  }
  // Whether no copy shares the box: then the write that follows comes after the last reads of
  // the copies dropped on other threads.
  [[nodiscard]] bool soleHolder() const {
    return box_->holders.load(std::memory_order_acquire) == 1;
  }
  static const T& defaultValue() {
    static const T value{};
    return value;
  }

  // Written only while no copy shares it.
  Box* box_ = nullptr;
};

}  // namespace kestrow::document
