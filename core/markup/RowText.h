#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/base/Text.h"

namespace kestrow::markup {

// The text of a processed row: an immutable text shared by reference, read like the const
// kf::Text it stands for. A long note keeps one row per line, and the tree holds the same text
// in its item's content: a row made from an item shares that text (see `shared`), and copies of
// a row share its text, so that a note's lines are held once. An empty text holds nothing.
// Written by assigning another text; compared by value.
class RowText {
 public:
  RowText() = default;
  RowText(kf::Text text)  // NOLINT(google-explicit-constructor): reads as the text
      : text_(text.empty() ? nullptr : std::make_shared<const kf::Text>(std::move(text))) {}
  template <class T>
  requires(std::is_constructible_v<kf::Text, T &&> &&
           !std::is_same_v<std::remove_cvref_t<T>, kf::Text> &&
           !std::is_same_v<std::remove_cvref_t<T>, RowText>)
  RowText(T&& text)  // NOLINT(google-explicit-constructor)
      : RowText(kf::Text(std::forward<T>(text))) {}

  // `text` itself, kept alive by `owner` (the content that holds it), without a copy.
  static RowText shared(std::shared_ptr<const void> owner, const kf::Text& text) {
    RowText row;
    if (!text.empty()) row.text_ = std::shared_ptr<const kf::Text>(std::move(owner), &text);
    return row;
  }

  [[nodiscard]] const kf::Text& get() const { return text_ ? *text_ : none(); }
  operator const kf::Text&() const { return get(); }  // NOLINT: reads as the text
  operator kf::TextView() const { return get(); }     // NOLINT
  // Whether the two hold one text object (then they are equal).
  [[nodiscard]] bool sharesWith(const RowText& other) const { return text_ == other.text_; }

  [[nodiscard]] std::size_t size() const { return get().size(); }
  [[nodiscard]] std::size_t length() const { return get().size(); }
  [[nodiscard]] bool empty() const { return text_ == nullptr || text_->empty(); }
  [[nodiscard]] const char16_t* data() const { return get().data(); }
  [[nodiscard]] const char16_t* c_str() const { return get().c_str(); }
  [[nodiscard]] kf::Text::const_iterator begin() const { return get().begin(); }
  [[nodiscard]] kf::Text::const_iterator end() const { return get().end(); }
  [[nodiscard]] const char16_t& operator[](std::size_t index) const { return get()[index]; }
  [[nodiscard]] const char16_t& front() const { return get().front(); }
  [[nodiscard]] const char16_t& back() const { return get().back(); }
  [[nodiscard]] kf::Text substr(std::size_t position = 0,
                                std::size_t count = kf::Text::npos) const {
    return get().substr(position, count);
  }
  template <class... Args>
  [[nodiscard]] std::size_t find(Args&&... args) const {
    return get().find(std::forward<Args>(args)...);
  }
  template <class Arg>
  [[nodiscard]] bool starts_with(Arg&& prefix) const {
    return get().starts_with(std::forward<Arg>(prefix));
  }
  template <class Arg>
  [[nodiscard]] bool ends_with(Arg&& suffix) const {
    return get().ends_with(std::forward<Arg>(suffix));
  }

  friend bool operator==(const RowText& a, const RowText& b) {
    return a.text_ == b.text_ || kf::TextView(a.get()) == kf::TextView(b.get());
  }
  friend bool operator==(const RowText& a, const kf::Text& b) { return a.get() == b; }
  friend bool operator==(const RowText& a, kf::TextView b) { return kf::TextView(a.get()) == b; }
  friend bool operator==(const RowText& a, const char16_t* b) {
    return kf::TextView(a.get()) == kf::TextView(b);
  }
  friend std::strong_ordering operator<=>(const RowText& a, const RowText& b) {
    return kf::TextView(a.get()) <=> kf::TextView(b.get());
  }

 private:
  static const kf::Text& none() {
    static const kf::Text empty;
    return empty;
  }

  std::shared_ptr<const kf::Text> text_;
};

}  // namespace kestrow::markup
