#pragma once

#include <memory>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// The form findCi and findAllCi search in: each character folded on its own (the default
// folding, no locale) and normalised. Whenever findCi(text, term) finds a match,
// searchFoldedForm(term) occurs in searchFoldedForm(text); the converse does not hold (a match
// must also start and end between characters of the text). Lets a caller rule out many terms
// at once against one text with a multi-pattern matcher before searching for each.
[[nodiscard]] Text searchFoldedForm(TextView text);

// One text searched for many terms: folded once, then each `findAll(term)` answers exactly what
// findAllCi(text, term) does, and `folded()` is searchFoldedForm(text). Borrows `text`, which
// must outlive it and stay unchanged.
class FoldedSearchText {
 public:
  explicit FoldedSearchText(TextView text);
  ~FoldedSearchText();
  FoldedSearchText(FoldedSearchText&&) noexcept;
  FoldedSearchText& operator=(FoldedSearchText&&) noexcept;

  [[nodiscard]] TextView folded() const;
  [[nodiscard]] std::vector<Range> findAll(TextView term) const;

 private:
  struct Folding;
  TextView text_;
  bool ascii_ = false;
  Text lowered_;                      // an ASCII text, lowered
  std::unique_ptr<Folding> folding_;  // any other text, folded by character with its boundaries
};

}  // namespace kf
