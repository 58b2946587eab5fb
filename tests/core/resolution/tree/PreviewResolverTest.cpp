/*
 * Pins down what the preview resolver returns for short notes: which lines appear, in what order,
 * and with which heading, type and flags. The notes are literals that itemsOf() parses into
 * processed items before they are resolved with the default mapping. Expected line numbers count
 * from 0 over the whole literal, including block delimiters, which get no snapshot. The last test
 * also sets the preview beside a document resolve of the same text.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentBuilder.h"
#include "core/markup/BlockParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/PreviewResolver.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "platform/base/Lines.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace preview_resolver_test {

using document::ItemSnapshot;
using document::NodeID;
using markup::ItemType;
using markup::PrefixMapping;
using markup::ProcessedItem;

const PrefixMapping& mapping() { return PrefixMapping::defaultMapping(); }

// The processed items of `text` as a caller hands them over: empty lines dropped.
std::vector<ProcessedItem> itemsOf(kf::TextView text) {
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  const auto parsed = document::testing::defaultParser()->parse(lines, {}, false);
  auto items = markup::BlockParser::process(parsed, {}, false);
  std::erase_if(items, document::DocumentBuilder::isEmptyLine);
  return items;
}

PreviewSyncOutput preview(kf::TextView text, bool completionDeletesTask = false) {
  return PreviewResolver::resolve(itemsOf(text), completionDeletesTask, false, mapping());
}

// The reference points into the output, which therefore has to outlive it. A missing line is
// recorded as a failure and the first node is returned instead, so the output needs at least one
// node.
const ItemSnapshot& snapshotOn(const PreviewSyncOutput& output, int64_t line) {
  for (const auto& node : output.nodes) {
    if (node.lineNumber == line) return node;
  }
  ADD_FAILURE() << "no snapshot on line " << line;
  return output.nodes.front();
}

std::vector<int64_t> linesOf(const PreviewSyncOutput& output) {
  std::vector<int64_t> lines;
  for (const auto& node : output.nodes) lines.push_back(node.lineNumber);
  return lines;
}

TEST(PreviewResolver, emptyInputGivesAnEmptyOutput) {
  EXPECT_EQ(PreviewResolver::resolve({}, false, false, mapping()), PreviewSyncOutput{});
}

TEST(PreviewResolver, dropsDelimitersAndReturnsLineOrder) {
  auto items = itemsOf(u"``swift\nlet a\n``\n+ buy milk\n- milk");
  std::reverse(items.begin(), items.end());
  const PreviewSyncOutput output = PreviewResolver::resolve(items, false, false, mapping());
  EXPECT_EQ(linesOf(output), (std::vector<int64_t>{1, 3, 4}));
  EXPECT_TRUE(snapshotOn(output, 1).isBlock);
  EXPECT_EQ(snapshotOn(output, 1).languageHint, std::optional<kf::Text>(u"swift"));
  EXPECT_TRUE(snapshotOn(output, 3).isCompleted);
  EXPECT_TRUE(snapshotOn(output, 4).isIgnored);
  EXPECT_EQ(output.completionResults, (std::map<int64_t, bool>{{4, true}}));
  EXPECT_EQ(output.actionLineStates,
            (std::map<int64_t, ActionLineState>{{4, ActionLineState::matched}}));
}

TEST(PreviewResolver, tracksTheSectionHeadingOfEachItem) {
  const PreviewSyncOutput output = preview(u"+ before\n# Home\n+ a\n~\n+ b\n# Work\n+ c");
  const std::vector<std::optional<kf::Text>> expected{std::nullopt, u"Home", u"Home", std::nullopt,
                                                      std::nullopt, u"Work", u"Work"};
  std::vector<std::optional<kf::Text>> headings;
  for (const auto& node : output.nodes) headings.push_back(node.sectionHeading);
  EXPECT_EQ(headings, expected);
}

TEST(PreviewResolver, showsAMatchedWriteToAsTheItemItWrote) {
  const PreviewSyncOutput output = preview(u". + call bob\n# Inbox\n+ a\n. + pay rent @ Inbox");
  ASSERT_EQ(output.writeToResolutions.size(), 2u);
  // Line 0 has no node identity: it stands for the id of raw value 1.
  ASSERT_TRUE(output.writeToResolutions.contains(NodeID{1}));
  ASSERT_TRUE(output.writeToResolutions.contains(NodeID{4}));
  const WriteToResolution& written = output.writeToResolutions.at(NodeID{4});
  ASSERT_TRUE(written.matched);
  const ItemSnapshot& matched = snapshotOn(output, 3);
  // The snapshot takes the type of what was written, here a task, in place of writeTo.
  EXPECT_EQ(matched.type, written.resolvedType);
  EXPECT_EQ(matched.type, ItemType::task);
  EXPECT_FALSE(matched.isIgnored);
  EXPECT_EQ(matched.sectionHeading, std::optional<kf::Text>(u"Inbox"));
}

TEST(PreviewResolver, anUnmatchedWriteToKeepsItsTypeButTakesItsDestinationHeading) {
  const PreviewSyncOutput output = preview(u"# Home\n+ a\n. + pay rent @ Nowhere");
  ASSERT_TRUE(output.writeToResolutions.contains(NodeID{3}));
  const WriteToResolution& resolution = output.writeToResolutions.at(NodeID{3});
  ASSERT_FALSE(resolution.matched);
  const ItemSnapshot& line = snapshotOn(output, 2);
  EXPECT_EQ(line.type, ItemType::writeTo);
  EXPECT_TRUE(line.isIgnored);
  // Taken from the resolution, not from the Home section the line stands in.
  EXPECT_EQ(line.sectionHeading, resolution.destinationHeading);
}

TEST(PreviewResolver, aSectionOverrideWithoutHeadingClearsTheHeading) {
  // Removing the heading takes its section apart: its items below the removal count under no
  // heading.
  const PreviewSyncOutput output = preview(u"# Home\n_ # Home\n+ a");
  // The removed heading stays in the output, marked as removed, rather than being left out.
  EXPECT_TRUE(snapshotOn(output, 0).isRemoved);
  EXPECT_EQ(snapshotOn(output, 2).sectionHeading, std::nullopt);
}

TEST(PreviewResolver, keepsCommentLinesAsItems) {
  const PreviewSyncOutput output = preview(u"/ a comment\n, x\n$ key=value");
  // All three lines get a snapshot; the flag separates the comment, shown as content, from the two
  // directives.
  EXPECT_FALSE(snapshotOn(output, 0).isIgnored);
  EXPECT_TRUE(snapshotOn(output, 1).isIgnored);
  EXPECT_TRUE(snapshotOn(output, 2).isIgnored);
}

TEST(PreviewResolver, matchesThroughTheDisplayTextOfFindLines) {
  const PreviewSyncOutput output = preview(
      u"# Shopping list\n+ buy milk\n# Garden\n+ milk cows\n, milk | bread @ Shop\n- bread");
  EXPECT_TRUE(snapshotOn(output, 1).isCompleted);
  EXPECT_FALSE(snapshotOn(output, 3).isCompleted);
  // Snapshots show the text as written; display text is the renderer's business.
  EXPECT_EQ(snapshotOn(output, 1).contentText, u"buy milk");
}

TEST(PreviewResolver, aCompletionMatchesTheResultAMathEmbedShows) {
  // The embed shows 6*7 as 42 and the find line turns dollars into euros, so the task reads pay 42
  // euros, just what the directive names.
  const PreviewSyncOutput shown =
      preview(u"+ pay {= 6*7} dollars\n, dollars | euros\n- pay 42 euros");
  EXPECT_TRUE(snapshotOn(shown, 0).isCompleted);
  // Naming the source of the embed, 6*7, completes nothing, as matching sees the result.
  const PreviewSyncOutput written =
      preview(u"+ pay {= 6*7} dollars\n, dollars | euros\n- pay 6*7 euros");
  EXPECT_FALSE(snapshotOn(written, 0).isCompleted);
}

TEST(PreviewResolver, completionDeletesTaskIsHandedToTheRun) {
  // Checks the helper first: its flag has to reach resolve, or the comparisons below would test
  // the default setting.
  EXPECT_EQ(preview(u"+ buy milk\n- milk", true),
            PreviewResolver::resolve(itemsOf(u"+ buy milk\n- milk"), true, false, mapping()));
  const auto tree = document::testing::build(u"+ buy milk\n- milk");
  const DocumentResult treeResult = resolveDocumentEntries(*tree, {.completionDeletesTask = true});
  const PreviewSyncOutput output = preview(u"+ buy milk\n- milk", true);
  EXPECT_EQ(output.completionResults, treeResult.completionResults);
  EXPECT_EQ(snapshotOn(output, 0).isCompleted,
            treeResult.statuses.at(tree->children()[0].item()->id()).isCompleted);
  EXPECT_EQ(snapshotOn(output, 0).isRemoved,
            treeResult.statuses.at(tree->children()[0].item()->id()).isRemoved);
}

}  // namespace preview_resolver_test
}  // namespace kestrow::resolution
