#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace kestrow::document {

// A node field that most nodes leave at its default value (type data only headings, moves and
// finds carry; references only directive lines hold), kept out of the node until set: one
// pointer in the node in place of the value. Reading an unset field gives a shared default;
// writing the default, or editing the value back to it, frees the box, so a field is boxed
// exactly while it differs from the default. Copies are deep.
template <class T>
class BoxedValue {
 public:
  BoxedValue() = default;
  explicit BoxedValue(T value) { assign(std::move(value)); }
  BoxedValue(const BoxedValue& other)
      : box_(other.box_ ? std::make_unique<T>(*other.box_) : nullptr) {}
  BoxedValue& operator=(const BoxedValue& other) {
    if (this != &other) box_ = other.box_ ? std::make_unique<T>(*other.box_) : nullptr;
    return *this;
  }
  BoxedValue(BoxedValue&&) noexcept = default;
  BoxedValue& operator=(BoxedValue&&) noexcept = default;
  ~BoxedValue() = default;

  [[nodiscard]] const T& get() const { return box_ ? *box_ : defaultValue(); }
  [[nodiscard]] bool isBoxed() const { return box_ != nullptr; }

  void assign(T value) {
    if (value == defaultValue()) {
      box_.reset();
    } else if (box_) {
      *box_ = std::move(value);
    } else {
      box_ = std::make_unique<T>(std::move(value));
    }
  }

  // Edits the value in place (a default one is made first); the edit may leave it default.
  template <class Edit>
  void modify(Edit&& edit) {
    if (!box_) box_ = std::make_unique<T>();
    std::invoke(std::forward<Edit>(edit), *box_);
    if (*box_ == defaultValue()) box_.reset();
  }

 private:
  static const T& defaultValue() {
    static const T value{};
    return value;
  }

  std::unique_ptr<T> box_;
};

}  // namespace kestrow::document
