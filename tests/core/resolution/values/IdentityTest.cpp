/*
 * Runs the same resolution scenarios with int ids and with NodeID ids and requires equal outcomes.
 * Each scenario is a template that gets its ids from a function of the line, so the entries and
 * expectations are shared and the id alone differs. Both return their findings in terms of lines,
 * which lets the results of the two types be compared directly. The first scenario calls lookup
 * and retraction by hand; the second goes through resolve twice, feeding the first result into the
 * second run.
 */
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/NodeID.h"
#include "core/resolution/handlers/ResultMutators.h"
#include "core/resolution/run/ExactLookup.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/resolution/run/RunOptions.h"

// The document path keys everything by the tree's node id, a struct hashed by its raw value;
// the engine must treat it exactly as the preview path's plain integers. The node ids here sit
// far above the line numbers, so a run that confused an id with a line would show it.
namespace kestrow::resolution::ResolutionCore {
namespace {

using document::NodeID;
using markup::ItemType;

template <class ID>
int64_t resolveAndRetract(std::function<ID(int64_t)> idOfLine) {
  std::vector<ResolutionEntry<ID>> entries;
  for (int64_t line : {1, 2, 4}) {
    entries.push_back({.id = idOfLine(line),
                       .line = entryLine(line),
                       .type = ItemType::task,
                       .content = u"ship it"});
  }
  CandidatesByType pool;
  for (int64_t i = 0; i < 3; ++i) pool[ItemType::task].push_back({.entryIndex = i});
  const auto identity = [](kf::TextView text) { return kf::Text(text); };
  ResolutionResult<ID> result;
  stampCompleted<ID>(idOfLine(4), 9, result.statuses);
  const auto found = findExactCandidate(
      u"ship it", ItemType::task, pool, {{ItemType::task, 3}}, {.lowerBound = -1, .upperBound = 9},
      entries, true, nullptr, identity, ExactEligibility<ID>::forCompletion(result.statuses));
  // The candidate holds a position in entries, so it is turned into a line here; -1 means no
  // match.
  const int64_t line = found ? entries[static_cast<size_t>(found->entryIndex)].line : -1;

  result.primaryRefs[idOfLine(9)] = CoreResolution<ID>::resolved(idOfLine(4));
  ResolutionResult<ID> copy = result;
  retractDirective(idOfLine(9), 9, result, RetractMode::removeVerdict, copy);
  EXPECT_TRUE(copy.statuses.empty());
  return line;
}

TEST(ResolutionIdentity, nodeIdsAndPlainIntegersResolveAlike) {
  const int64_t byInt = resolveAndRetract<int>([](int64_t line) { return static_cast<int>(line); });
  const int64_t byNode = resolveAndRetract<NodeID>(
      [](int64_t line) { return NodeID{.raw = static_cast<uint64_t>(line) << 40}; });
  // Pins the line itself, so that two runs agreeing on a wrong answer still fail.
  EXPECT_EQ(byInt, 2);
  EXPECT_EQ(byNode, byInt);
}

// A whole run, indexes included, gives the same verdicts under either identity.
template <class ID>
std::map<int64_t, ActionLineState> runVerdicts(std::function<ID(int64_t)> idOfLine) {
  std::vector<ResolutionEntry<ID>> entries;
  const auto add = [&](int64_t line, ItemType type, kf::Text content) {
    entries.push_back({.id = idOfLine(line),
                       .line = entryLine(line),
                       .type = type,
                       .content = std::move(content)});
  };
  for (int64_t line = 0; line < 300; ++line) add(line, ItemType::task, u"ship it");
  add(300, ItemType::task, u"ship it now");
  add(301, ItemType::completion, u"ship now");
  add(302, ItemType::completion, u"ship");
  const auto prior = resolve(entries, RunOptions<ID>{.useIndexCaches = true, .useIndex = true});
  EXPECT_EQ(prior.primaryRefs.at(idOfLine(301)), CoreResolution<ID>::resolved(idOfLine(300)));
  const ConvergenceInput<ID> input{.prior = prior, .changedDirectiveLines = {302}};
  const auto again = resolve(
      entries, RunOptions<ID>{
                   .convergence = &input,
                   .convergenceClosure =
                       [](ClosureRequest<ID>&) { return std::optional<std::set<int64_t>>({302}); },
                   .useIndexCaches = true,
                   .useIndex = true});
  EXPECT_EQ(again.output(), prior.output());
  // Keyed by line, so the maps from the two id types have the same type and can be compared.
  return prior.actionLineStates;
}

TEST(ResolutionIdentity, runsGiveTheSameVerdictsUnderEitherIdentity) {
  const auto byInt = runVerdicts<int>([](int64_t line) { return static_cast<int>(line); });
  const auto byNode = runVerdicts<NodeID>(
      [](int64_t line) { return NodeID{.raw = static_cast<uint64_t>(line) << 40}; });
  EXPECT_EQ(byInt.at(302), ActionLineState::ambiguous);
  EXPECT_EQ(byNode, byInt);
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
