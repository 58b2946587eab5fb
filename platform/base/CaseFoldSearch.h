#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// The form findCi and findAllCi search in: each character folded on its own (the default
// folding, no locale) and normalised. Whenever findCi(text, term) finds a match,
// searchFoldedForm(term) occurs in searchFoldedForm(text); the converse does not hold (a match
// must also start and end between characters of the text). Lets a caller rule out many terms
// at once against one text with a multi-pattern matcher before searching for each.
[[nodiscard]] Text searchFoldedForm(TextView text);

struct FoldedSplice;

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
  // Whether the folded form of `term` occurs in `folded()`: false means `findAll(term)` finds
  // nothing. Told without a copy of an ASCII term; any other term is taken to occur.
  [[nodiscard]] bool mayFind(TextView term) const;

  // The search text of `newText`, which is this text with each of `replaced` (ranges of it,
  // ascending, not overlapping, each starting and ending between characters, as `findAll` gives
  // them) replaced by `replacement`: the same as FoldedSearchText(newText), with only the
  // replacement folded rather than the whole text. This text need no longer exist (newText may
  // be it, rewritten in place); only the folding made of it is read. Nothing when the splice is
  // not proven to fold as the whole would: a splice edge between units that are not both ASCII
  // (where characters may join across it) or inside a CR-LF pair.
  [[nodiscard]] std::optional<FoldedSplice> spliced(TextView newText,
                                                    std::span<const Range> replaced,
                                                    TextView replacement) const;
  // `spliced` written into this search text, which then searches `newText` (borrowed as the
  // constructor borrows its text): where each replacement lies in `folded()`, ascending.
  // Nothing where `spliced` gives nothing, and this is then left as it was. The buffers of one
  // folding are kept for the next, so that a chain of rewrites of one text allocates little.
  [[nodiscard]] std::optional<std::vector<Range>> splice(TextView newText,
                                                         std::span<const Range> replaced,
                                                         TextView replacement);

 private:
  struct Unfolded {};
  // A text not folded yet, for `spliced` to fill in.
  FoldedSearchText(TextView text, Unfolded);

  struct Folding;
  // A copy of this search text, with buffers of its own.
  [[nodiscard]] FoldedSearchText copy() const;
  // `splice` of a text that is not ASCII, into `spareFolding_`.
  [[nodiscard]] bool spliceFolding(TextView newText, std::span<const Range> replaced,
                                   TextView replacement, std::vector<Range>& foldedReplacements);

  TextView text_;
  bool ascii_ = false;
  Text lowered_;                      // an ASCII text, lowered
  std::unique_ptr<Folding> folding_;  // any other text, folded by character with its boundaries
  // What `splice` writes the new folding into before it takes the place of the old one, which
  // then becomes the spare: the last folding's buffers, kept for their capacity.
  Text spareLowered_;
  std::unique_ptr<Folding> spareFolding_;
};

struct FoldedSplice {
  FoldedSearchText text;
  // Where each replacement lies in `text.folded()`, ascending.
  std::vector<Range> foldedReplacements;
};

}  // namespace kf
