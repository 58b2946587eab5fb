#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/Text.h"

// The typography services the find-and-replace engine derives display text with: the quote
// characters and separators of a language, the typography pass with per-unit source tracking,
// and the superscript form of footnote ordinals.
namespace kestrow::search {

// The quotation marks and number separators of one language. Each quote is one UTF-16 unit.
struct TypographyLocale {
  kf::Text openDoubleQuote = u"\u201C";
  kf::Text closeDoubleQuote = u"\u201D";
  kf::Text openSingleQuote = u"\u2018";
  kf::Text closeSingleQuote = u"\u2019";
  kf::Text groupingSeparator = u",";
  kf::Text decimalSeparator = u".";

  bool operator==(const TypographyLocale&) const = default;

  // The marks of the current locale's language ("de" and "fr" have their own, every other
  // language the English ones) and its number separators.
  static TypographyLocale current();
};

// The output of the typography pass over one stretch, with one range of the input per output
// unit when the pass could track them.
struct TrackedStylization {
  kf::Text text;
  std::optional<std::vector<kf::Range>> trackedSourceRanges;
};

// What the typography pass needs besides the text: `protectedRanges` (code spans) are left as
// they are, the context characters stand just before and after the text in its item, and
// `trimTrailing` removes trailing spaces and tabs.
struct StylizeRequest {
  const TypographyLocale* locale = nullptr;
  std::vector<kf::Range> protectedRanges;
  std::optional<kf::Text> precedingChar;
  std::optional<kf::Text> followingChar;
  bool trimTrailing = false;
};

// The typography pass with source tracking, or nothing when this build has no typography pass;
// the caller then shows the text as it is.
std::optional<TrackedStylization> stylizeTracked(kf::TextView text, const StylizeRequest& request);

// The ordinal in superscript digits; an ordinal below 1 gives "ˣ".
kf::Text superscriptNumber(int64_t ordinal);

}  // namespace kestrow::search
