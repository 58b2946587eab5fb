/*
 * Checks the test that decides whether a row needs rich rendering, and the text metrics used to
 * size rows. The first group feeds items and find terms to the predicate, which looks at markup,
 * links, addresses, colour literals and search matches. The second group measures through a fake
 * measurer with simple widths, so expected results can be worked out by hand. Those metrics live
 * in caches that outlast a single test, which is why one test compares counts with a starting
 * value.
 */
#include <gtest/gtest.h>

#include "app/rendered/rows/RichContentPredicate.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered {
namespace {

TEST(RichContentPredicate, tellsRichTextFromPlain) {
  struct Case {
    const char16_t* text;
    // The two columns differ for colour literals alone, which count as rich just when smart
    // typography is on.
    bool richWithSmartTypography;
    bool richWithout;
  };
  const Case cases[] = {
      {u"see example.com.", true, true},
      {u"EXAMPLE.COM", true, true},
      {u"a lone *", true, true},
      {u"`code`", true, true},
      {u"back\\slash", true, true},
      {u"https://x", true, true},
      {u"www.x", true, true},
      {u"mailto:someone", true, true},
      {u"write to ann@host.io", true, true},
      {u"(ann@host.c)", true, true},
      {u"e.g. this", false, false},
      {u"pi is 3.14", false, false},
      {u"notes.txt", false, false},
      {u"@host.c", false, false},
      {u"ann@host.1", false, false},
      {u"ann@.com", false, false},
      {u".com", false, false},
      {u"#abc", true, false},
      {u"(#abcd)", true, false},
      {u"1#aabbcc", true, false},
      {u"#aabbccdd", true, false},
      {u"x#abc", false, false},
      {u"#ab", false, false},
      {u"#abcde", false, false},
      {u"#abcdefabc", false, false},
      {u"#ghi", false, false},
      {u"plain words", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    const auto item = test::makeItem({.text = c.text});
    EXPECT_EQ(itemHasRichContent(*item, true, {}), c.richWithSmartTypography);
    EXPECT_EQ(itemHasRichContent(*item, false, {}), c.richWithout);
  }
}

TEST(RichContentPredicate, findTermsMatchInAnyCaseButNeverWhenEmpty) {
  // Plain by itself, so a true result can come just from the find term.
  const auto item = test::makeItem({.text = u"Buy Milk"});
  EXPECT_TRUE(itemHasRichContent(*item, true, {{.searchTerm = u"milk"}}));
  // An empty string occurs in any text, so without its own rule an empty term would make every row
  // rich.
  EXPECT_FALSE(itemHasRichContent(*item, true, {{.searchTerm = u""}}));
  EXPECT_FALSE(itemHasRichContent(*item, true, {{.searchTerm = u"bread"}}));
}

// A note holds many directives: a row is rich when any one term occurs in it, folded as that
// term's own search folds it.
TEST(RichContentPredicate, aRowIsRichWhenAnyOfManyFindTermsOccursInIt) {
  struct Case {
    const char* name;
    kf::Text text;
    std::vector<kf::Text> terms;
    bool rich;
  };
  // The sharp s folds to "ss", so a seven-unit term matches a six-unit text, and comparing lengths
  // first would miss it. The accented e equals "e" plus a combining accent, yet "cafe" must not
  // match the front part of that pair.
  const Case cases[] = {
      {"no term occurs", u"Buy Milk", {u"bread", u"eggs", u"milky"}, false},
      {"the last term occurs", u"Buy Milk", {u"bread", u"", u"eggs", u"MILK"}, true},
      {"the first term occurs", u"Buy Milk", {u"buy", u"bread"}, true},
      {"only empty terms", u"Buy Milk", {u"", u""}, false},
      {"a folded length unlike the text's", u"Stra\u00dfe", {u"tea", u"STRASSE"}, true},
      {"a canonically equivalent form", u"caf\u00e9", {u"tea", u"cafe\u0301"}, true},
      {"a form that is not equivalent", u"caf\u00e9", {u"tea", u"cafe"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item = test::makeItem({.text = c.text});
    std::vector<markup::FindDirective> directives;
    // Keeps the order of the terms, so a match in last place also shows that earlier misses and
    // empty terms do not end the search.
    for (const kf::Text& term : c.terms) directives.push_back({.searchTerm = term});
    EXPECT_EQ(itemHasRichContent(*item, true, directives), c.rich);
  }
}

TEST(RichContentPredicate, aCachedDisplayTextIsJudgedAlone) {
  formatting::NoteLinkSpan link{.target = u"N", .sourceRange = {0, 5}};
  const auto linked = test::makeItem({.text = u"[[N]]", .segments = {{link}}});
  EXPECT_TRUE(itemHasRichContent(*linked, true, {}));
  // Text and segments still hold the link, but once display text is set they are no longer
  // consulted. The second item shows the reverse: plain text made rich by what is displayed.
  linked->setDisplayContent(u"N");
  EXPECT_FALSE(itemHasRichContent(*linked, true, {}));
  const auto starred = test::makeItem({.text = u"plain"});
  starred->setDisplayContent(u"*shown*");
  EXPECT_TRUE(itemHasRichContent(*starred, true, {}));
}

TEST(TextMetricCaches, unknownFontsMeasureAsTheSystemFontUnderTheirOwnKey) {
  // Knows just the family "Tall", so "Missing" has to fall back.
  const formatting::FakeFontCatalog fonts{{{"Tall", false, false}}};
  const test::FakeTextMeasurer measurer;
  // The cache is shared, so growth is measured from here. The check for three more entries needs
  // that much room left in it.
  const size_t before = textMetricCacheCount();
  const double system = cachedDefaultLineHeight("", 15, fonts, measurer);
  // 15 × 1.2 + 0.25 is 18.25, which rounds up to 19.
  EXPECT_EQ(system, std::ceil(15 * 1.2 + 0.25));
  EXPECT_EQ(cachedDefaultLineHeight("Missing", 15, fonts, measurer), system);
  EXPECT_GT(cachedDefaultLineHeight("Tall", 15, fonts, measurer), system);
  // "", "Missing" and "Tall" take one entry each, although the first two hold the same height.
  EXPECT_EQ(textMetricCacheCount(), before + 3);
  const int calls = measurer.metricsCalls;
  EXPECT_EQ(cachedDefaultLineHeight("Missing", 15, fonts, measurer), system);
  EXPECT_EQ(measurer.metricsCalls, calls);  // a hit measures nothing
}

TEST(TextMetricCaches, theWidestWordWinsRoundedUp) {
  const formatting::FakeFontCatalog fonts;
  const test::FakeTextMeasurer measurer;
  EXPECT_EQ(maximumWordWidth({}, "", 10, 400, false, fonts, measurer), 0);
  // Whitespace separates words and is not measured, so blank texts have no widest word.
  EXPECT_EQ(maximumWordWidth({u"  \t ", u""}, "", 10, 400, false, fonts, measurer), 0);
  // "11" is 2 × 3 = 6; "abc" 3 × 5 = 15; "a1" 5 + 3 = 8.
  EXPECT_EQ(maximumWordWidth({u"11 a1", u"  abc\n"}, "", 10, 400, false, fonts, measurer), 15);
  // A digit is 0.3 of the font size wide: 10.5 gives 3.15, rounded up to 4.
  EXPECT_EQ(maximumWordWidth({u"1"}, "", 10.5, 400, false, fonts, measurer), std::ceil(3.15));
}

TEST(TextMetricCaches, theWidestWholeTextWinsRoundedUp) {
  const formatting::FakeFontCatalog fonts;
  const test::FakeTextMeasurer measurer;
  EXPECT_EQ(widestTextWidth({}, "", 10, 400, false, fonts, measurer), 0);
  EXPECT_EQ(widestTextWidth({u""}, "", 10, 400, false, fonts, measurer), 0);
  // "11 a1" is 3 + 3 + 5 + 5 + 3 = 19 with its space, wider than "abc" at 15.
  EXPECT_EQ(widestTextWidth({u"abc", u"11 a1"}, "", 10, 400, false, fonts, measurer), 19);
  EXPECT_EQ(widestTextWidth({u"1"}, "", 10.5, 400, false, fonts, measurer), std::ceil(3.15));
  // A text and its words are cached apart: each measure keeps its own answer.
  EXPECT_EQ(maximumWordWidth({u"ab cd"}, "", 10, 400, false, fonts, measurer), 10);
  // All five units count here, space included: 5 × 5 = 25, against 2 × 5 = 10 for the widest word.
  EXPECT_EQ(widestTextWidth({u"ab cd"}, "", 10, 400, false, fonts, measurer), 25);
  // Asked again after the whole-text width was stored for the same text and font: a shared key
  // would answer 25.
  EXPECT_EQ(maximumWordWidth({u"ab cd"}, "", 10, 400, false, fonts, measurer), 10);
}

TEST(TextMetricCaches, theMetricCacheAndTheLineHeightMemoAreBounded) {
  const formatting::FakeFontCatalog fonts;
  const test::FakeTextMeasurer measurer;
  // Every size is a new key, and the large sizes keep clear of those used by the other tests. The
  // counts must equal the limits afterwards, so both caches have filled up and then stopped
  // growing.
  for (int size = 1; size <= 300; ++size) {
    (void)cachedDefaultLineHeight("", 1000 + size, fonts, measurer);
    (void)SimpleTextAttributedString::lineHeight({.fontSize = 1000.0 + size, .isItalic = true},
                                                 std::nullopt, fonts, measurer);
  }
  EXPECT_EQ(textMetricCacheCount(), textMetricCacheLimit);
  EXPECT_EQ(SimpleTextAttributedString::lineHeightMemoCount(),
            SimpleTextAttributedString::lineHeightMemoLimit);
}

TEST(TextMetricCaches, lineHeightKeysCompareAndHashAllFields) {
  using SimpleTextAttributedString::LineHeightKey;
  const SimpleTextAttributedString::LineHeightKeyHash hash;
  // The two zeros compare equal but differ in their bits. Hashing the raw bits would give equal
  // keys different hashes and break lookups.
  EXPECT_EQ(hash({.fontSize = 0.0}), hash({.fontSize = -0.0}));
  EXPECT_EQ((LineHeightKey{.fontSize = 0.0}), (LineHeightKey{.fontSize = -0.0}));
  EXPECT_NE(hash({.fontSize = 12}), hash({.fontSize = 12, .isItalic = true}));
  EXPECT_NE(hash({.fontFamily = "A", .fontSize = 12}), hash({.fontSize = 12}));
  const formatting::FakeFontCatalog fonts;
  const test::FakeTextMeasurer measurer;
  // Gives 24.25, whereas cachedDefaultLineHeight rounds its result up.
  EXPECT_EQ(SimpleTextAttributedString::lineHeight({.fontSize = 20}, std::nullopt, fonts, measurer),
            20 * 1.2 + 0.25);  // not rounded
}

}  // namespace
}  // namespace kestrow::rendered
