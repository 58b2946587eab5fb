/*
 * Pins down how an item's source text becomes the text shown for it, and how that shown text maps
 * back to the source. Tests call deriveDisplay, or opaqueSpans for span detection alone, with a
 * source, an optional item type and settings that start from defaultSettings() and are changed per
 * test. The result carries the text, a segment map, the formatting spans and the protected source
 * ranges, which are checked against hand-counted ranges or against a second derivation. Ranges are
 * written as start and length, in UTF-16 units. The last test replaces fixed cases with seeded
 * random markup.
 */
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/search/DisplayDerivation.h"
#include "tests/core/search/FindReplaceFixtures.h"

namespace kestrow::search {
namespace {

using namespace testing;
using FindReplaceEngine::deriveDisplay;
using formatting::SourceDisplayRangeMap;
using markup::ItemType;
using Segment = SourceDisplayRangeMap::Segment;

TEST(DisplayDerivation, boldMarkersVanishAndTheSpanKeepsItsSourceRanges) {
  const auto derived = deriveDisplay(u"**hello world**", ItemType::bullet, defaultSettings());
  EXPECT_EQ(derived.text, u"hello world");
  ASSERT_EQ(derived.formattingSpans.size(), 1u);
  const auto& span = derived.formattingSpans[0];
  // The source range covers the markers and the content range does not: two marker units, eleven
  // of content, then the closing marker at 2 + 11 = 13.
  EXPECT_EQ(span.sourceRange, range(0, 15));
  EXPECT_EQ(span.sourceContentRange, range(2, 11));
  EXPECT_EQ(span.openingMarkerRange, range(0, 2));
  EXPECT_EQ(span.closingMarkerRange, range(13, 2));
  EXPECT_EQ(span.displayRange, range(0, 11));
  EXPECT_EQ(span.marker, u"**");
  // "world" starts at display unit 6 but source unit 8, since the two units of the opening marker
  // are not shown. Losing that shift would make a replacement hit the wrong letters.
  EXPECT_EQ(derived.map.sourceRange(range(6, 5)), range(8, 5));
}

TEST(DisplayDerivation, noteLinksShowTheirLabelAsOneOpaqueSegment) {
  struct Case {
    kf::Text source;
    kf::Text expected;
  };
  // Each source and each expected text must start with "see " and end with " now", four units on
  // either side, because the link's ranges below are computed from that frame.
  const Case cases[] = {
      {u"see [[Note|the label]] now", u"see the label now"},
      {u"see [[Note#Part]] now", u"see Note#Part now"},
      {u"see [[#Part]] now", u"see #Part now"},
      {u"see [[Note]] now", u"see Note now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.source));
    const auto derived = deriveDisplay(c.source, ItemType::heading, defaultSettings());
    EXPECT_EQ(derived.text, c.expected);
    // For the first row the source has 26 units, so the link ends at 22 and covers range(4, 18).
    // The display has 17 units, so the label ends at 13 and covers range(4, 9).
    const int64_t linkEnd = std::ssize(c.source) - 4;
    const int64_t labelEnd = std::ssize(c.expected) - 4;
    const Segment link{.sourceRange = range(4, linkEnd - 4),
                       .displayRange = range(4, labelEnd - 4),
                       .kind = Segment::Kind::opaque};
    // One segment for the text before the link, one for the link and one for the text after it,
    // which is why the link is looked up at index 1.
    EXPECT_EQ(derived.map.segments.size(), 3u);
    EXPECT_EQ(derived.map.segments.at(1), link);
    // Being opaque does not make a link protected; the next test shows a math embed that is both.
    EXPECT_TRUE(derived.protectedSourceRanges.empty());
  }
}

TEST(DisplayDerivation, embedsShowTheirRenderingAndMathEmbedsAreProtected) {
  auto settings = defaultSettings();
  settings.inlineEmbedRenderer = [](const formatting::InlineEmbedSpan& embed, kf::TextView raw) {
    return embed.type == formatting::InlineEmbedType::math ? kf::Text(u"42")
                                                           : u"<" + kf::Text(raw) + u">";
  };
  const auto derived = deriveDisplay(u"is {= 6*7} and {@ a.png}", ItemType::task, settings);
  EXPECT_EQ(derived.text, u"is 42 and <{@ a.png}>");
  // The math embed starts after "is " and is seven units long. The image embed is rendered too,
  // yet adds no protected range.
  EXPECT_EQ(derived.protectedSourceRanges, (Ranges{range(3, 7)}));
  // Display unit 3 is only the "4" of "42", but an opaque segment cannot be split, so one unit of
  // it maps back to the whole embed.
  EXPECT_EQ(derived.map.sourceRange(range(3, 1)), range(3, 7));
}

TEST(DisplayDerivation, inlineMetadataShowsWhatItsRendererReturns) {
  auto settings = defaultSettings();
  // With no metadata renderer the span shows as nothing. The blanks on both sides of it stay,
  // hence two in a row.
  EXPECT_EQ(deriveDisplay(u"buy {$ due=2024-05-01} milk", {}, settings).text, u"buy  milk");
  settings.inlineMetadataRenderer = [](const formatting::InlineMetadataSpan& span, kf::TextView) {
    // Reading the first pair relies on the span having one, as it does here with due=2024-05-01.
    return span.pairs.at(0).key + u":" + span.pairs.at(0).value;
  };
  EXPECT_EQ(deriveDisplay(u"buy {$ due=2024-05-01} milk", {}, settings).text,
            u"buy due:2024-05-01 milk");
}

TEST(DisplayDerivation, onlyRunningTextHasOpaqueSpans) {
  struct Case {
    const char* name;
    std::optional<ItemType> type;
    kf::Text source;
    kf::Text expected;
    Ranges protectedRanges;
  };
  // The type decides which markup is read. A table row shows its math embed as typed but still
  // protects it, at range(6, 7) after "[[A]] ". A code item keeps the link literal while its
  // backticks still vanish, and an item without a type is treated as running text.
  const Case cases[] = {
      {"table keeps links and embeds as text",
       ItemType::table,
       u"[[A]] {= 1+1}",
       u"[[A]] {= 1+1}",
       {range(6, 7)}},
      {"escape keeps markers and links", ItemType::escape, u"**x** [[A]]", u"**x** [[A]]", {}},
      {"code line", ItemType::code, u"[[A]] `x`", u"[[A]] x", {}},
      {"untyped item", std::nullopt, u"[[A]] *x*", u"A x", {}},
      {"link inside a code span", ItemType::bullet, u"`[[A]]` [[B]]", u"[[A]] B", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto derived = deriveDisplay(c.source, c.type, defaultSettings());
    EXPECT_EQ(derived.text, c.expected);
    EXPECT_EQ(derived.protectedSourceRanges, c.protectedRanges);
  }
}

TEST(DisplayDerivation, opaqueSpansAreLinksEmbedsAndMetadataOutsideCodeAndEscapes) {
  struct Case {
    kf::Text text;
    markup::ItemTypeSet locked;
    Ranges expected;
  };
  // An empty link "[[]]" counts as a span, but an unclosed one does not. Metadata needs a
  // key=value pair, so "{$ just a note}" stays plain text. An unmatched outer brace does not hide
  // the embed within it, found at 3, and emphasis around a link does not hide the link, found at
  // 12.
  const Case cases[] = {
      {u"", {}, {}},
      {u"a \\[[b]] c \\{: 5m}", {}, {}},
      {u"[[]] and [[a] and [[a", {}, {range(0, 4)}},
      {u"{= 2 * 21} {=2*21}", {}, {range(0, 10), range(11, 7)}},
      {u"{=2*21}", {ItemType::math}, {}},
      {u"{: 25m} {$ due=2024-05-01; tags=a}", {}, {range(0, 7), range(8, 26)}},
      {u"{$ just a note}", {}, {}},
      {u"{x {@ photo.png} y}", {}, {range(3, 13)}},
      {u"`[[Note]]` *[[B]]*", {}, {range(12, 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    auto settings = defaultSettings();
    // Locking a type turns off its spans: the same "{=2*21}" that is found with nothing locked
    // yields none once math is locked.
    settings.lockedTypes = c.locked;
    Ranges found;
    for (const auto& span : FindReplaceEngine::opaqueSpans(c.text, ItemType::bullet, settings)) {
      found.push_back(span.sourceRange);
    }
    // The comparison includes order, so spans must come back in the order they stand in the
    // source.
    EXPECT_EQ(found, c.expected);
  }
}

TEST(DisplayDerivation, formattingDisabledKeepsMarkersLiteral) {
  auto settings = defaultSettings();
  settings.inlineFormattingDisabled = true;
  const auto derived = deriveDisplay(u"**b** [[A|a]]", ItemType::bullet, settings);
  // Disabling formatting leaves links alone: the stars stay while the link still shows its label.
  EXPECT_EQ(derived.text, u"**b** a");
  EXPECT_TRUE(derived.formattingSpans.empty());
}

TEST(DisplayDerivation, footnoteSentinelsShowTheirOrdinals) {
  struct Case {
    std::vector<int64_t> ordinals;
    kf::Text expected;
  };
  // Ordinals are matched to carets by position. With {3} the second caret has no ordinal and shows
  // a superscript x; with {1, 12} it shows two superscript digits. An empty list leaves the carets
  // as typed.
  const Case cases[] = {
      {{}, u"fact^ more^ end"},
      {{3}, u"fact\u00B3 more\u02E3 end"},
      {{1, 12}, u"fact\u00B9 more\u00B9\u00B2 end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.expected));
    auto settings = defaultSettings();
    settings.footnoteOrdinals = c.ordinals;
    const auto derived = deriveDisplay(u"fact^ more^ end", ItemType::bullet, settings);
    EXPECT_EQ(derived.text, c.expected);
    if (!c.ordinals.empty()) {
      // Every unit of a superscript maps back to its caret.
      EXPECT_EQ(derived.map.sourceRange(range(10, std::ssize(c.expected) - 14)), range(10, 1));
    }
  }
}

TEST(DisplayDerivation, trailingBlanksStayWithoutTypography) {
  // Trimming and collapsing of blanks belong to typography, so with it off even a trailing tab
  // survives.
  EXPECT_EQ(deriveDisplay(u"word  \t", ItemType::bullet, defaultSettings()).text, u"word  \t");
  EXPECT_EQ(deriveDisplay(u"a [[B]]", ItemType::bullet, defaultSettings()).text, u"a B");
}

TEST(DisplayDerivation, smartTypographySparesCodeAndTrimsOnlyTheLastStretch) {
  auto settings = defaultSettings();
  settings.smartTypography = true;
  struct Case {
    kf::Text source;
    kf::Text expected;
  };
  // Opaque spans divide the text into stretches. In "a  [[B]]" the blanks end a stretch that is
  // not the last, so they shrink to one instead of being trimmed away. In the last row the final
  // stretch loses its trailing blanks but keeps the one after the link.
  const Case cases[] = {
      {u"say \"hi\" `\"x\"`", u"say \u201Chi\u201D \"x\""},
      {u"it's  done  \t", u"it\u2019s done"},
      {u"a  [[B]]", u"a B"},
      {u"[[B]] -> c  ", u"B \u2192 c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.source));
    EXPECT_EQ(deriveDisplay(c.source, ItemType::bullet, settings).text, c.expected);
  }
  // The arrow stands for both of its source units.
  const auto derived = deriveDisplay(u"[[B]] -> c", ItemType::bullet, settings);
  EXPECT_EQ(derived.map.sourceRange(range(2, 1)), range(6, 2));
}

// A single trigger in an otherwise plain item is enough for its rule to apply.
TEST(DisplayDerivation, smartTypographyAppliesWhereverOneRuleDoes) {
  auto settings = defaultSettings();
  settings.smartTypography = true;
  // A single trailing blank or tab suffices for trimming, even when it is all that follows a bold
  // or code span.
  const struct Case {
    kf::TextView source;
    kf::TextView expected;
  } cases[] = {
      {u"done ", u"done"},
      {u"**done** ", u"done"},
      {u"`code` done\t", u"code done"},
      {u"two  blanks", u"two blanks"},
      {u"wait...", u"wait\u2026"},
      {u"(c) Ana", u"\u00A9 Ana"},
      {u"a->b", u"a\u2192b"},
      {u"3x4", u"3\u00D74"},
      {u"1/2 cup", u"\u00BD cup"},
      {u"it's", u"it\u2019s"},
      {u"a -- b", u"a \u2014 b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.source));
    EXPECT_EQ(kf::toUtf8(deriveDisplay(c.source, ItemType::bullet, settings).text),
              kf::toUtf8(c.expected));
    EXPECT_EQ(
        kf::toUtf8(FindReplaceEngine::deriveDisplayText(c.source, ItemType::bullet, settings)),
        kf::toUtf8(c.expected));
  }
}

// Where no typographic rule applies, typography changes nothing of a derivation: text, map, spans
// and protected ranges are those without it, whether the stretches are read by a quick scan of
// their units or stylized in full (a trigger inside code, which the stylization spares).
TEST(DisplayDerivation, typographyThatChangesNothingLeavesTheWholeDerivationAlone) {
  // Several rows come close to a rule without meeting it: two dots are no ellipsis, and the
  // trailing blank in the last code span belongs to the code, so it is not trimmed.
  const struct Case {
    kf::TextView source;
    std::optional<ItemType> type;
  } cases[] = {
      {u"plain words, one blank apart", ItemType::bullet},
      {u"**bold** and *soft* with `code` between", ItemType::task},
      {u"code `a -> \"b\"` spared", ItemType::bullet},
      {u"a [[Note]] link, dots.. and #tag", ItemType::bullet},
      {u"\\*escaped\\* stars", ItemType::heading},
      {u"literal **as typed**", ItemType::escape},
      {u"trailing blank inside `code `", ItemType::bullet},
      {u"caf\u00e9 \u4eac\u90fd \U0001F44D", std::nullopt},
  };
  auto typography = defaultSettings();
  typography.smartTypography = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.source));
    const DisplayDerivation plain = deriveDisplay(c.source, c.type, defaultSettings());
    EXPECT_EQ(deriveDisplay(c.source, c.type, typography), plain);
    EXPECT_EQ(FindReplaceEngine::deriveDisplayText(c.source, c.type, typography), plain.text);
  }
}

// With footnote ordinals the units are placed through a table of one source range a unit (the
// superscripts are placed there), without them straight into the map's segments. A source with
// no footnote sentinel ("^") gets no superscript, so both routes must give the same derivation:
// dense markup, with and without typography, formatting and opaque spans.
TEST(DisplayDerivation, theSegmentRouteGivesTheUnitTableRoutesDerivation) {
  // Single brackets, braces and stars are listed beside whole spans so that neighbours can join
  // into markup, such as "[" twice, or stay unbalanced. Adding "^" here would give the two routes
  // different texts and void the comparison.
  const std::vector<kf::Text> units = {
      u"a",  u"b",  u" ",  u"*",     u"**",      u"`",      u"[",      u"]",         u"[[",
      u"]]", u"{",  u"}",  u"{= 1}", u"{$ k=v}", u"{: 5m}", u"\\",     u"=a",        u"\"",
      u"'",  u"--", u"->", u"...",   u"|",       u"\t",     u"\u00a0", u"\U0001F44D"};
  const std::vector<std::optional<ItemType>> types = {std::nullopt, ItemType::task, ItemType::code,
                                                      ItemType::table, ItemType::escape};
  // The fixed seed repeats the same trials from run to run with a given standard library. An extra
  // draw anywhere in the loop shifts every later trial.
  std::mt19937 random(4040);
  const auto pick = [&](const auto& list) {
    // The list must not be empty, since size() - 1 would wrap around to a huge upper bound.
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
  };
  for (int trial = 0; trial < 6000; ++trial) {
    kf::Text source;
    // Counts pieces, not units: a piece such as "{$ k=v}" adds seven units at once.
    const int count = std::uniform_int_distribution<int>(1, 12)(random);
    for (int k = 0; k < count; ++k) source += pick(units);
    const auto type = pick(types);
    auto settings = defaultSettings();
    settings.smartTypography = random() % 2 == 0;
    settings.inlineFormattingDisabled = random() % 5 == 0;
    settings.inlineEmbedRenderer = [](const formatting::InlineEmbedSpan& embed, kf::TextView raw) {
      return embed.type == formatting::InlineEmbedType::math ? kf::Text(u"42")
                                                             : u"<" + kf::Text(raw) + u">";
    };
    // Copied only after the typography, formatting and renderer choices are made, so the two
    // settings differ in nothing but the ordinals.
    auto tabled = settings;
    // The value is of no account, as there is no caret to number; a list that is not empty is what
    // selects the table.
    tabled.footnoteOrdinals = {1};
    SCOPED_TRACE(kf::toUtf8(source) + (settings.smartTypography ? " typography" : "") +
                 (settings.inlineFormattingDisabled ? " literal" : ""));
    const auto derived = deriveDisplay(source, type, settings);
    const auto throughTable = deriveDisplay(source, type, tabled);
    EXPECT_EQ(kf::toUtf8(derived.text), kf::toUtf8(throughTable.text));
    // Equal text alone would not show a misplaced range. The table's range for each unit has to
    // join up into exactly the segments that the direct route writes.
    EXPECT_EQ(derived.map, throughTable.map);
    EXPECT_EQ(derived.formattingSpans, throughTable.formattingSpans);
    EXPECT_EQ(derived.protectedSourceRanges, throughTable.protectedSourceRanges);
  }
}

}  // namespace
}  // namespace kestrow::search
