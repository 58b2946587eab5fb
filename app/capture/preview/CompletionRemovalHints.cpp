/*
 * Compares two resolutions of the note and words the difference as one short hint. completionHint
 * and removalHint both run the same path: scanFlips pairs items and collects the changed ones,
 * flipUnits folds them into blocks and loose items, and describeUnits picks the sentence. The two
 * differ in the flip rule and in the test for which baseline items count as live. Nothing is kept
 * between calls, and both entry points assert the main thread.
 */
#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "app/capture/preview/MatchPreviewEngine.h"
#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"

// What a completion or removal line flips in the note: the items whose completed or removed
// state differs between the baseline and the combined resolution, grouped into whole named
// blocks and loose items.
namespace kestrow::capture {

using document::ItemSnapshot;
using markup::ItemType;

namespace {

// Which flips a directive line is described by.
enum class FlipRule : uint8_t { completionFirst, removalsOnly };

struct FlipScan {
  std::vector<ItemSnapshot> completed;
  std::vector<ItemSnapshot> removed;
};

// The note's own items keep their line numbers in the combined text; an item is known by its
// line, type and content. Under `completionFirst`, an item that ends up completed counts as
// completed, else as removed unless it is a heading; under `removalsOnly`, only removals count,
// headings included.
FlipScan scanFlips(const MatchPreviewEngine::Nodes& baseline,
                   const MatchPreviewEngine::Nodes& combined, FlipRule rule) {
  using Key = std::tuple<int64_t, ItemType, kf::TextView>;
  // The keys hold views into the baseline items' text and the values point at those items, so
  // `baseline` must stay unchanged while the map is in use. Of two items with an equal key,
  // emplace keeps the first.
  std::map<Key, const ItemSnapshot*> twins;
  for (const auto& node : baseline) {
    twins.emplace(Key{node.lineNumber, node.type, node.contentText}, &node);
  }
  FlipScan scan;
  for (const auto& node : combined) {
    const auto found = twins.find(Key{node.lineNumber, node.type, node.contentText});
    // An item found only in the combined text has no earlier state to flip from.
    if (found == twins.end()) continue;
    const ItemSnapshot& before = *found->second;
    if (rule == FlipRule::completionFirst) {
      // Only a change from false to true counts, so an item already completed in the baseline is
      // not reported again. An item that becomes both completed and removed is listed once, as
      // completed.
      if (node.isCompleted && !before.isCompleted) {
        scan.completed.push_back(node);
      } else if (node.isRemoved && !before.isRemoved && node.type != ItemType::heading) {
        scan.removed.push_back(node);
      }
    } else if (node.isRemoved && !before.isRemoved) {
      scan.removed.push_back(node);
    }
  }
  return scan;
}

}  // namespace

// A block is reported as a whole only if it has a name and as many flipped items as it had live
// ones in the baseline. With three live items, three flips give one block unit and two flips give
// two loose units. Items outside blocks come first in the result, then the groups in the order
// they were first met.
std::vector<MatchPreviewEngine::FlipUnit> MatchPreviewEngine::flipUnits(const Nodes& flipped,
                                                                        const Nodes& baseline,
                                                                        LiveTest live) {
  const auto isLive = [live](const ItemSnapshot& node) {
    // Items that could no longer flip must not count against the block: with one of three already
    // completed, completing the other two still makes it whole.
    return live == LiveTest::completion ? !node.isCompleted && !node.isRemoved : !node.isRemoved;
  };
  std::map<kf::Text, int64_t> liveCounts;
  for (const auto& node : baseline) {
    if (node.isBlock && node.blockGroupId && isLive(node)) ++liveCounts[*node.blockGroupId];
  }

  std::vector<FlipUnit> units;
  // A vector searched linearly keeps the groups in order of first appearance, where a map would
  // sort them by id.
  std::vector<std::pair<kf::Text, std::vector<const ItemSnapshot*>>> groups;
  for (const auto& node : flipped) {
    if (!node.isBlock || !node.blockGroupId) {
      units.push_back({.kind = FlipUnit::Kind::loose, .text = node.contentText});
      continue;
    }
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& entry) { return entry.first == *node.blockGroupId; });
    if (group == groups.end()) {
      groups.emplace_back(*node.blockGroupId, std::vector<const ItemSnapshot*>{});
      group = std::prev(groups.end());
    }
    // The pointers refer into `flipped`, which outlives the groups and is not changed here.
    group->second.push_back(&node);
  }
  for (const auto& [groupId, items] : groups) {
    // A group is created together with its first item, so front() always exists; that item's name
    // stands for the whole block.
    const kf::Text name = items.front()->blockName.value_or(kf::Text());
    const auto liveCount = liveCounts.find(groupId);
    if (!name.empty() && liveCount != liveCounts.end() &&
        liveCount->second == static_cast<int64_t>(items.size())) {
      units.push_back({.kind = FlipUnit::Kind::block, .text = name});
      continue;
    }
    for (const ItemSnapshot* item : items) {
      units.push_back({.kind = FlipUnit::Kind::loose, .text = item->contentText});
    }
  }
  return units;
}

MatchPreview MatchPreviewEngine::completionHint(const Nodes& baseline, const Nodes& combined) {
  kf::assertMain();
  const FlipScan scan = scanFlips(baseline, combined, FlipRule::completionFirst);
  return describeUnits(flipUnits(scan.completed, baseline, LiveTest::completion),
                       flipUnits(scan.removed, baseline, LiveTest::completion));
}

MatchPreview MatchPreviewEngine::removalHint(const Nodes& baseline, const Nodes& combined) {
  kf::assertMain();
  const FlipScan scan = scanFlips(baseline, combined, FlipRule::removalsOnly);
  return describeUnits({}, flipUnits(scan.removed, baseline, LiveTest::removal));
}

// Units are counted, not items: a whole block of five plus one loose item makes a total of 2.
// Names appear only when there is a single unit, and the verb is "removes" only when nothing was
// completed.
MatchPreview MatchPreviewEngine::describeUnits(const std::vector<FlipUnit>& completed,
                                               const std::vector<FlipUnit>& removed) {
  const std::size_t total = completed.size() + removed.size();
  if (total == 0) return MatchPreview::none();
  if (total > 1) {
    return MatchPreview::matched(
        countHint(static_cast<int64_t>(total),
                  completed.empty() ? CountVerb::removes : CountVerb::completes));
  }
  // Exactly one unit is left at this point, so if `completed` is empty, `removed` holds it.
  if (!completed.empty()) {
    const FlipUnit& unit = completed.front();
    return MatchPreview::matched(unit.kind == FlipUnit::Kind::block ? completesBlockHint(unit.text)
                                                                    : completesItemHint(unit.text));
  }
  const FlipUnit& unit = removed.front();
  return MatchPreview::matched(unit.kind == FlipUnit::Kind::block ? removesBlockHint(unit.text)
                                                                  : removesItemHint(unit.text));
}

kf::Text MatchPreviewEngine::completesItemHint(kf::TextView text) {
  return kf::trf("Completes %@", "Capture-bar hint: a completion directive matched one item",
                 quoted(text));
}

// Items and blocks have separate full sentences, so a translation can place the name freely in
// each.
kf::Text MatchPreviewEngine::completesBlockHint(kf::TextView name) {
  return kf::trf("Completes the %@ block",
                 "Capture-bar hint: a doubled completion directive matched a whole named block",
                 quoted(name));
}

kf::Text MatchPreviewEngine::removesItemHint(kf::TextView text) {
  return kf::trf("Removes %@", "Capture-bar hint: a directive removes one item", quoted(text));
}

kf::Text MatchPreviewEngine::removesBlockHint(kf::TextView name) {
  return kf::trf("Removes the %@ block",
                 "Capture-bar hint: a directive removes a whole named block", quoted(name));
}

kf::Text MatchPreviewEngine::countHint(int64_t count, CountVerb verb) {
  switch (verb) {
    case CountVerb::completes:
      return kf::appStrings.trp("Completes %lld item", "Completes %lld items",
                                "Capture-bar hint; plural on the count", count);
    case CountVerb::removes:
      // Leaves the switch for the return below it, so every path of the function returns a text.
      // The count is passed as 64 bits to match %lld.
      break;
  }
  return kf::appStrings.trp("Removes %lld item", "Removes %lld items",
                            "Capture-bar hint; plural on the count", count);
}

}  // namespace kestrow::capture
