/*
 * Pins down the single typographic rules: blanks, dashes, dots, arrows, symbols, fractions, number
 * signs and quotes, followed by colour codes, sole web links and fuzzy folding. Most tables run
 * through the whole stylization, so an expected string shows the rules acting together and in
 * their order, not one rule alone. A random test calls the symbol and arrow rules directly and
 * checks them against a folded search for each pair.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/formatting/TextStylizer.h"
#include "core/formatting/TypographicTransforms.h"
#include "platform/base/CaseFold.h"

namespace {

using namespace kestrow::formatting;

const TypographyLocale english = TypographyLocale::resolve("en_US");
const TypographyLocale german = TypographyLocale::resolve("de_DE");
const TypographyLocale french = TypographyLocale::resolve("fr_FR");

// Input and expected output under the English locale.
struct Case {
  std::u16string text;
  std::u16string stylized;
};

// Trailing blanks are kept, so that rows can show what happens to them; the context characters
// stay at their defaults.
kf::Text stylized(kf::TextView text, const TypographyLocale& locale = english) {
  return TextStylizer::stylize(text, locale, {.trimTrailing = false}).text;
}

TEST(TextStylizer, collapsesBlankRunsOnly) {
  // A run of two or more blanks or tabs becomes one space, while a lone tab stays a tab. Line
  // feeds and no-break spaces do not count as blanks here. In the row with U+0301 the first blank
  // carries the mark and is no longer a plain blank, so there is no run to collapse.
  const Case cases[] = {
      {u"a  b", u"a b"},
      {u"a\tb", u"a\tb"},
      {u"a \t b", u"a b"},
      {u"  x", u" x"},
      {u"a\n\nb", u"a\n\nb"},
      {u"a \u0301 b", u"a \u0301 b"},
      {u"a\u00A0\u00A0b", u"a\u00A0\u00A0b"},
      {u"a\t\tb", u"a b"},
      {u"a b\tc d ", u"a b\tc d "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(stylized(c.text), c.stylized);
  }
}

TEST(TextStylizer, replacesDashesDotsArrowsSymbolsAndFractions) {
  // Hyphens pair up from the right and dots from the left: "a---b" keeps its first hyphen, "...."
  // its last dot. Of four hyphens only the last two become a dash. A fraction must have no digit
  // touching it, so "13/45" does not turn its inner "3/4" into a sign, though a letter in front,
  // as in "x1/4", is allowed.
  const Case cases[] = {
      {u"a---b", u"a-\u2014b"},
      {u"a----b", u"a--\u2014b"},
      {u"--", u"\u2014"},
      {u"-", u"-"},
      {u"....", u"\u2026."},
      {u"......", u"\u2026\u2026"},
      {u"..", u".."},
      {u"a. b.. c-d", u"a. b.. c-d"},
      {u".\u0301..", u".\u0301.."},  // the first dot carries a mark
      {u"-\u0301-", u"-\u0301-"},
      {u"a <=> b <-> c => d -> e <- f", u"a \u21D4 b \u2194 c \u21D2 d \u2192 e \u2190 f"},
      {u"(tm) (Tm) (TM) (c) (C) (r) (R)", u"\u2122 \u2122 \u2122 \u00A9 \u00A9 \u00AE \u00AE"},
      {u"(see above) (HOME-12) (", u"(see above) (HOME-12) ("},
      {u"(x) then (c)", u"(x) then \u00A9"},
      {u"1/2 x1/4 3/4 1/3 2/3 1/5 2/5 3/5 4/5 1/6 5/6 1/8 3/8 5/8 7/8",
       u"\u00BD x\u00BC \u00BE \u2153 \u2154 \u2155 \u2156 \u2157 \u2158 \u2159 \u215A \u215B "
       u"\u215C \u215D \u215E"},
      {u"11/2 1/25 13/45", u"11/2 1/25 13/45"},
      {u"\U0001F600"
       u"1/2\U0001F600",
       u"\U0001F600\u00BD\U0001F600"},
      {u"\u0661"
       u"1/2",
       u"\u0661"
       u"1/2"},                      // an Arabic-Indic digit touches it
      {u"1/2\u0301", u"1/2\u0301"},  // the "2" carries a mark: no whole match
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(stylized(c.text), c.stylized);
  }
}

// Arrows and symbols are searched for by folded, character-aligned matching: wherever a text comes
// back unchanged (and, for arrows, holds no web address), no pair's folded search finds anything
// in it. The fragments put the pairs' first units before letters, marks, other cases, look-alikes
// and the text's end.
TEST(TextStylizer, pairReplacementsPassOverOnlyTextsNoPairMatches) {
  // U+0301 and U+0338 join the unit before them into one character, so a ">" or ")" followed by
  // one no longer completes a pair. U+212A folds to a plain "k" and U+0130 can fold to two units,
  // which would upset a search that takes folded and source positions to be the same.
  const std::vector<kf::Text> fragments = {
      u"(",      u")",      u"t",      u"T",      u"m",          u"M",      u"c",      u"C",
      u"r",      u"R",      u"a",      u" ",      u"(s",         u"\u0301", u"\u0163", u"\uff54",
      u"\u24e3", u"\u017f", u"\u212a", u"\u0130", u"\U0001F44D", u"\r\n",   u"1",      u"<",
      u"=",      u">",      u"-",      u"\uff1e", u"\u0338"};
  std::mt19937 random(4343);
  int unchanged = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    kf::Text text;
    const int count = std::uniform_int_distribution<int>(1, 8)(random);
    for (int k = 0; k < count; ++k) text += fragments[random() % fragments.size()];
    SCOPED_TRACE(kf::toUtf8(text));
    // Not a tracking map; only the returned text matters here.
    RangeMap map;
    // Checked in one direction only: a changed text says nothing about what the rule might have
    // passed over.
    if (TextStylizer::replaceSymbols(text, map) == text) {
      ++unchanged;
      for (const TextReplacementPair& pair : TextStylizer::symbolReplacements) {
        EXPECT_TRUE(kf::findAllCi(text, pair.text).empty()) << kf::toUtf8(pair.text);
      }
    }
    // No fragment holds a colon or a slash, so "://" cannot arise and the exception for web
    // addresses never applies. An unchanged text therefore has to be free of arrows.
    if (TextStylizer::replaceArrows(text, map) == text) {
      for (const TextReplacementPair& pair : TextStylizer::arrowReplacements) {
        EXPECT_TRUE(kf::findAllCi(text, pair.text).empty()) << kf::toUtf8(pair.text);
      }
    }
  }
  // Guards the loop against passing with hardly any unchanged text to search.
  EXPECT_GT(unchanged, 5000);
}

TEST(TextStylizer, leavesArrowsInsideWebAddressesNearTheScheme) {
  // The rows fit a window of ten units that opens five before the arrow, or at 0 if that is
  // nearer, and must hold all of "://". In "abcdef->b ://" the arrow is at 6 and the window covers
  // 1 to 10, but the scheme mark runs from 10 to 12, so the arrow is replaced. In "a->b ://" the
  // window covers 0 to 9 and the mark at 5 to 7 lies inside, so it is kept.
  const Case cases[] = {
      {u"http://->x", u"http://->x"},    // starts right after "://"
      {u"ab->://", u"ab->://"},          // two units before it
      {u"a://bc->", u"a://bc->"},        // five units after its start
      {u"a://bcd->", u"a://bcd\u2192"},  // six units after
      {u"https://x.org/a/b/c/d->e", u"https://x.org/a/b/c/d\u2192e"},
      {u"abcdef->b ://", u"abcdef\u2192b ://"},  // four units before it
      {u"a->b ://", u"a->b ://"},                // the window is ten units even at the start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(stylized(c.text), c.stylized);
  }
}

TEST(TextStylizer, setsNumberDashesAndOperators) {
  // A hyphen between digits only looks at its neighbours, so both hyphens of a date change. The
  // minus and the times sign use up the digits they match: in "1 - 2 - 3" the 2 belongs to the
  // first match, which leaves the second hyphen without a left digit, and "2x3x4" works the same
  // way. Only the nearest digit on each side counts, hence "0x1F" changes too. Digits such as
  // U+1D7D1 take two units, so neighbours must be read as whole scalars.
  const Case cases[] = {
      {u"2024-01-15", u"2024\u201301\u201315"},
      {u"5-7", u"5\u20137"},
      {u"\u00BD-\u0663", u"\u00BD\u2013\u0663"},  // numeric scalars of any kind
      {u"5 -7", u"5 -7"},
      {u"a-b", u"a-b"},
      {u"5 - 3", u"5 \u2212 3"},
      {u"1 - 2 - 3", u"1 \u2212 2 - 3"},
      {u"3x4", u"3\u00D74"},
      {u"1920 x 1080", u"1920 \u00D7 1080"},
      {u"0x1F", u"0\u00D71F"},
      {u"3X4", u"3X4"},
      {u"2x3x4", u"2\u00D73x4"},
      // Digits of other scripts, one unit or a surrogate pair each.
      {u"\u0663x\u0664", u"\u0663\u00D7\u0664"},
      {u"\uFF13 x \uFF14", u"\uFF13 \u00D7 \uFF14"},
      {u"\U0001D7D1 x \U0001D7D2", u"\U0001D7D1 \u00D7 \U0001D7D2"},
      {u"\u0663 - \u0664", u"\u0663 \u2212 \u0664"},
      {u"\U0001D7D1 - \U0001D7D2", u"\U0001D7D1 \u2212 \U0001D7D2"},
      // An "x" or a " - " with no digit around it, or digits apart from them.
      {u"next text - plain", u"next text - plain"},
      {u"box 3 of the next", u"box 3 of the next"},
      {u"x 4", u"x 4"},
      {u"3 -", u"3 -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(stylized(c.text), c.stylized);
  }
}

TEST(TextStylizer, curlsQuotesByLocaleAndContext) {
  struct QuoteCase {
    const TypographyLocale* locale;
    std::u16string text;
    ContextCharacter precedingChar;
    ContextCharacter followingChar;
    std::u16string stylized;
  };
  // The context characters stand in for text beyond either end, so a lone quote after "a" closes
  // and one after a blank opens. Between letters a single quote is an apostrophe, U+2019, in all
  // three locales, even though German closes single quotes with U+2018.
  const QuoteCase cases[] = {
      {&german, u"er sagte \"Hallo\" und ging", {}, {}, u"er sagte \u201EHallo\u201C und ging"},
      {&french, u"il dit \"bonjour\"", {}, {}, u"il dit \u00ABbonjour\u00BB"},
      {&english,
       u"\"a\" (\"b\") [\"c\"] {\"d\"}",
       {},
       {},
       u"\u201Ca\u201D (\u201Cb\u201D) [\u201Cc\u201D] {\u201Cd\u201D}"},
      {&english,
       u"x\u2014\"y\" x\u2013\"y\"",
       {},
       {},
       u"x\u2014\u201Cy\u201D x\u2013\u201Cy\u201D"},
      // Two hyphens before a quote are still hyphens when the quote is decided.
      {&english, u"x--\"y\"", {}, {}, u"x\u2014\u201Dy\u201D"},
      {&english, u"\"", u"a", {}, u"\u201D"},
      {&english, u"\"", u" ", {}, u"\u201C"},
      {&english, u"don't", {}, {}, u"don\u2019t"},
      {&german, u"don't", {}, {}, u"don\u2019t"},
      {&french, u"l'eau", {}, {}, u"l\u2019eau"},
      {&english, u"'90s", {}, {}, u"\u201890s"},
      {&german, u"'x'", {}, {}, u"\u201Ax\u2018"},
      {&english, u"rock'", {}, u"n", u"rock\u2019"},
      {&english, u"rock'", {}, u" ", u"rock\u2019"},
      {&english, u"rock' ", {}, {}, u"rock\u2019 "},
      {&english, u"'s", u"d", {}, u"\u2019s"},
      {&english, u"x 's", {}, {}, u"x \u2018s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(TextStylizer::stylize(c.text, *c.locale,
                                    {.precedingChar = c.precedingChar,
                                     .followingChar = c.followingChar,
                                     .trimTrailing = false})
                  .text,
              c.stylized);
  }
}

TEST(TextStylizer, findsColourCodesAtWordEnds) {
  using TextStylizer::colorSwatches;
  // "#fff" starts at 4 and "#FF8800" at 13; the full stop after it ends the code without being
  // part of it. The leading "fff" has no "#" and is passed over.
  const auto swatches = colorSwatches(u"fff #fff and #FF8800.");
  ASSERT_EQ(swatches.size(), 2u);
  EXPECT_EQ(swatches[0], StylizationAnnotation::colorSwatch({.location = 4, .length = 4},
                                                            {.red = 1, .green = 1, .blue = 1}));
  EXPECT_EQ(swatches[1].range, (kf::Range{.location = 13, .length = 7}));
  EXPECT_EQ(swatches[1].color, (StylizationColor{.red = 1, .green = 136.0 / 255, .blue = 0}));
  struct CountCase {
    std::u16string text;
    size_t count;
  };
  // Exactly three or six hex digits must be followed by something other than a letter, digit or
  // underscore. Nothing is asked of what comes before the "#", so "x#abc" counts.
  const CountCase cases[] = {
      {u"#1234567", 0}, {u"#abcg", 0}, {u"#abc_", 0},    {u"#abc1", 0},
      {u"x#abc", 1},    {u"#abcd", 0}, {u"#ABCDEF-", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(colorSwatches(c.text).size(), c.count);
  }
  // What decides is whether the "#" itself is protected. It is unit 2 here, so r(2, 1) hides the
  // code, while the next range covers only the three digits and does not.
  EXPECT_TRUE(colorSwatches(u"a #fff", {{.location = 2, .length = 1}}).empty());
  EXPECT_EQ(colorSwatches(u"a #fff", {{.location = 3, .length = 3}}).size(), 1u);
}

TEST(TextStylizer, parsesHexColoursAndWritesThemBack) {
  using TextStylizer::parseHexColor;
  EXPECT_EQ(parseHexColor(u"#fff"), (StylizationColor{.red = 1, .green = 1, .blue = 1}));
  EXPECT_EQ(parseHexColor(u"FF8800"), (StylizationColor{.red = 1, .green = 136.0 / 255}));
  // Short codes double each digit, a1b giving aa11bb.
  EXPECT_EQ(parseHexColor(u"#a1b"), parseHexColor(u"#aa11bb"));
  EXPECT_EQ(parseHexColor(u"#ffff"), std::nullopt);
  EXPECT_EQ(parseHexColor(u"#ggg"), std::nullopt);
  EXPECT_EQ(parseHexColor(u""), std::nullopt);
  // Only codes in the written form, "#" and six uppercase digits, can come back unchanged; "#fff"
  // would return as "#FFFFFF". The middle values check that channels kept as fractions round back
  // to the same byte.
  for (const kf::TextView code : {u"#FF8800", u"#000000", u"#0A0B0C", u"#FFFFFF", u"#7F8081"}) {
    SCOPED_TRACE(kf::toUtf8(code));
    EXPECT_EQ(parseHexColor(code)->hexString(), code);
  }
}

TEST(SoleUrl, acceptsOneWholeWebLinkOnly) {
  struct UrlCase {
    std::u16string text;
    std::optional<std::u16string> url;
  };
  const UrlCase cases[] = {
      {u"https://example.com/a?b=c#d", u"https://example.com/a?b=c#d"},
      {u"  < HTTPS://Example.com/path >\n", u"HTTPS://Example.com/path"},
      {u"http://localhost:8080", u"http://localhost:8080"},
      {u"https://en.wikipedia.org/wiki/Foo_(bar)", u"https://en.wikipedia.org/wiki/Foo_(bar)"},
      {u"https://example.com and more", std::nullopt},
      {u"https://a.com https://b.com", std::nullopt},
      {u"ftp://example.com", std::nullopt},
      {u"example.com", std::nullopt},
      {u"", std::nullopt},
      {u"<>", std::nullopt},
      {u"https://", std::nullopt},
      {u"https://example.com.", std::nullopt},
      {u"https://exa mple.com", std::nullopt},
      {u"https://:80/x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(soleURL(c.text), c.url);
  }
}

TEST(FoldedForFuzzyMatch, lowersStripsMarksAndUnifiesSigma) {
  EXPECT_EQ(foldedForFuzzyMatch(u"CRÈME Brûlée"), u"creme brulee");
  // The second word has neither the accent nor the final form of sigma, so the two agree only if
  // marks are stripped and both sigmas become one letter.
  EXPECT_EQ(foldedForFuzzyMatch(u"λόγος"), foldedForFuzzyMatch(u"ΛΟΓΟΣ"));
  // Fixes which letter is chosen: the final sigma turns into the ordinary one.
  EXPECT_EQ(foldedForFuzzyMatch(u"λογος"), u"λογοσ");
}

}  // namespace
