#pragma once

#include <cstddef>
#include <utility>

#include "platform/base/BoxedOptional.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {

// An immutable text whose copies share one allocation: one pointer where a `kf::Text` takes
// four. An entry holds its item's text for the whole life of a resolver state, and a long note
// makes one entry per line: the lists of entries move and copy those texts on every line-count
// edit.
//
// Reads like a `const kf::Text` (and converts to one and to a view); written by replacing the
// whole text. The empty text holds no allocation. Copies may be read on several threads at once.
class SharedText {
 public:
  SharedText() noexcept = default;
  // Implicit: an entry's text is set from the item's or from a literal.
  SharedText(kf::Text text)  // NOLINT(google-explicit-constructor)
      : text_(text.empty() ? kf::BoxedOptional<kf::Text>()
                           : kf::BoxedOptional<kf::Text>(std::move(text))) {}
  SharedText(kf::TextView text) : SharedText(kf::Text(text)) {}     // NOLINT
  SharedText(const char16_t* text) : SharedText(kf::Text(text)) {}  // NOLINT
  // Shares the text `boxed` holds, copying nothing; an absent or empty text holds nothing.
  explicit SharedText(kf::BoxedOptional<kf::Text> boxed) noexcept
      : text_(boxed && !boxed->empty() ? std::move(boxed) : kf::BoxedOptional<kf::Text>()) {}

  [[nodiscard]] const kf::Text& text() const { return text_ ? *text_ : none(); }
  operator const kf::Text&() const { return text(); }  // NOLINT(google-explicit-constructor)
  operator kf::TextView() const { return text(); }     // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool empty() const { return !text_; }
  [[nodiscard]] std::size_t size() const { return text().size(); }
  [[nodiscard]] std::size_t length() const { return text().size(); }
  [[nodiscard]] const char16_t* data() const { return text().data(); }
  [[nodiscard]] kf::Text::const_iterator begin() const { return text().begin(); }
  [[nodiscard]] kf::Text::const_iterator end() const { return text().end(); }
  [[nodiscard]] const char16_t& operator[](std::size_t at) const { return text()[at]; }
  [[nodiscard]] const char16_t& front() const { return text().front(); }
  [[nodiscard]] const char16_t& back() const { return text().back(); }
  [[nodiscard]] kf::Text substr(std::size_t at, std::size_t count = kf::Text::npos) const {
    return text().substr(at, count);
  }
  [[nodiscard]] std::size_t find(kf::TextView part, std::size_t from = 0) const {
    return text().find(part, from);
  }
  [[nodiscard]] std::size_t find(char16_t unit, std::size_t from = 0) const {
    return text().find(unit, from);
  }
  [[nodiscard]] bool starts_with(
      kf::TextView prefix) const {  // NOLINT(readability-identifier-naming)
    return text().starts_with(prefix);
  }
  [[nodiscard]] bool ends_with(
      kf::TextView suffix) const {  // NOLINT(readability-identifier-naming)
    return text().ends_with(suffix);
  }

  // Whether both are the very same allocation (or both empty): equal without comparing texts.
  [[nodiscard]] bool sharesWith(const SharedText& other) const {
    return text_.sharesWith(other.text_);
  }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_; }
  friend bool operator==(const SharedText& a, const kf::Text& b) { return a.text() == b; }
  friend bool operator==(const SharedText& a, kf::TextView b) { return a.text() == b; }
  friend bool operator==(const SharedText& a, const char16_t* b) { return a.text() == b; }
  friend kf::Text operator+(const SharedText& a, kf::TextView b) {
    kf::Text joined;
    joined.reserve(a.size() + b.size());
    return joined.append(a.text()).append(b);
  }
  friend kf::Text operator+(kf::TextView a, const SharedText& b) {
    kf::Text joined;
    joined.reserve(a.size() + b.size());
    return joined.append(a).append(b.text());
  }

 private:
  static const kf::Text& none() {
    static const kf::Text empty;
    return empty;
  }

  // Empty exactly when the text is, so that equal texts compare without a read of either box
  // when one is empty.
  kf::BoxedOptional<kf::Text> text_;
};

}  // namespace kestrow::resolution
