#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::search {

// A text with the forms the note-list filter searches it in, each made the first time it is
// asked for and kept for every later search of the same text: folded character by character
// (the default folding, as `kf::findAllCi` folds), and cut into non-empty lines of folded words.
// A text of ASCII alone is searched as it stands and never needs them. Owns its text; not
// copied. Main thread, or one thread at a time.
class SearchableText {
 public:
  explicit SearchableText(kf::Text text);
  SearchableText(const SearchableText&) = delete;
  SearchableText& operator=(const SearchableText&) = delete;

  [[nodiscard]] const kf::Text& text() const { return text_; }
  [[nodiscard]] bool isAscii() const { return isAscii_; }

  // The text folded character by character as `kf::findAllCi` folds it (`kf::searchFoldedForm`
  // of the whole text), with the places where a character's folding starts (and the end).
  struct Folded {
    kf::Text units;
    // One flag a unit of `units` and one for the end: whether a character's folding starts
    // there.
    std::vector<bool> boundaries;
  };
  [[nodiscard]] const Folded& folded();
  // Whether `foldedTerm` (a term's `kf::searchFoldedForm`) occurs in `folded()` starting and
  // ending between characters: whether `kf::findAllCi(text(), term)` finds a match.
  [[nodiscard]] bool holdsFolded(kf::TextView foldedTerm);

  // The words of every non-empty line (`FuzzyMatcher::nonEmptyLines`), as `FuzzyMatcher::words`
  // cuts and folds them, each folded once more as the folded prefix test compares them. The
  // words lie end to end in `units`: word `i` ends at `wordEnds[i]` and starts where the one
  // before it ends; line `k` holds the words up to `lineEnds[k]` (exclusive), from the end of
  // the line before it.
  struct LineWords {
    kf::Text units;
    std::vector<uint32_t> wordEnds;
    std::vector<uint32_t> lineEnds;
  };
  [[nodiscard]] const LineWords& lineWords();

 private:
  kf::Text text_;
  bool isAscii_ = false;
  std::unique_ptr<Folded> folded_;
  std::unique_ptr<LineWords> lineWords_;
};

}  // namespace kestrow::search
