/*
 * Runs one search and one retraction twice, with plain integers and with a hashed struct as ids,
 * and expects the same line both times. The template builds the same three tasks for either id
 * type, so a difference can come from the id handling alone.
 */
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/ExactLookup.h"
#include "core/resolution/ResultMutators.h"
#include "core/resolution/RunHelpers.h"

// The document path keys everything by the tree's node id, a struct hashed by its raw value;
// the engine must treat it exactly as the preview path's plain integers.
namespace {

struct NodeLikeID {
  uint64_t raw = 0;
  bool operator==(const NodeLikeID&) const = default;
};

}  // namespace

template <>
struct std::hash<NodeLikeID> {
  // Hashes the same field that equality compares, so equal ids land in the same bucket.
  std::size_t operator()(const NodeLikeID& id) const noexcept {
    return std::hash<uint64_t>{}(id.raw);
  }
};

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;

template <class ID>
int64_t resolveAndRetract(std::function<ID(int64_t)> idOfLine) {
  std::vector<ResolutionEntry<ID>> entries;
  for (int64_t line : {1, 2, 4}) {
    entries.push_back(
        {.id = idOfLine(line), .line = line, .type = ItemType::task, .content = u"ship it"});
  }
  CandidatesByType pool;
  for (int64_t i = 0; i < 3; ++i)
    pool[ItemType::task].push_back({.entryIndex = i, .content = u"ship it"});
  const auto identity = [](kf::TextView text) { return kf::Text(text); };
  ResolutionResult<ID> result;
  stampCompleted<ID>(idOfLine(4), 9, result.statuses);
  const auto found = findExactCandidate(
      u"ship it", ItemType::task, pool, {{ItemType::task, 3}}, {.lowerBound = -1, .upperBound = 9},
      entries, true, nullptr, identity, ExactEligibility<ID>::forCompletion(result.statuses));
  const int64_t line = found ? entries[static_cast<size_t>(found->entryIndex)].line : -1;

  result.primaryRefs[idOfLine(9)] = CoreResolution<ID>::resolved(idOfLine(4));
  ResolutionResult<ID> copy = result;
  retractDirective(idOfLine(9), 9, result, RetractMode::removeVerdict, copy);
  EXPECT_TRUE(copy.statuses.empty());
  return line;
}

TEST(ResolutionIdentity, nodeIdsAndPlainIntegersResolveAlike) {
  const int64_t byInt = resolveAndRetract<int>([](int64_t line) { return static_cast<int>(line); });
  // The shift leaves the low 32 bits zero, so ids cut down to 32 bits would all collide.
  const int64_t byNode = resolveAndRetract<NodeLikeID>(
      [](int64_t line) { return NodeLikeID{.raw = static_cast<uint64_t>(line) << 40}; });
  EXPECT_EQ(byInt, 2);
  EXPECT_EQ(byNode, byInt);
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
