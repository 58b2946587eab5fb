/*
 * Checks how a note's metadata is split into what a destination carries and what it drops, and how
 * the result is worded for the user. The compute tests feed parsed lines and a preset through
 * DestinationMetadataSummary::compute and compare its entries, order included. The headline tests
 * fill a summary by hand, so the limits and plurals are checked apart from that sorting.
 */
#include <gtest/gtest.h>

#include "app/export/dispatch/ExportRunSummary.h"
#include "app/export/model/ExportDestination.h"
#include "core/markup/MetadataValues.h"

namespace kestrow::exporting {
namespace {

using markup::MetadataValues;
using Semantic = markup::ReservedMetadataKey::Semantic;
using Entry = DestinationMetadataSummary::Entry;

// The default name N comes back as target in the expected entries wherever there is no more exact
// slot name to give.
ExportDestination destination(kf::Text presetId, kf::Text name = u"N") {
  return ExportDestination{
      .uuid = kf::Uuid::random(), .presetId = std::move(presetId), .displayName = std::move(name)};
}

MetadataValues metadata(const std::vector<kf::Text>& lines) {
  return MetadataValues::parseLines(lines);
}

TEST(DestinationMetadataSummary, reportsNothingWhenMetadataIsNotEmitted) {
  const ExportDestination target = destination(u"mystery");
  // With emission on, this unknown preset would drop all three lines. With the flag false even the
  // dropped list stays empty, since nothing was meant to go out.
  const auto summary = DestinationMetadataSummary::compute(
      metadata({u"tags=a", u"due=2024-05-01", u"Mood=ok"}), target, false);
  EXPECT_EQ(summary,
            (DestinationMetadataSummary{.destinationUUID = target.uuid, .destinationName = u"N"}));
}

TEST(DestinationMetadataSummary, dropsEverythingForAnUnknownPreset) {
  // due is given before tags but expected after it, because reserved keys follow their declaration
  // order and not the order in the note.
  const auto summary = DestinationMetadataSummary::compute(
      metadata({u"due=2024-05-01", u"tags=a", u"Mood=ok"}), destination(u"mystery"), true);
  EXPECT_TRUE(summary.applied.empty());
  EXPECT_EQ(
      summary.dropped,
      (std::vector<Entry>{
          {.semantic = Semantic::tags,
           .target = u"N",
           .reason = u"destination has no slot for tags"},
          {.semantic = Semantic::due, .target = u"N", .reason = u"destination has no slot for due"},
          {.rawKey = u"Mood",
           .target = u"N",
           .reason = u"destination does not carry arbitrary pairs"},
      }));
}

TEST(DestinationMetadataSummary, listsReservedKeysInDeclarationOrderThenCustomPairs) {
  const auto summary = DestinationMetadataSummary::compute(
      metadata({u"Zeta=1", u"due=2024-05-01", u"tags=a", u"Alpha=2"}), destination(u"obsidian"),
      true);
  ASSERT_EQ(summary.applied.size(), 4U);
  EXPECT_EQ(summary.applied[0], (Entry{.semantic = Semantic::tags, .target = u"YAML key tags"}));
  EXPECT_EQ(summary.applied[1].semantic, Semantic::due);
  // Custom pairs come after the reserved keys and keep the order of the note: Zeta stays ahead of
  // Alpha, so they are not sorted.
  EXPECT_EQ(summary.applied[2], (Entry{.rawKey = u"Zeta", .target = u"N"}));
  EXPECT_EQ(summary.applied[3].rawKey, u"Alpha");
  EXPECT_TRUE(summary.dropped.empty());
}

TEST(DestinationMetadataSummary, splitsAppliedAndDroppedBySlot) {
  // One key of each kind: this preset has a slot for tags and none for due, so a single call fills
  // both lists.
  const auto summary = DestinationMetadataSummary::compute(metadata({u"due=2024-05-01", u"tags=a"}),
                                                           destination(u"bear", u"Bear"), true);
  EXPECT_EQ(summary.applied,
            (std::vector<Entry>{{.semantic = Semantic::tags, .target = u"URL param tags"}}));
  EXPECT_EQ(summary.dropped, (std::vector<Entry>{{.semantic = Semantic::due,
                                                  .target = u"Bear",
                                                  .reason = u"destination has no slot for due"}}));
}

TEST(DestinationMetadataSummary, headlinesListAFewAndCountTheRest) {
  DestinationMetadataSummary summary{.destinationName = u"N"};
  // With nothing dropped there is no headline at all, rather than one that counts zero.
  EXPECT_EQ(summary.droppedHeadline(), std::nullopt);
  EXPECT_EQ(summary.mediaDroppedHeadline(), std::nullopt);
  for (const kf::Text key : {u"a", u"b", u"c", u"d", u"e"}) {
    summary.dropped.push_back({.rawKey = key, .target = u"N"});
  }
  // Five names is the most the headline spells out; the sixth key, added next, turns into "(+1
  // more)" while the count covers all six.
  EXPECT_EQ(summary.droppedHeadline(), u"N dropped 5 keys: a, b, c, d, e");
  summary.dropped.push_back({.semantic = Semantic::due, .target = u"N"});
  EXPECT_EQ(summary.droppedHeadline(), u"N dropped 6 keys: a, b, c, d, e (+1 more)");
  // An entry with neither a semantic nor a raw key has no name to show, so a question mark takes
  // its place. A count of one also switches to the singular "key".
  summary.dropped = {{.target = u"N"}};
  EXPECT_EQ(summary.droppedHeadline(), u"N dropped 1 key: ?");

  for (const kf::Text name : {u"1.png", u"2.png", u"3.png"}) {
    summary.mediaDropped.push_back({.filename = name});
  }
  // Files are cut off sooner than keys: three names are listed, and a fourth is only counted.
  EXPECT_EQ(summary.mediaDroppedHeadline(), u"N didn't include 3 media files: 1.png, 2.png, 3.png");
  summary.mediaDropped.push_back({.filename = u"4.png"});
  EXPECT_EQ(summary.mediaDroppedHeadline(),
            u"N didn't include 4 media files: 1.png, 2.png, 3.png (+1 more)");
}

TEST(MediaDropText, addsTheDetailInParentheses) {
  // Without a detail the text must end cleanly, with no empty parentheses.
  EXPECT_EQ((MediaDrop{.reason = MediaDrop::Reason::missingFile}.reasonText()), u"file not found");
  EXPECT_EQ((MediaDrop{.reason = MediaDrop::Reason::missingFile, .detail = u"x"}.reasonText()),
            u"file not found (x)");
}

TEST(ExportRunSummary, emptyHasNoDestinations) {
  EXPECT_TRUE(ExportRunSummary::empty().destinations.empty());
}

}  // namespace
}  // namespace kestrow::exporting
