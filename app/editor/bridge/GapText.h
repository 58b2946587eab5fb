#pragma once

#include <cstddef>

#include "platform/base/Text.h"

namespace kestrow::editor {

// A long text edited where its edits come in, as a page's text is typed into: the room for the
// next edits (the gap) stands where the last one ended, so that an edit near it moves only what
// lies between, not the whole rest of the text. Reading the text whole closes the gap (the rest
// of the text moves once), and the next edit opens it again.
class GapText {
 public:
  GapText() = default;
  // `text` with its `replaced` units at `from` replaced by `inserted`, copied in one pass.
  GapText(const kf::Text& text, std::size_t from, std::size_t replaced, kf::TextView inserted);

  // Replaces the `replaced` units at `from` by `inserted`; `from + replaced` is at most `size()`.
  void replace(std::size_t from, std::size_t replaced, kf::TextView inserted);
  [[nodiscard]] std::size_t size() const { return units_.size() - gapLength_; }
  // The whole text, valid until the next change.
  [[nodiscard]] const kf::Text& text() const;

 private:
  // Moves the gap to `at` (a place in the text) and makes it at least `length` long.
  void openGap(std::size_t at, std::size_t length);

  // The text with the gap's units [gapStart_, gapStart_ + gapLength_) in it. Reading the text
  // closes the gap: it changes how the text is held, not the text.
  mutable kf::Text units_;
  mutable std::size_t gapStart_ = 0;
  mutable std::size_t gapLength_ = 0;
};

}  // namespace kestrow::editor
