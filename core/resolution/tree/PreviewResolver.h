#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/document/ItemSnapshot.h"
#include "core/document/NodeID.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/ProcessedItem.h"
#include "core/resolution/values/ResolverOutput.h"

namespace kestrow::resolution {

// A text resolved without a tree: one snapshot per item, and the resolver's verdicts keyed by
// line. A plain value.
struct PreviewSyncOutput {
  std::vector<document::ItemSnapshot> nodes;  // in line order
  std::map<int64_t, bool> completionResults;
  std::map<int64_t, ActionLineState> actionLineStates;
  std::map<int64_t, ResolverMoveMatch> moveMatches;
  // Keyed by `previewNodeID` of the write-to's line.
  std::unordered_map<document::NodeID, WriteToResolution> writeToResolutions;

  bool operator==(const PreviewSyncOutput&) const = default;
};

// A preview has no node identities; where one of its results must carry a node id, line L
// stands for the id with raw value L + 1 (0 is never a node's id).
[[nodiscard]] constexpr document::NodeID previewNodeID(int64_t line) {
  return document::NodeID{static_cast<uint64_t>(line) + 1};
}

// Resolves the directives of a text that is not open in an editor (the capture bar's target
// note, a preview) from its processed items: the same find collection, display pass and
// resolution core as a document, with items known by their line number. Unlike a document,
// comment lines stay ordinary items. Holds nothing between calls.
namespace PreviewResolver {

// `items` as the block parser gives them (in any order; block delimiters are dropped, empty
// lines should already be); the switches are the parse settings of the same names. Touches no
// shared state but the display memo; any thread.
[[nodiscard]] PreviewSyncOutput resolve(const std::vector<markup::ProcessedItem>& items,
                                        bool completionDeletesTask, bool inlineFormattingDisabled,
                                        const markup::PrefixMapping& prefixMapping);

}  // namespace PreviewResolver

}  // namespace kestrow::resolution
