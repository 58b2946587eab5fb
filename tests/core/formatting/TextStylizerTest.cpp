/*
 * Checks the typographic rewriting of note text from end to end: which stretches stay untouched,
 * how source positions map onto the rewritten text, and what Markdown and HTML come out.
 * Table-driven tests cover the single behaviours. The later tests concern a quick scan,
 * leavesTextAsItIs, whose yes must mean that the full stylization changes nothing. That promise is
 * tried on a fixed table, on random strings joined from fragments and on corpus lines, and the two
 * random runs count accepted texts so that they cannot pass without testing anything.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/formatting/InlineFormatter.h"
#include "core/formatting/InlineHtml.h"
#include "core/formatting/TextStylizer.h"
#include "platform/base/Unicode.h"
#include "tests/core/formatting/FakeSpanScanner.h"

namespace {

using namespace kestrow::formatting;
using kestrow::formatting::testing::fakeContext;
using Ranges = std::vector<kf::Range>;

// Resolved once during static initialization and only read afterwards, so tests can point at these
// objects without thinking about lifetime.
const TypographyLocale english = TypographyLocale::resolve("en_US");
const TypographyLocale german = TypographyLocale::resolve("de_DE");
const TypographyLocale french = TypographyLocale::resolve("fr_FR");

// The second number is a length, not an end: r(5, 8) covers units 5 to 12.
kf::Range r(int64_t location, int64_t length) { return {.location = location, .length = length}; }

// Takes the colour as the span writes it, six uppercase digits, not as the text spells it: a
// "#fff" in a case needs swatch(u"#FFFFFF"). Results are compared as whole strings, so every
// character here counts.
kf::Text swatch(kf::TextView hex) {
  return u"<span style=\"display:inline-block;width:0.7em;height:0.7em;border-radius:50%;"
         u"background:" +
         kf::Text(hex) + u";vertical-align:middle;margin-left:0.2em\"></span>";
}

TEST(TextStylizer, normalizesProtectedRanges) {
  struct Case {
    Ranges ranges;
    Ranges normalized;
  };
  // All rows are normalized against a text of 10 units. In the fourth row r(3, 0) is empty and
  // drops out, r(-2, 3) ends at 1 and is cut to r(0, 1), r(8, 5) is cut at 10 to r(8, 2), and
  // r(12, 1) lies wholly past the end. In the fifth row, location plus length would overflow
  // int64_t, so the length has to be clamped without forming that sum.
  const Case cases[] = {
      {{r(5, 2), r(0, 2)}, {r(0, 2), r(5, 2)}},
      {{r(0, 2), r(2, 3)}, {r(0, 5)}},  // touching ranges merge
      {{r(1, 4), r(2, 1)}, {r(1, 4)}},
      {{r(3, 0), r(-2, 3), r(8, 5), r(12, 1)}, {r(0, 1), r(8, 2)}},
      {{r(4, std::numeric_limits<int64_t>::max())}, {r(4, 6)}},
      {{kf::Range{}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextStylizer::normalizeProtectedRanges(c.ranges, 10), c.normalized);
  }
}

TEST(TextStylizer, keepsProtectedTextAndStylizesAroundIt) {
  struct Case {
    std::u16string text;
    Ranges protectedRanges;
    bool trimTrailing;
    std::u16string stylized;
  };
  // Protected text is copied as it is, yet it still counts as a neighbour: the quote right after
  // "`a`" closes, because a backtick and not a blank stands before it. In the second and third
  // rows the blanks inside the code span survive, while the two after it vanish or shrink to one,
  // depending on trimTrailing. The row starting with a quote would show a leaked precedingChar, as
  // its first quote must open although "x" is passed.
  const Case cases[] = {
      {u"a -- `b -- c` -- d", {r(5, 8)}, true, u"a \u2014 `b -- c` \u2014 d"},
      {u"a  `b  `  ", {r(3, 5)}, true, u"a `b  `"},
      {u"a  `b  `  ", {r(3, 5)}, false, u"a `b  ` "},
      {u"x...", {r(4, 0)}, true, u"x\u2026"},  // empty ranges still take the protected path
      {u"`a`\"b\"", {r(0, 3)}, true, u"`a`\u201Db\u201D"},
      {u"rock'n roll", {r(5, 1)}, true, u"rock\u2019n roll"},
      {u"\"a\" `b`", {r(4, 3)}, true, u"\u201Ca\u201D `b`"},
      {u"5-[[x]]-7", {r(1, 5)}, true, u"5-[[x]]-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    // Context characters are ignored once ranges are protected.
    const StylizationResult result = TextStylizer::stylize(c.text, english,
                                                           {.protectedRanges = c.protectedRanges,
                                                            .precedingChar = u"x",
                                                            .trimTrailing = c.trimTrailing});
    EXPECT_EQ(result.text, c.stylized);
    EXPECT_TRUE(result.enableHyphenation);
    // Plain stylize records shifts but no per-unit tracking; only stylizeWithSourceMap turns that
    // on.
    EXPECT_FALSE(result.rangeMap.isTracking());
  }
}

TEST(TextStylizer, mapsSourceThroughProtectedStylization) {
  // The source has 24 units and the stylized text 20. One unit goes with the double blank, two
  // with the dots and one with the arrow; the curled quotes keep their length. So "b" moves back
  // by 1, the blank after the dots by 3, and "e" by 4, from 22 to 18.
  const std::u16string text = u"a  b `c  --` d... -> \"e\"";
  const Ranges protectedRanges = {r(5, 7)};
  const auto mapped = TextStylizer::stylizeWithSourceMap(
      text, english, {.protectedRanges = protectedRanges, .trimTrailing = true});
  const StylizationResult& result = mapped.result;
  // Fatal on a mismatch, since every position in the table below is counted in exactly this text.
  ASSERT_EQ(result.text, u"a b `c  --` d\u2026 \u2192 \u201Ce\u201D");
  const RangeMap& map = result.rangeMap;
  // Also fatal, because trackedSourceRanges() is dereferenced two lines further on.
  ASSERT_TRUE(map.isTracking());
  EXPECT_EQ(map.trackedSourceLength(), std::ssize(text));
  // Tracking keeps one source range for each unit of the stylized text, 20 here.
  EXPECT_EQ(map.trackedSourceRanges()->size(), result.text.size());
  EXPECT_EQ(mapped.sourceMap.sourceLength, std::ssize(text));
  EXPECT_EQ(mapped.sourceMap.displayLength, std::ssize(result.text));
  struct Case {
    kf::Range source;
    kf::Range stylized;
  };
  const Case cases[] = {
      {r(3, 1), r(2, 1)},    // b
      {r(5, 7), r(4, 7)},    // the protected code span
      {r(13, 1), r(12, 1)},  // d
      {r(14, 3), r(13, 1)},  // the dots
      {r(18, 2), r(15, 1)},  // the arrow
      {r(22, 1), r(18, 1)},  // e
  };
  // The range map and the source map are two views of the same rewriting, so both must send each
  // source range to the same place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.location);
    EXPECT_EQ(map.remap(c.source), c.stylized);
    EXPECT_EQ(mapped.sourceMap.displayRange(c.source), c.stylized);
  }
  // The same text without tracking carries the same shifts.
  EXPECT_EQ(TextStylizer::stylize(text, english, {.protectedRanges = protectedRanges}).rangeMap,
            RangeMap(map.shifts()));
}

TEST(TextStylizer, annotatesColourCodesOutsideProtectedRanges) {
  // The code span covers units 5 to 10, which hides "#000". Nothing else in the text is rewritten,
  // so the annotation ranges 0 to 3 and 12 to 18 can be read straight off this string.
  const std::u16string text = u"#fff `#000` #FF8800";
  const StylizationResult result =
      TextStylizer::stylize(text, english, {.protectedRanges = {r(5, 6)}});
  ASSERT_EQ(result.annotations.size(), 2u);
  EXPECT_EQ(result.annotations[0].range, r(0, 4));
  EXPECT_EQ(result.annotations[1].range, r(12, 7));
  // Channels run from 0 to 1: FF is 255 / 255 and 88 is 136 / 255. Blue is left at its default of
  // zero.
  EXPECT_EQ(result.annotations[1].color, (StylizationColor{.red = 1, .green = 136.0 / 255}));
  EXPECT_EQ(TextStylizer::stylize(text, english).annotations.size(), 3u);
}

TEST(TextStylizer, emptyTextGivesEmptyResults) {
  const StylizationResult plain = TextStylizer::stylize(u"", english);
  EXPECT_EQ(plain, StylizationResult{});
  // A protected range reaching past the end of an empty text does no harm, and the map must still
  // be a tracking one, of length 0, rather than a plain default map.
  EXPECT_EQ(TextStylizer::stylizeWithSourceMap(u"", english, {.protectedRanges = {r(0, 3)}})
                .result.rangeMap,
            RangeMap::tracking(0));
  EXPECT_EQ(TextStylizer::toMarkdown(u"", english, {}, true), u"");
  EXPECT_EQ(TextStylizer::toHTML(u"", english, InlineFormatting::enabled, fakeContext()), u"");
}

TEST(TextStylizer, writesMarkdownTextWithoutContext) {
  // r(7, 4) is the code span, whose hyphens stay while the pair after it becomes a dash. The last
  // argument asks for the trim: with true the two final blanks go, with false the next call keeps
  // one of them.
  EXPECT_EQ(TextStylizer::toMarkdown(u"'a'... `--` --  ", english, {r(7, 4)}, true),
            u"\u2018a\u2019\u2026 `--` \u2014");
  EXPECT_EQ(TextStylizer::toMarkdown(u"x  ", english, {}, false), u"x ");
}

TEST(TextStylizer, writesSwatchSpansOfTheExactForm) {
  const kf::Text opening =
      u"<span style=\"display:inline-block;width:0.7em;height:0.7em;border-radius:50%;background:";
  const kf::Text closing = u";vertical-align:middle;margin-left:0.2em\"></span>";
  // The sizes guard the literals themselves against a slip in editing. With the 7 units of the
  // code, a span adds 88 + 7 + 49 = 144 units.
  EXPECT_EQ(opening.size(), 88u);
  EXPECT_EQ(closing.size(), 49u);
  EXPECT_EQ(TextStylizer::colorSwatchSpan({.red = 1, .green = 136.0 / 255}),
            opening + u"#FF8800" + closing);
}

TEST(TextStylizer, putsEachSwatchRightAfterItsOwnCode) {
  InlineExportContext context = fakeContext();
  context.includeMedia = true;
  struct Case {
    std::u16string text;
    InlineFormatting formatting;
    std::u16string html;
  };
  // Each swatch has to follow the occurrence it belongs to, so looking up the code in the finished
  // HTML would not do: "#fff" may also sit in a link target, a file name or a code span. The
  // emphasis row shows the span landing inside the element, before "</em>". In the last row the
  // braces render to nothing, so their colour gets no swatch, and the blank before them stays
  // because only the blanks at the very end are trimmed.
  const Case cases[] = {
      {u"#fff and #FF8800", InlineFormatting::enabled,
       u"#fff" + swatch(u"#FFFFFF") + u" and #FF8800" + swatch(u"#FF8800")},
      {u"#abc, #abc", InlineFormatting::enabled,
       u"#abc" + swatch(u"#AABBCC") + u", #abc" + swatch(u"#AABBCC")},
      // The same code inside a later image's attributes gets no span.
      {u"#fff {@ a#fff.png}", InlineFormatting::enabled,
       u"#fff" + swatch(u"#FFFFFF") + u" <img src=\"media/a#fff.png\" alt=\"a#fff.png\">"},
      {u"[[#fff]] #fff", InlineFormatting::enabled,
       u"<a href=\"H(#fff)\" class=\"note-link\">#fff</a> #fff" + swatch(u"#FFFFFF")},
      {u"*#fff* x", InlineFormatting::enabled, u"<em>#fff" + swatch(u"#FFFFFF") + u"</em> x"},
      // Code spans are protected only while inline formatting is on.
      {u"`#fff` #000", InlineFormatting::enabled, u"<code>#fff</code> #000" + swatch(u"#000000")},
      {u"`#fff` #000", InlineFormatting::disabled,
       u"`#fff" + swatch(u"#FFFFFF") + u"` #000" + swatch(u"#000000")},
      {u"\"#fff\" <b>", InlineFormatting::enabled,
       u"&#8220;#fff" + swatch(u"#FFFFFF") + u"&#8221; &lt;b&gt;"},
      {u"a -- {$ k=#fff}  ", InlineFormatting::enabled, u"a &#8212; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(TextStylizer::toHTML(c.text, english, c.formatting, context), c.html);
  }
}

TEST(TextStylizer, addsNoSwatchWhenMarksDoNotComeThroughTheRenderer) {
  const std::vector<StylizationAnnotation> annotations = {
      StylizationAnnotation::colorSwatch(r(0, 4), {.red = 1, .green = 1, .blue = 1})};
  const auto dropsEverything = [](kf::TextView) { return kf::Text(u"<p></p>"); };
  EXPECT_EQ(TextStylizer::insertColorSwatchSpans(u"#fff", annotations, dropsEverything),
            u"<p></p>");
  // Inside an attribute value a span would break the tag, so the mark there has to be removed, not
  // replaced.
  const auto putsTextInAttribute = [](kf::TextView text) {
    return u"<a title=\"" + htmlEscaped(text) + u"\">x</a>";
  };
  EXPECT_EQ(TextStylizer::insertColorSwatchSpans(u"#fff", annotations, putsTextInAttribute),
            u"<a title=\"#fff\">x</a>");
  // An annotation past the text is skipped; the others still get their swatch.
  const std::vector<StylizationAnnotation> outside = {
      StylizationAnnotation::colorSwatch(r(2, 9), {}), annotations[0]};
  EXPECT_EQ(TextStylizer::insertColorSwatchSpans(u"#fff", outside,
                                                 [](kf::TextView t) { return htmlEscaped(t); }),
            u"#fff" + swatch(u"#FFFFFF"));
  // The user's own noncharacters are left as they are.
  const kf::Text withMark = u"\uFDD0#fff";
  // U+FDD0 is 64976 in decimal, so the user's character comes out escaped like other text instead
  // of being taken for a mark. It is unit 0, which puts the colour code at r(1, 4); the default
  // colour is written as #000000.
  EXPECT_EQ(TextStylizer::insertColorSwatchSpans(withMark,
                                                 {StylizationAnnotation::colorSwatch(r(1, 4), {})},
                                                 [](kf::TextView t) { return htmlEscaped(t); }),
            u"&#64976;#fff" + swatch(u"#000000"));
}

TEST(TextStylizer, leavesTextAsItIsOnlyWithoutEveryTransformsTrigger) {
  enum class Trim { no, yes };
  // The scan may refuse a text that would not change, but must never accept one that would. So "x
  // and a digit 3" is refused merely for holding both an "x" and a digit, while "3 by 4" passes
  // for lack of an "x". The same text can go either way with the options: "trailing " is left
  // alone only when no trim is asked for.
  const struct Case {
    kf::TextView text;
    Trim trim;
    bool leaves;
  } cases[] = {
      {u"", Trim::yes, true},
      {u"plain words, one blank apart; £5 and 50% off!", Trim::yes, true},
      {u"one dot. two dots.. #fff", Trim::yes, true},  // swatches aside
      {u"wait...", Trim::yes, false},
      {u"two  blanks", Trim::yes, false},
      {u"tab\t blank", Trim::yes, false},
      {u"trailing ", Trim::yes, false},
      {u"trailing ", Trim::no, true},
      {u"trailing\t", Trim::no, true},
      {u"3 by 4", Trim::yes, true},
      {u"x and a digit 3", Trim::yes, false},
      {u"x and caf\u00e9", Trim::yes, true},
      {u"x and \u0661", Trim::yes, false},  // an Arabic-Indic digit
      {u"x and \u4eac", Trim::yes, false},  // read as a possible digit, as the rule does
      {u"a->b", Trim::yes, false},
      {u"a<b, a=b, (see) and (c", Trim::yes, true},  // starts of no arrow or symbol
      {u"a<=b", Trim::yes, true},                    // no arrow
      {u"a<=>b", Trim::yes, false},
      {u"a=>b", Trim::yes, false},
      {u"(C)", Trim::yes, false},
      {u"(Tm", Trim::yes, true},  // cut short
      {u"(Tm)", Trim::yes, false},
      {u"(r\u0301", Trim::yes, false},  // a non-ASCII unit is left to the search
      {u"a/b", Trim::yes, false},
      {u"well-known HOME-12 9-a -b b- -", Trim::yes, true},  // hyphens no rule takes
      {u"a--b", Trim::yes, false},
      {u"1 - 2", Trim::yes, false},
      {u"a - b", Trim::yes, false},  // a minus needs digits, but a blank-framed hyphen is refused
      {u"2026-01", Trim::yes, false},
      {u"\u00bd-\u00bd", Trim::yes, false},  // numeric beyond ASCII
      {u"\"quoted", Trim::yes, false},
      {u"it's", Trim::yes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(TextStylizer::leavesTextAsItIs(c.text, {.trimTrailing = c.trim == Trim::yes}),
              c.leaves);
  }
}

// Every transform of the pipeline, one by one on `text` (the trim only when asked for), must give
// it back with nothing recorded; so must the whole stylization with any protected ranges and
// context characters.
void expectEveryRuleLeavesAsItIs(const kf::Text& text, const StylizeOptions& options,
                                 const TypographyLocale& locale) {
  const auto length = std::ssize(text);
  // One map is handed to all the rules in turn. None of them may record anything, so a single
  // comparison after the last call covers them all.
  RangeMap map = RangeMap::tracking(length);
  EXPECT_EQ(TextStylizer::collapseWhitespace(text, map), text);
  if (options.trimTrailing) {
    EXPECT_EQ(TextStylizer::trimTrailingWhitespace(text, map), text);
  }
  EXPECT_EQ(TextStylizer::replaceArrows(text, map), text);
  EXPECT_EQ(TextStylizer::replaceSymbols(text, map), text);
  // Fractions have no rule of their own over the whole list, so each pair is tried separately.
  for (const TextReplacementPair& fraction : TextStylizer::fractionReplacements) {
    EXPECT_EQ(TextStylizer::replaceStandalone(text, fraction.text, fraction.replacement, map),
              text);
  }
  EXPECT_EQ(TextStylizer::enDashNumberRanges(text, map), text);
  EXPECT_EQ(TextStylizer::mathOperators(text, map), text);
  EXPECT_EQ(TextStylizer::smartPunctuation(text, locale, map, options.precedingChar,
                                           options.followingChar),
            text);
  EXPECT_EQ(map, RangeMap::tracking(length));

  // The calls above see the bare text; only here do the protected ranges take part, with the text
  // cut up around them.
  const MappedStylizationResult mapped = TextStylizer::stylizeWithSourceMap(text, locale, options);
  // Compared as UTF-8 so that a failure prints readable text.
  EXPECT_EQ(kf::toUtf8(mapped.result.text), kf::toUtf8(text));
  EXPECT_EQ(mapped.sourceMap, SourceDisplayRangeMap::identity(text));
  EXPECT_EQ(TextStylizer::stylize(text, locale, options).text, text);
}

// Texts built only of units no rule starts from, but with everything a rule reads around its
// trigger (digits, letters that spell symbols, "x", dots, blanks, combining marks, wide
// characters, look-alikes of the triggers), and with the first units of arrows and symbols,
// which the scan lets through where the rest of no pair follows.
TEST(TextStylizer, everyRuleLeavesTextsOutsideTheTriggerSetAsTheyAre) {
  // Triggers can also arise where fragments meet: "(t", "m" and ")" in a row spell a symbol, and
  // "<=" followed by ">" an arrow. The single hyphen is listed twice to be drawn twice as often.
  const std::vector<kf::Text> fragments = {
      u"a",      u"t",      u"m",       u"c",      u"r",       u"C",      u"R",          u"TM",
      u"x",      u"X",      u"1",       u"2",      u"4",       u"\u0661", u".",          u"..",
      u" ",      u"\t",     u"\u00a0",  u"\u2009", u",",       u";",      u":",          u"!",
      u"?",      u")",      u"]",       u"[",      u"{",       u"}",      u"*",          u"_",
      u"`",      u"|",      u"\\",      u"+",      u"@",       u"&",      u"%",          u"$",
      u"#",      u"#abc",   u"#a1b2c3", u"\u00e9", u"e\u0301", u"\u4eac", u"\U0001F44D", u"\u2013",
      u"\u2014", u"\u2026", u"\u2019",  u"\u201c", u"\uff1c",  u"\uff1d", u"\u2044",     u"\u2212",
      u"\u00ab", u"(",      u"<",       u"=",      u">",       u"(t",     u"<=",         u"(\u00e9",
      u"-",      u"-",      u"--",      u" - ",    u"->",      u"1-"};
  // The empty entry means that nothing is known about the neighbour, which differs from a blank
  // one.
  const std::vector<ContextCharacter> contexts = {std::nullopt, u"a", u" ",     u"(",
                                                  u"\"",        u"'", u"\u00e9"};
  const TypographyLocale* locales[] = {&english, &german, &french};
  // The fixed seed makes a failure repeatable. The engine's numbers are set by the standard but
  // the distribution's are not, so the accepted count can differ between standard libraries.
  std::mt19937 random(4141);
  // Needs n of at least 1, as n - 1 would wrap at zero. The call with text.size() meets this
  // because at least one non-empty fragment has been added.
  const auto below = [&](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  int accepted = 0;
  for (int trial = 0; trial < 8000; ++trial) {
    kf::Text text;
    const size_t count = 1 + below(14);
    for (size_t k = 0; k < count; ++k) text += fragments[below(fragments.size())];
    StylizeOptions options{.precedingChar = contexts[below(contexts.size())],
                           .followingChar = contexts[below(contexts.size())],
                           .trimTrailing = below(2) == 0};
    if (below(3) == 0) {
      // The start is always inside the text, but the range may run past its end or begin in the
      // middle of a surrogate pair.
      const auto start = int64_t(below(text.size()));
      options.protectedRanges.push_back({.location = start, .length = int64_t(1 + below(4))});
    }
    if (!TextStylizer::leavesTextAsItIs(text, options)) continue;
    ++accepted;
    SCOPED_TRACE(kf::toUtf8(text));
    expectEveryRuleLeavesAsItIs(text, options, *locales[below(3)]);
  }
  EXPECT_GT(accepted, 2000);  // the fragments do make texts the scan lets through
}

std::vector<kf::Text> corpusLines() {
  std::vector<kf::Text> lines;
  // The macro must expand to a string literal, since it is joined to the path by literal
  // concatenation. A directory that does not exist makes the iterator below throw.
  const std::filesystem::path notes = KESTROW_SOURCE_DIR "/tests/data/corpus/notes";
  for (const auto& entry : std::filesystem::directory_iterator(notes)) {
    // Binary mode keeps any carriage return at the end of its line, so such lines are tested with
    // it. Directory order is unspecified, so the line a given random draw falls on may vary
    // between systems.
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string line;
    while (std::getline(bytes, line)) lines.push_back(kf::toUtf16(line));
  }
  return lines;
}

// Corpus lines, their inline texts (with code protected, as an item's display stylizes them)
// and random stretches of them: wherever the scan lets a text through, the full stylization gives
// it back with the identity map.
TEST(TextStylizer, fullStylizationGivesBackCorpusTextsTheScanLetsThrough) {
  const std::vector<kf::Text> lines = corpusLines();
  // Without this, an emptied corpus would only show up later as odd counts.
  ASSERT_GT(lines.size(), 1000u);
  std::mt19937 random(4242);
  int accepted = 0;
  int refused = 0;
  const auto check = [&](const kf::Text& text, const StylizeOptions& options) {
    if (!TextStylizer::leavesTextAsItIs(text, options)) {
      ++refused;
      return;
    }
    ++accepted;
    SCOPED_TRACE(kf::toUtf8(text));
    const MappedStylizationResult mapped =
        TextStylizer::stylizeWithSourceMap(text, english, options);
    EXPECT_EQ(kf::toUtf8(mapped.result.text), kf::toUtf8(text));
    EXPECT_EQ(mapped.sourceMap, SourceDisplayRangeMap::identity(text));
  };
  for (const kf::Text& line : lines) {
    const bool trim = random() % 2 == 0;
    check(line, {.trimTrailing = trim});
    const InlineFormatResult parsed = InlineFormatter::parseUncached(line);
    // The blank stands for what comes before the item's text. Format ranges count units of
    // parsed.text(), not of the raw line, so these options fit only the parsed text.
    StylizeOptions inlineOptions{.precedingChar = u" ", .trimTrailing = trim};
    for (const InlineFormat& format : parsed.formats()) {
      if (format.style == InlineStyle::code) inlineOptions.protectedRanges.push_back(format.range);
    }
    check(parsed.text(), inlineOptions);
    // Cutting at grapheme boundaries keeps surrogate pairs and combining marks whole.
    const std::vector<kf::Range> characters = kf::graphemeRanges(line);
    // Also keeps an empty line from reaching the modulo below, where a size of zero would be
    // undefined.
    if (characters.size() < 2) continue;
    for (int k = 0; k < 3; ++k) {
      const size_t first = random() % characters.size();
      // The modulus is at least 1 because first is below the size. With 10 characters and first =
      // 7, last falls in 7 to 9, so a stretch holds at least one character.
      const size_t last = first + random() % (characters.size() - first);
      const int64_t from = characters[first].location;
      check(line.substr(size_t(from), size_t(characters[last].end() - from)),
            {.trimTrailing = random() % 2 == 0});
    }
  }
  // Both outcomes must be common: few acceptances would leave the promise untested, and few
  // refusals would suggest a scan that lets everything through.
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 500);
}

}  // namespace
