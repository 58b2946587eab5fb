/*
 * Pins how a line of text is split into note links, brace embeds, inline metadata and the
 * formatted text between them. Many cases go through scan, which reads the text by two routes, one
 * through the parser's line cache and one without it, and requires equal segments. Source ranges
 * are start and length in UTF-16 units of the scanned text. Further tests cover the migration
 * scan, table cells, the export context and a long line of unclosed openers.
 */
#include <algorithm>
#include <span>

#include <gtest/gtest.h>

#include "core/formatting/InlineHtml.h"
#include "core/markup/InlineSpanExport.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/TableFormat.h"

namespace {

namespace markup = kestrow::markup;
namespace fmt = kestrow::formatting;
namespace Scanner = markup::InlineSpanScanner;
using markup::ItemType;
using markup::ItemTypeSet;
using Segments = std::vector<fmt::InlineSegment>;

std::shared_ptr<markup::MarkupParser> defaultParser() {
  // One parser is shared by the tests, so its cache can carry entries over from earlier scans; the
  // test that counts cache use makes its own.
  static const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  return parser;
}

// The scan through the parser's line cache; the route that reads braces uncached must give the
// same segments, so every case below checks both.
Segments scan(kf::TextView text, ItemTypeSet locked = {},
              const markup::MarkupParser& parser = *defaultParser()) {
  // The lambda holds parser and locked by reference, so it must not outlive this call.
  const Scanner::MetadataClassifier metadata = [&](kf::TextView brace) {
    return Scanner::metadataPairsOfLine(brace, parser, locked, false);
  };
  Segments cached = Scanner::segmentsUsingFormatCache(text, metadata, parser, locked, false);
  EXPECT_EQ(Scanner::segmentsReadingBracesUncached(text, parser, locked, false), cached);
  return cached;
}

fmt::InlineSegment literal(kf::TextView text) {
  return {fmt::InlineSegment::Literal{kf::Text(text)}};
}

fmt::InlineSegment link(kf::TextView target, std::optional<kf::Text> fragment,
                        std::optional<kf::Text> shown, kf::Range range) {
  return {fmt::NoteLinkSpan{.target = kf::Text(target),
                            .fragment = std::move(fragment),
                            .displayText = std::move(shown),
                            .sourceRange = range}};
}

fmt::InlineSegment embed(fmt::InlineEmbedType type, kf::TextView content, kf::Range range,
                         std::optional<kf::Text> hint = std::nullopt) {
  fmt::InlineContent inner{.rawText = kf::Text(content)};
  // Empty content is expected to have no segments rather than one empty literal.
  if (!content.empty()) inner.segments.push_back(literal(content));
  return {fmt::InlineEmbedSpan{
      .type = type, .content = inner, .languageHint = std::move(hint), .sourceRange = range}};
}

bool hasSpans(std::span<const fmt::InlineSegment> segments) {
  // Literals and styled text report no source range, so having one marks a link, embed or metadata
  // span.
  return std::ranges::any_of(segments,
                             [](const auto& s) { return s.spanSourceRange().has_value(); });
}

TEST(InlineSpanScanner, readsNoteLinks) {
  struct Case {
    kf::TextView text;
    Segments segments;
  };
  // A # marks a fragment only before the bar, so [[Note|a#b]] has no fragment and shows a#b. Parts
  // are trimmed, and an empty fragment or shown text becomes nullopt. The emoji takes two UTF-16
  // units, which puts the link after it at 2.
  const Case cases[] = {
      {u"[[Projects/Plan#Goals|the plan]]",
       {link(u"Projects/Plan", u"Goals", u"the plan", {0, 32})}},
      {u"[[]]", {link(u"", std::nullopt, std::nullopt, {0, 4})}},
      {u"[[ Note | ]]", {link(u"Note", std::nullopt, std::nullopt, {0, 12})}},
      {u"[[Note|a#b]]", {link(u"Note", std::nullopt, u"a#b", {0, 12})}},
      {u"[[Note#Part|shown]]", {link(u"Note", u"Part", u"shown", {0, 19})}},
      {u"see [[A]] and [[B#]]",
       {literal(u"see "), link(u"A", std::nullopt, std::nullopt, {4, 5}), literal(u" and "),
        link(u"B", std::nullopt, std::nullopt, {14, 6})}},
      {u"\U0001F600[[A]]",
       {literal(u"\U0001F600"), link(u"A", std::nullopt, std::nullopt, {2, 5})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(scan(c.text), c.segments);
  }
}

TEST(InlineSpanScanner, leavesEscapedAndUnclosedBracketsAndBracesAsText) {
  // Metadata needs a pair with a non-empty key: {$ just a note} has no pair and {$ =x} has no key,
  // so both stay text.
  for (kf::TextView text : {u"a \\[[b]] c", u"a \\{: 5m}", u"[[a", u"[[a]", u"{: 5m", u"x{",
                            u"{$ just a note}", u"{$ =x}", u"{nothing here}"}) {
    SCOPED_TRACE(kf::toUtf8(text));
    const Segments segments = scan(text);
    EXPECT_FALSE(segments.empty());
    EXPECT_FALSE(hasSpans(segments));
  }
  // Empty input gives an empty list, not one empty literal.
  EXPECT_TRUE(scan(u"").empty());
}

TEST(InlineSpanScanner, classifiesBraceEmbedsByTheLineGrammar) {
  using T = fmt::InlineEmbedType;
  struct Case {
    kf::TextView text;
    ItemTypeSet locked;
    Segments segments;
  };
  // Inside braces the space after = is optional, unlike on a line of its own. A locked type leaves
  // its braces as text. When an outer brace is no span, the scan still finds spans inside it: in
  // {x {@ photo.png} y} the media embed starts at 3 and is 13 units long.
  const Case cases[] = {
      {u"{= 2 * 21}", {}, {embed(T::math, u"2 * 21", {0, 10})}},
      {u"{=2 * 21}", {}, {embed(T::math, u"2 * 21", {0, 9})}},
      {u"{=2 * 21}", {ItemType::math}, {literal(u"{=2 * 21}")}},
      {u"{= 2 * 21}", {ItemType::math}, {literal(u"{= 2 * 21}")}},
      {u"{=}", {}, {literal(u"{=}")}},
      {u"{: 25m}", {}, {embed(T::timer, u"25m", {0, 7})}},
      {u":{:repeat 5m}", {}, {literal(u":"), embed(T::timer, u"5m", {1, 12}, u"repeat")}},
      {u"a {@ photo.png} b",
       {},
       {literal(u"a "), embed(T::media, u"photo.png", {2, 13}), literal(u" b")}},
      {u"{x {@ photo.png} y}",
       {},
       {literal(u"{x "), embed(T::media, u"photo.png", {3, 13}), literal(u" y}")}},
      {u"{+ task}", {}, {literal(u"{+ task}")}},
      {u"{==}", {}, {literal(u"{==}")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(scan(c.text, c.locked), c.segments);
  }
}

TEST(InlineSpanScanner, timerEmbedsAreWrittenWithAColonWhateverTheTimerPrefix) {
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u";", ItemType::timer));
  const auto parser = markup::MarkupParser::create(mapping);
  // Changing the timer prefix for whole lines must not change the embed notation, so {: 25m} still
  // reads and {; 25m} stays text.
  EXPECT_EQ(scan(u"{: 25m}", {}, *parser),
            (Segments{embed(fmt::InlineEmbedType::timer, u"25m", {0, 7})}));
  EXPECT_FALSE(hasSpans(scan(u"{; 25m}", {}, *parser)));
}

TEST(InlineSpanScanner, readsInlineMetadata) {
  const auto metadata = [](std::vector<fmt::InlineMetadataPair> pairs,
                           std::optional<kf::Text> scope, kf::Range range) {
    return fmt::InlineSegment{
        fmt::InlineMetadataSpan{.pairs = std::move(pairs), .scope = scope, .sourceRange = range}};
  };
  struct Case {
    kf::TextView text;
    Segments segments;
  };
  // A semicolon separates pairs while a comma stays in the value, so tags has the single value "a,
  // b". A word right after the $ becomes the scope. An empty value is kept, unlike an empty key.
  const Case cases[] = {
      {u"{$ tags=a, b; due=2024-05-01}",
       {metadata({{u"tags", u"a, b"}, {u"due", u"2024-05-01"}}, std::nullopt, {0, 29})}},
      {u"x {$export status=Done}",
       {literal(u"x "), metadata({{u"status", u"Done"}}, u"export", {2, 21})}},
      {u"{$ key = }", {metadata({{u"key", u""}}, std::nullopt, {0, 10})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(scan(c.text), c.segments);
  }
}

TEST(InlineSpanScanner, formatsTheTextBetweenSpansOnItsOwn) {
  using S = fmt::InlineSegment;
  struct Case {
    kf::TextView text;
    Segments segments;
  };
  // Text between spans is formatted piece by piece, so the asterisks around [[Note]] fall into
  // separate pieces and cannot pair up. Code wins over spans, so a link in backticks is plain
  // code. Braces that form no span do not stop the formatting: {*x*} still gets its italic x.
  const Case cases[] = {
      {u"*[[Note]]*",
       {literal(u"*"), link(u"Note", std::nullopt, std::nullopt, {1, 8}), literal(u"*")}},
      {u"`[[Note]]`", {S{S::Code{u"[[Note]]"}}}},
      {u"`{= 1}` and {= 2}",
       {S{S::Code{u"{= 1}"}}, literal(u" and "), embed(fmt::InlineEmbedType::math, u"2", {12, 5})}},
      {u"**bold** [[N]] *it*",
       {S{S::Bold{u"bold"}}, literal(u" "), link(u"N", std::nullopt, std::nullopt, {9, 5}),
        literal(u" "), S{S::Italic{u"it"}}}},
      {u"{*x*}", {literal(u"{"), S{S::Italic{u"x"}}, literal(u"}")}},
      {u"***both*** plain", {S{S::BoldItalic{u"both"}}, literal(u" plain")}},
      {u"see [[N]] now",
       {literal(u"see "), link(u"N", std::nullopt, std::nullopt, {4, 5}), literal(u" now")}},
      {u"[[N]]", {link(u"N", std::nullopt, std::nullopt, {0, 5})}},
      {u"[[N]]`[[M]]`", {link(u"N", std::nullopt, std::nullopt, {0, 5}), S{S::Code{u"[[M]]"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(scan(c.text), c.segments);
  }
}

TEST(InlineSpanScanner, readingBracesUncachedGivesTheCachedSegmentsAndLeavesTheCacheEmpty) {
  markup::PrefixMapping timerOnSemicolon = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(timerOnSemicolon.setPrefixForType(u";", ItemType::timer));
  struct Case {
    kf::TextView text;
    ItemTypeSet locked;
    bool blocksDisabled = false;
    markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  };
  const Case cases[] = {
      {.text = u"{$ a=1} {@ photo.png} {: 25m} {=2 * 21} {x} {+ task}"},
      {.text = u"{$ a=1} {$ a=1} {x {$ b=2} y} {{@ p.png}}"},
      {.text = u"{: 25m} {; 25m} {$ a=1}", .mapping = timerOnSemicolon},
      {.text = u"{$ a=1} {@ p.png} {=2}", .locked = {ItemType::metadata, ItemType::math}},
      {.text = u"{``` c} {$$ x} {$ a=1}", .blocksDisabled = true},
      {.text = u"`{$ a=1}` [[n|{$ b=2}]] \\{@ p.png}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    // Two new parsers, so the counters start at zero and reading with one cannot fill the other's
    // cache.
    const auto cachedParser = markup::MarkupParser::create(c.mapping);
    const auto uncachedParser = markup::MarkupParser::create(c.mapping);
    const Scanner::MetadataClassifier metadata =
        Scanner::metadataClassifier(cachedParser, c.locked, c.blocksDisabled);
    const Segments cached = Scanner::segmentsUsingFormatCache(c.text, metadata, *cachedParser,
                                                              c.locked, c.blocksDisabled);
    // Without this check, two routes that both found no span would agree and prove little.
    EXPECT_TRUE(hasSpans(cached));
    EXPECT_EQ(
        Scanner::segmentsReadingBracesUncached(c.text, *uncachedParser, c.locked, c.blocksDisabled),
        cached);
    // A miss proves that the first route did go through the cache, which gives the zero counts
    // below their meaning.
    EXPECT_GT(cachedParser->cacheStatistics().misses, 0);
    EXPECT_EQ(uncachedParser->cacheStatistics(), markup::MarkupParser::CacheCounters{});
    EXPECT_EQ(uncachedParser->cacheLiveCount(), 0);
  }
}

TEST(InlineSpanScanner, migrationScanAcceptsOnlySemicolonTimerEmbeds) {
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u";", ItemType::timer));
  const auto parser = markup::MarkupParser::create(mapping);
  // The migration scan reads the opposite of the normal one: {; 25m} is the timer, while {: 5m}
  // and {= 1} stay together in one literal.
  const Segments segments = Scanner::segmentsForMigration(u"a {; 25m} {: 5m} {= 1}", {}, *parser);
  EXPECT_EQ(segments, (Segments{literal(u"a "), embed(fmt::InlineEmbedType::timer, u"25m", {2, 7}),
                                literal(u" {: 5m} {= 1}")}));
}

TEST(TableFormat, scansEachCellForInlineSpans) {
  // The bar inside [[N|x]] does not split the cell. Cells are trimmed, and ranges count from the
  // start of the cell, not the row, so the spans in the second and third cells both begin at 0.
  const auto cells = markup::inlineCells(u"**a** | [[N|x]] | {= 1+1}", *defaultParser(), {}, false,
                                         markup::TableFormat::kestrow);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].rawText, u"**a**");
  EXPECT_EQ(cells[0].segmentView(), (Segments{{fmt::InlineSegment::Bold{u"a"}}}));
  EXPECT_EQ(cells[1].segmentView(), (Segments{link(u"N", std::nullopt, u"x", {0, 7})}));
  EXPECT_EQ(cells[2].segmentView(), (Segments{embed(fmt::InlineEmbedType::math, u"1+1", {0, 7})}));
  const auto locked = markup::inlineCells(u"{= 1+1}", *defaultParser(), {ItemType::math}, false,
                                          markup::TableFormat::kestrow);
  EXPECT_FALSE(hasSpans(locked.at(0).segmentView()));
}

TEST(InlineSpanExport, givesTheExportContextTheMarkupScanner) {
  fmt::InlineExportContext context;
  markup::installInlineSpanScanner(context, defaultParser(), {}, false);
  // Ranges come back in text order across the three kinds of span: link at 2, math at 8, metadata
  // at 14.
  EXPECT_EQ(context.inlineSpanRanges(u"a [[N]] {= 1} {$ k=v}"),
            (std::vector<kf::Range>{{2, 5}, {8, 5}, {14, 7}}));
  const kf::Text html = fmt::InlineFormatter::toHTML(u"see [[Plan]]", context);
  EXPECT_NE(html.find(u"kestrow://open?name=Plan"), kf::Text::npos) << kf::toUtf8(html);
}

}  // namespace

namespace {

// A long line of openers that never close: each brace and each "[[" would otherwise search to
// the end of the line, quadratic in its length; the scans must stay linear (these would not
// finish otherwise).
TEST(InlineSpanScanner, unclosedOpenersDoNotMakeTheScanQuadratic) {
  kf::Text line;
  for (int i = 0; i < 100000; ++i) line += u"{[[";
  line += u"{= 1}";
  const Segments segments = scan(line);
  ASSERT_FALSE(segments.empty());
  // The openers fill 100000 * 3 = 300000 units, so the one closed embed starts there; finding it
  // shows that the scan did not give up after the unclosed ones.
  EXPECT_EQ(segments.back(), embed(fmt::InlineEmbedType::math, u"1", {300000, 5}));
  const auto cells = markup::splitCells(line + u" | x", markup::TableFormat::kestrow);
  // The unclosed [[ must not swallow the bar, so the row still splits in two.
  EXPECT_EQ(cells.size(), 2u);
}

}  // namespace
