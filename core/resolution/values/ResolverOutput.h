#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/values/IdShardedMap.h"
#include "core/resolution/values/LineChunkedMap.h"
#include "core/resolution/values/ResolutionIdentity.h"
#include "platform/base/Text.h"

namespace kestrow::resolution {

// The verdict of one directive line.
enum class ActionLineState : uint8_t { matched, noMatch, ambiguous, negated };

// The case name: "matched", "noMatch", "ambiguous", "negated".
kf::TextView rawValue(ActionLineState state);
// Exactly one of the four raw values, case-sensitive; nothing for any other text.
std::optional<ActionLineState> actionLineStateFromRawValue(kf::TextView raw);

// What directives did to one item. A value-initialised status (all flags false, no lines) is
// the default status that is created whenever a status is written before it exists.
struct NodeStatus {
  bool isCompleted = false;
  bool isRemoved = false;
  // Not a content item: a directive, find or metadata line (or a comment when asked).
  bool isIgnored = false;
  // The smallest directive line that removed / completed the item.
  std::optional<int64_t> removedByLine;
  std::optional<int64_t> completedByLine;

  bool operator==(const NodeStatus&) const = default;
};

// The heading an item counts under instead of its own; both absent means no heading.
struct SectionOverride {
  std::optional<kf::Text> heading;
  std::optional<int64_t> line;

  bool operator==(const SectionOverride&) const = default;
};

struct ResolverMoveMatch {
  // Only itemMove and blockMove are produced by the engine; the heading kinds exist for readers.
  enum class Kind : uint8_t { headingReorder, headingMerge, itemMove, blockMove };

  Kind kind = Kind::itemMove;
  // For a block: its first item's line and the block's name.
  int64_t matchedLine = 0;
  kf::Text matchedContent;
  std::optional<kf::Text> destinationHeading;
  std::optional<int64_t> destinationHeadingLine;

  bool operator==(const ResolverMoveMatch&) const = default;
};

// A directive line and the line it acts on. Where an order is needed it is ascending by
// trigger line, then primary line.
struct ResolverEditEvent {
  int64_t triggerLine = 0;
  int64_t primaryLine = 0;

  bool operator==(const ResolverEditEvent&) const = default;
  auto operator<=>(const ResolverEditEvent&) const = default;
};

struct WriteToResolution {
  bool matched = false;
  // The written item's type when matched (plain text without an inner prefix); writeTo if not.
  markup::ItemType resolvedType = markup::ItemType::writeTo;
  // The matched heading, else the heading above the directive.
  std::optional<kf::Text> destinationHeading;
  std::optional<int64_t> destinationHeadingLine;

  bool operator==(const WriteToResolution&) const = default;
};

// A map of the few items a kind of record names (one per moved, written or overridden item, a few
// hundred in a long note), shared by shards with the copies it was taken from, as statuses are: a
// published output and the next run's seed hold one map between them until a run writes a
// shard. Its small shard table keeps copies and moves of a result cheap.
template <ResolutionIdentity ID, class Value>
using SparseIdMap = IdShardedMap<ID, Value, std::hash<ID>, 64>;

// What resolution publishes for one note. The document tree instantiates it with its node id;
// keeping the identity a parameter lets this layer stay below the tree.
template <ResolutionIdentity ID>
struct ResolverOutput {
  // Shared, by shards of items, with the result it was taken from.
  IdShardedMap<ID, NodeStatus> statuses;
  // One entry per directive line; shared, by runs of lines, with the result it was taken from.
  LineChunkedMap<ActionLineState> actionLineStates;
  std::set<int64_t> clauseAsPayloadLines;
  // Shared, by shards of items, with the result it was taken from.
  SparseIdMap<ID, SectionOverride> sectionOverrides;
  std::map<int64_t, ResolverMoveMatch> moveMatches;
  LineChunkedMap<bool> completionResults;
  // Order matters: two outputs whose events differ only in order are different.
  std::vector<ResolverEditEvent> editEvents;
  // Shared, by shards of items, with the result it was taken from.
  SparseIdMap<ID, WriteToResolution> writeToResolutions;

  bool operator==(const ResolverOutput&) const = default;
};

}  // namespace kestrow::resolution
