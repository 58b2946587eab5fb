/*
 * Checks what is derived from inline content after a build: footnote marks paired with their
 * definitions, and metadata values read from spans. Pairing is compared with fixed results and
 * with the pairing of processed items.
 */
#include <gtest/gtest.h>

#include "core/document/InlineMetadata.h"
#include "core/document/ItemFootnotes.h"
#include "core/markup/BlockParser.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::document {
namespace {

using search::FootnotePair;
using testing::build;

TEST(ItemFootnotes, pairsTheSentinelsTheBuilderStored) {
  const auto document =
      build(u"fact^ here, more^\n# not^ here\n^ first\n^^\npara one\n\npara two\n^^\n^ spare");
  EXPECT_EQ(FootnotePairing::pairsOnly(*document),
            (std::vector<FootnotePair>{{.sentinelLineNumber = 0,
                                        .sentinelCharOffset = 4,
                                        .sentinelOrdinal = 1,
                                        .definitionLineNumber = 2},
                                       {.sentinelLineNumber = 0,
                                        .sentinelCharOffset = 16,
                                        .sentinelOrdinal = 2,
                                        .definitionLineNumber = 4},
                                       {.definitionLineNumber = 8}}));

  // Removed and ignored items take no part; the text is not scanned again.
  auto items = document->flattenedItems();
  items[0]->setIsRemoved(true);
  items[2]->setIsIgnored(true);
  EXPECT_EQ(FootnotePairing::pairsOnly(items),
            (std::vector<FootnotePair>{{.definitionLineNumber = 4}, {.definitionLineNumber = 8}}));
}

TEST(ItemFootnotes, agreesWithThePairingOfProcessedItems) {
  const auto& parser = *testing::defaultParser();
  for (uint32_t seed = 0; seed < 100; ++seed) {
    const kf::Text note = testing::generatedNote(seed);
    SCOPED_TRACE(kf::toUtf8(note));
    const auto items = markup::BlockParser::process(parser.parseText(note, {}, false), {}, false);
    const auto expected = search::FootnotePairing::pair(items, search::footnoteRoleOf).pairs;
    EXPECT_EQ(FootnotePairing::pairsOnly(*build(note)), expected);
  }
}

TEST(InlineMetadata, readsTheMetadataSpansOfContent) {
  const auto document =
      build(u"+ task {$ due=2024-05-01; Tags=a} and {$notion status=done}\n+ none");
  const auto items = document->flattenedItems();
  const markup::MetadataValues values = inlineMetadata(items[0]->content());
  EXPECT_EQ(values.value(u"due"), u"2024-05-01");
  EXPECT_EQ(values.tags(), std::vector<kf::Text>{u"a"});
  // This has to stop the test, since at() would throw for a missing scope.
  ASSERT_TRUE(values.scopedPairs.contains(u"notion"));
  EXPECT_EQ(values.scopedPairs.at(u"notion").front().value, u"done");
  EXPECT_EQ(inlineMetadata(items[1]->content()), markup::MetadataValues::empty());

  // A span covering the three units of "{$}" but holding no pairs must give the same empty values
  // as content without a span.
  const formatting::InlineContent noPairs{
      .rawText = u"{$}", .segments = {{formatting::InlineMetadataSpan{.sourceRange = {0, 3}}}}};
  EXPECT_EQ(inlineMetadata(noPairs), markup::MetadataValues::empty());
}

}  // namespace
}  // namespace kestrow::document
