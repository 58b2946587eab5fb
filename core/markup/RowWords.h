#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::markup {

// The folded words of a processed row: an immutable list shared by reference, read like the
// const std::vector<kf::Text> it stands for. A row derived from the tree shares its item's cached
// words (see `shared`) rather than copying every word of every line. Compared by value.
class RowWords {
 public:
  using Words = std::vector<kf::Text>;

  RowWords() = default;
  // Explicit, so that a choice between a row's words and a freshly cut list reads as a list.
  explicit RowWords(Words words)
      : words_(words.empty() ? nullptr : std::make_shared<const Words>(std::move(words))) {}
  // The list `words` points at, copying nothing; a null pointer is the empty list.
  static RowWords shared(std::shared_ptr<const Words> words) {
    RowWords row;
    row.words_ = std::move(words);
    return row;
  }

  [[nodiscard]] const Words& list() const { return words_ ? *words_ : none(); }
  operator const Words&() const { return list(); }  // NOLINT(google-explicit-constructor)
  [[nodiscard]] Words::const_iterator begin() const { return list().begin(); }
  [[nodiscard]] Words::const_iterator end() const { return list().end(); }
  [[nodiscard]] std::size_t size() const { return list().size(); }
  [[nodiscard]] bool empty() const { return list().empty(); }
  [[nodiscard]] const kf::Text& operator[](std::size_t index) const { return list()[index]; }

  friend bool operator==(const RowWords& a, const RowWords& b) {
    return a.words_ == b.words_ || a.list() == b.list();
  }
  friend bool operator==(const RowWords& a, const Words& b) { return a.list() == b; }

 private:
  static const Words& none() {
    static const Words empty;
    return empty;
  }

  std::shared_ptr<const Words> words_;
};

}  // namespace kestrow::markup
