/*
 * Runs InlineSpanScan::opaqueSpans over short texts with a parser built from the default prefix
 * mapping and checks which spans come back. One test flattens the spans to kind and range pairs,
 * so a table of cases can be compared in one step. The other reads the link values themselves, to
 * check how the text between the brackets is divided.
 */
#include <gtest/gtest.h>

#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/InlineSpanScan.h"
#include "tests/core/search/FindReplaceFixtures.h"

namespace kestrow::search {
namespace {

using namespace testing;
using formatting::InlineEmbedSpan;
using formatting::InlineEmbedType;
using formatting::InlineMetadataSpan;
using formatting::NoteLinkSpan;

// "link", "math", "timer", "media", "code" or "metadata", and the span's source range.
std::vector<std::pair<std::string, kf::Range>> describe(
    const std::vector<formatting::InlineSegment>& spans) {
  std::vector<std::pair<std::string, kf::Range>> out;
  for (const auto& span : spans) {
    // Stays "link" for whatever is neither an embed nor metadata.
    std::string kind = "link";
    if (const auto* embed = std::get_if<InlineEmbedSpan>(&span.value)) {
      // Indexed by the embed type's integer value, so the order must follow the enumerators and a
      // new one needs a name here.
      static const char* names[] = {"code", "media", "math", "timer"};
      kind = names[static_cast<int>(embed->type)];
    } else if (std::holds_alternative<InlineMetadataSpan>(span.value)) {
      kind = "metadata";
    }
    out.emplace_back(kind, *span.spanSourceRange());
  }
  return out;
}

TEST(InlineSpanScan, findsLinksEmbedsAndMetadataOutsideCodeAndEscapes) {
  struct Case {
    kf::Text text;
    // Item types whose markup must yield no span: {=2*21} is a math span until math is locked.
    markup::ItemTypeSet locked;
    std::vector<std::pair<std::string, kf::Range>> expected;
  };
  // Ranges are start and length. In the last row code hides its link but emphasis does not: the
  // asterisk is at 11, so [[B]] is (12, 5).
  const Case cases[] = {
      {u"", {}, {}},
      {u"a \\[[b]] c \\{: 5m}", {}, {}},
      {u"[[]] and [[a] and [[a", {}, {{"link", range(0, 4)}}},
      {u"{= 2 * 21} {=2*21}", {}, {{"math", range(0, 10)}, {"math", range(11, 7)}}},
      {u"{=2*21}", {markup::ItemType::math}, {}},
      {u"{: 25m} {$ due=2024-05-01; tags=a}",
       {},
       {{"timer", range(0, 7)}, {"metadata", range(8, 26)}}},
      {u"{$ just a note}", {}, {}},
      {u"{x {@ photo.png} y}", {}, {{"media", range(3, 13)}}},
      {u"`[[Note]]` *[[B]]*", {}, {{"link", range(12, 5)}}},
  };
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(describe(InlineSpanScan::opaqueSpans(c.text, *parser, c.locked, false)), c.expected);
  }
}

TEST(InlineSpanScan, splitsNoteLinkText) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const auto spans = InlineSpanScan::opaqueSpans(
      u"[[ Projects/Plan # Goals |the plan ]] [[Note|a#b]]", *parser, {}, false);
  // Stops the test here on a wrong count, since the lines below index both spans.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(std::get<NoteLinkSpan>(spans[0].value), (NoteLinkSpan{.target = u"Projects/Plan",
                                                                  .fragment = u"Goals",
                                                                  .displayText = u"the plan",
                                                                  .sourceRange = range(0, 37)}));
  // The # comes after the bar, so it belongs to the display text and the fragment keeps its
  // default.
  EXPECT_EQ(std::get<NoteLinkSpan>(spans[1].value),
            (NoteLinkSpan{.target = u"Note", .displayText = u"a#b", .sourceRange = range(38, 12)}));
}

}  // namespace
}  // namespace kestrow::search
