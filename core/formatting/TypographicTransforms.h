#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/formatting/StylizationRangeMap.h"
#include "core/formatting/TypographyLocale.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {

// A colour as three components from 0 to 1.
struct StylizationColor {
  double red = 0;
  double green = 0;
  double blue = 0;

  bool operator==(const StylizationColor&) const = default;

  // "#" and six upper-case hexadecimal digits, each component times 255 truncated toward zero.
  [[nodiscard]] kf::Text hexString() const;
};

// Something the stylizer found in the stylized text. The only kind is a colour swatch: `range`
// covers a colour code, "#" included, in the stylized text.
struct StylizationAnnotation {
  enum class Kind { colorSwatch };

  Kind kind = Kind::colorSwatch;
  kf::Range range;
  StylizationColor color;

  bool operator==(const StylizationAnnotation&) const = default;

  [[nodiscard]] static StylizationAnnotation colorSwatch(kf::Range range, StylizationColor color) {
    return {.kind = Kind::colorSwatch, .range = range, .color = color};
  }
};

// A character (grapheme cluster) standing just outside a text, or none.
using ContextCharacter = std::optional<kf::Text>;

struct TextReplacementPair {
  kf::TextView text;
  kf::TextView replacement;
};

}  // namespace kestrow::formatting

// The single steps of the stylization pipeline. Each takes the text the step before produced and
// the stylization's map, returns the new text and records in the map what it changed (shifts at
// exact source offsets; per-unit ranges only when the map tracks). The find-and-replace engine
// calls them one by one in the pipeline's order. Pure functions, safe on any thread.
namespace kestrow::formatting::TextStylizer {

inline constexpr std::array<TextReplacementPair, 5> arrowReplacements{{
    {u"<=>", u"\u21D4"},
    {u"<->", u"\u2194"},
    {u"=>", u"\u21D2"},
    {u"->", u"\u2192"},
    {u"<-", u"\u2190"},
}};

inline constexpr std::array<TextReplacementPair, 6> symbolReplacements{{
    {u"(tm)", u"\u2122"},
    {u"(TM)", u"\u2122"},
    {u"(c)", u"\u00A9"},
    {u"(C)", u"\u00A9"},
    {u"(r)", u"\u00AE"},
    {u"(R)", u"\u00AE"},
}};

inline constexpr std::array<TextReplacementPair, 15> fractionReplacements{{
    {u"1/2", u"\u00BD"},
    {u"1/4", u"\u00BC"},
    {u"3/4", u"\u00BE"},
    {u"1/3", u"\u2153"},
    {u"2/3", u"\u2154"},
    {u"1/5", u"\u2155"},
    {u"2/5", u"\u2156"},
    {u"3/5", u"\u2157"},
    {u"4/5", u"\u2158"},
    {u"1/6", u"\u2159"},
    {u"5/6", u"\u215A"},
    {u"1/8", u"\u215B"},
    {u"3/8", u"\u215C"},
    {u"5/8", u"\u215D"},
    {u"7/8", u"\u215E"},
}};

// Whether the folded, character-aligned search for the ASCII `term` (whose first unit has no other
// spelling, as "(", "<", "=" and "-") may find anything in `text`, told from its units without
// folding a copy; false means it finds nothing.
[[nodiscard]] bool mayMatchIgnoringCase(kf::TextView text, kf::TextView term);

// Runs of two or more blanks (spaces and tabs, in any mix) become one space; a single blank stays
// as it is. The space keeps the source offset of the run's first blank.
[[nodiscard]] kf::Text collapseWhitespace(kf::TextView text, RangeMap& map);

// Drops the blanks at the end of the text.
[[nodiscard]] kf::Text trimTrailingWhitespace(kf::TextView text, RangeMap& map);

// "<=>", "<->", "=>", "->" and "<-" become arrows, except near a "://" (an arrow starting at most
// five units after one, or up to two before it), so web addresses stay as typed.
[[nodiscard]] kf::Text replaceArrows(kf::TextView text, RangeMap& map);

// "(tm)", "(c)" and "(r)" in any letter case become ™, © and ®.
[[nodiscard]] kf::Text replaceSymbols(kf::TextView text, RangeMap& map);

// Every occurrence of `find` that no decimal digit touches becomes `replacement` ("1/2" → "½",
// but "11/2" and "1/25" stay).
[[nodiscard]] kf::Text replaceStandalone(kf::TextView text, kf::TextView find,
                                         kf::TextView replacement, RangeMap& map);

// A hyphen-minus between two numeric scalars becomes an en dash ("2024-01-15" → "2024–01–15").
// Keeps the length; records nothing.
[[nodiscard]] kf::Text enDashNumberRanges(kf::TextView text, RangeMap& map);

// "3x4" and "1920 x 1080" take ×, "5 - 3" takes − (a digit serves one match only, so in
// "1 - 2 - 3" only the first hyphen changes). Keeps the length; records nothing.
[[nodiscard]] kf::Text mathOperators(kf::TextView text, RangeMap& map);

// Three dots become …, two hyphens — (of a longer run only the last two), straight quotes the
// locale's marks, and an apostrophe between letters ’ in every locale. `precedingChar` and
// `followingChar` stand just outside the text where it is embedded.
[[nodiscard]] kf::Text smartPunctuation(kf::TextView text, const TypographyLocale& locale,
                                        RangeMap& map, const ContextCharacter& precedingChar,
                                        const ContextCharacter& followingChar);

// Whether a quote at `index` of `characters` opens: the character before it (or
// `precedingChar` at the start; none at all opens) is whitespace or one of ( [ { — –.
[[nodiscard]] bool isOpeningContext(const std::vector<kf::TextView>& characters, size_t index,
                                    const ContextCharacter& precedingChar);

// The colour codes ("#" and three or six hexadecimal digits, ending at a word boundary) in text
// order, skipping those that start inside one of `excluded`.
[[nodiscard]] std::vector<StylizationAnnotation> colorSwatches(
    kf::TextView text, const std::vector<kf::Range>& excluded = {});

// The colour of a code of three or six hexadecimal digits, with or without its "#".
[[nodiscard]] std::optional<StylizationColor> parseHexColor(kf::TextView code);

}  // namespace kestrow::formatting::TextStylizer

namespace kestrow::formatting {

// The web address an item's whole text consists of (surrounding whitespace and one pair of angle
// brackets allowed): an http or https link and nothing else. Absent for anything else.
[[nodiscard]] std::optional<kf::Text> soleURL(kf::TextView text);

// The key fuzzy matching compares words by: lower-cased in en_US_POSIX, diacritics stripped,
// final sigma made an ordinary sigma.
[[nodiscard]] kf::Text foldedForFuzzyMatch(kf::TextView text);

}  // namespace kestrow::formatting
