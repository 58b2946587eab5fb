/*
 * Resolves 300 generated notes twice, once through the document tree and once through the preview,
 * and compares the outcomes line by line. treeRun() rekeys the tree's verdicts from node to source
 * line, because the line is the key both sides share. Both sides get the same text, the same
 * deletion setting and the default prefix mapping. Counters kept over the whole run then show that
 * the notes reached write-to matches and removals.
 */
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/BlockParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/PreviewResolver.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "platform/base/Lines.h"
#include "tests/support/DirectiveNotes.h"
#include "tests/support/TreeTesting.h"

// The preview resolver and the document resolver run the same pipeline over the same text, one
// keyed by line and one by node: every verdict must agree, except that a document marks its
// comment lines ignored and a preview shows a matched write-to as the item it wrote.
namespace kestrow::resolution {
namespace {

using markup::ItemType;
using markup::PrefixMapping;
using testing::directiveNote;

// Items carry their own line number, so dropping the empty ones does not shift the others.
std::vector<markup::ProcessedItem> itemsOf(kf::TextView text) {
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  const auto parsed = document::testing::defaultParser()->parse(lines, {}, false);
  auto items = markup::BlockParser::process(parsed, {}, false);
  std::erase_if(items, document::DocumentBuilder::isEmptyLine);
  return items;
}

// Types are kept for each spine entry, statuses just for the nodes the run gave one.
struct TreeRun {
  std::unordered_map<int64_t, NodeStatus> statusByLine;
  std::unordered_map<int64_t, ItemType> typeByLine;
  std::map<int64_t, WriteToResolution> writeTosByLine;
  DocumentResult result;
};

TreeRun treeRun(kf::TextView text, bool completionDeletesTask) {
  const auto document = document::testing::build(text);
  ExtractedSpine spine = extractSpine(*document, false, PrefixMapping::defaultMapping());
  TreeRun run;
  // Filled before the spine is moved into the run, as its entries cannot be relied on afterwards.
  // The later lookups use at(), so a verdict for a node outside the spine throws instead of being
  // dropped.
  std::unordered_map<document::NodeID, int64_t> lineOf;
  for (const auto& entry : spine.entries) {
    lineOf[entry.id] = entry.line;
    run.typeByLine[entry.line] = entry.type;
  }
  run.result = runDocumentCore(
      makeFullResolveInput(std::move(spine), {.completionDeletesTask = completionDeletesTask}));
  for (const auto& [id, status] : run.result.statuses) run.statusByLine[lineOf.at(id)] = status;
  for (const auto& [id, resolution] : run.result.writeToResolutions) {
    run.writeTosByLine[lineOf.at(id)] = resolution;
  }
  return run;
}

TEST(PreviewDifferential, previewAndDocumentAgreeOnGeneratedNotes) {
  int writeToMatches = 0;
  int removals = 0;
  for (uint32_t seed = 0; seed < 300; ++seed) {
    // Every fourth seed, 75 of the 300, runs with completions deleting their task.
    const bool completionDeletesTask = seed % 4 == 0;
    const kf::Text text = directiveNote(seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << "\n" << kf::toUtf8(text));
    const TreeRun tree = treeRun(text, completionDeletesTask);
    const PreviewSyncOutput preview = PreviewResolver::resolve(
        itemsOf(text), completionDeletesTask, false, PrefixMapping::defaultMapping());

    // With equal counts, finding each preview line in the tree also rules out tree lines the
    // preview lacks, as long as no line comes twice.
    EXPECT_EQ(preview.nodes.size(), tree.typeByLine.size());
    for (const auto& node : preview.nodes) {
      SCOPED_TRACE(node.lineNumber);
      // An assert, since the at() lookup below needs the line; a failure ends the test, not just
      // this seed.
      ASSERT_TRUE(tree.typeByLine.contains(node.lineNumber));
      const auto found = tree.statusByLine.find(node.lineNumber);
      const NodeStatus status = found == tree.statusByLine.end() ? NodeStatus{} : found->second;
      EXPECT_EQ(node.isCompleted, status.isCompleted);
      EXPECT_EQ(node.isRemoved, status.isRemoved);
      removals += node.isRemoved ? 1 : 0;
      const auto writeTo = tree.writeTosByLine.find(node.lineNumber);
      const bool writeToMatched = writeTo != tree.writeTosByLine.end() && writeTo->second.matched;
      writeToMatches += writeToMatched ? 1 : 0;
      if (tree.typeByLine.at(node.lineNumber) == ItemType::comment) {
        EXPECT_FALSE(node.isIgnored);
      } else {
        // For a matched write-to the right side is false even when the document ignores the line;
        // otherwise both flags have to be equal.
        EXPECT_EQ(node.isIgnored, status.isIgnored && !writeToMatched);
      }
    }
    EXPECT_EQ(preview.actionLineStates, tree.result.actionLineStates);
    EXPECT_EQ(preview.completionResults, tree.result.completionResults);
    EXPECT_EQ(preview.moveMatches, tree.result.moveMatches);
    std::map<int64_t, WriteToResolution> previewWriteTos;
    for (const auto& [id, resolution] : preview.writeToResolutions) {
      previewWriteTos[static_cast<int64_t>(id.raw) - 1] = resolution;
    }
    EXPECT_EQ(previewWriteTos, tree.writeTosByLine);
  }
  // The notes exercise the interesting paths at all.
  EXPECT_GT(writeToMatches, 10);
  EXPECT_GT(removals, 10);
}

}  // namespace
}  // namespace kestrow::resolution
