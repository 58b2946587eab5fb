#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/base/Text.h"

namespace kestrow::document {

// A text a node keeps beside many others and seldom reads, in 16 bytes where a kf::Text takes
// 32: up to three UTF-16 units inline (most line prefixes: "", "+ ", "## "), a longer text in a
// kf::Text of its own. Copies are deep.
class CompactText {
 public:
  CompactText() = default;
  explicit CompactText(kf::TextView text) { assign(text); }
  CompactText(const CompactText& other) { assign(other.view()); }
  CompactText& operator=(const CompactText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  CompactText(CompactText&&) noexcept = default;
  CompactText& operator=(CompactText&&) noexcept = default;
  ~CompactText() = default;

  [[nodiscard]] kf::TextView view() const {
    return long_ ? kf::TextView(*long_) : kf::TextView(units_.data(), size_);
  }
  [[nodiscard]] bool empty() const { return view().empty(); }

  // `text` may view this text's own units.
  void assign(kf::TextView text) {
    if (text.size() > units_.size()) {
      auto made = std::make_unique<kf::Text>(text);
      made->shrink_to_fit();
      long_ = std::move(made);
      size_ = 0;
      return;
    }
    std::array<char16_t, 3> units{};
    text.copy(units.data(), text.size());
    units_ = units;
    size_ = static_cast<uint16_t>(text.size());
    long_.reset();
  }

 private:
  std::unique_ptr<kf::Text> long_;  // null while the text fits inline
  uint16_t size_ = 0;               // of the inline units
  std::array<char16_t, 3> units_{};
};

}  // namespace kestrow::document
