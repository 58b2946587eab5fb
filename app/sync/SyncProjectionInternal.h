#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "app/sync/RecycledList.h"
#include "core/resolution/values/ResolverOutput.h"

// What the stages of the projection (SyncProjection.cpp, SyncLineSplice.cpp, SyncDigests.cpp,
// SyncProcessedItems.cpp) share.
namespace kestrow::sync::projection {

// Replaces the elements [first, last) of `list` with `replacement`, moving the elements after
// them once (an erase followed by an insert would move them twice).
template <class T>
void replaceRange(std::vector<T>& list, std::size_t first, std::size_t last,
                  std::vector<T>&& replacement) {
  const std::size_t common = std::min(last - first, replacement.size());
  if (replacement.size() > common) makeRoomFor(list, list.size() + replacement.size() - common);
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(first);
  std::move(replacement.begin(), replacement.begin() + static_cast<std::ptrdiff_t>(common), at);
  if (replacement.size() > common) {
    list.insert(at + static_cast<std::ptrdiff_t>(common),
                std::make_move_iterator(replacement.begin() + static_cast<std::ptrdiff_t>(common)),
                std::make_move_iterator(replacement.end()));
  } else {
    list.erase(at + static_cast<std::ptrdiff_t>(common),
               list.begin() + static_cast<std::ptrdiff_t>(last));
  }
}

// Calls `visit(id, before, after)` for each entry (a status, an override) that differs between
// the two sharded maps (a null pointer for the side without one). Shards the maps share hold
// equal entries and are not read: an edit detaches only the shards it writes.
template <class Statuses, class Visit>
void forEachChangedStatus(const Statuses& before, const Statuses& after, Visit&& visit) {
  before.forEachShardNotSharedWith(after, [&](const auto* old, const auto* now) {
    if (now == nullptr) {
      for (const auto& [id, status] : *old) visit(id, &status, nullptr);
      return;
    }
    if (old == nullptr) {
      for (const auto& [id, status] : *now) visit(id, nullptr, &status);
      return;
    }
    // Both shards list their entries ascending by key, so one merge of the two lists finds
    // every entry that was added, dropped or changed.
    auto oldAt = old->begin();
    auto nowAt = now->begin();
    while (oldAt != old->end() || nowAt != now->end()) {
      if (nowAt == now->end() || (oldAt != old->end() && oldAt->first < nowAt->first)) {
        visit(oldAt->first, &oldAt->second, nullptr);
        ++oldAt;
      } else if (oldAt == old->end() || nowAt->first < oldAt->first) {
        visit(nowAt->first, nullptr, &nowAt->second);
        ++nowAt;
      } else {
        if (!(oldAt->second == nowAt->second)) visit(oldAt->first, &oldAt->second, &nowAt->second);
        ++oldAt;
        ++nowAt;
      }
    }
  });
}

// How an item's resolution differs between two outputs, for `forEachResolutionChange`.
enum class ResolutionChange : uint8_t {
  // Its status, section override or write-to resolution was added, dropped or changed: an item
  // of `SyncEngine::changedResolutionIDs`.
  changed,
  // Only its status changed, and only in the directive lines it names (its flags as they were):
  // a projected row and its subhashes read no status line, only its processed item does.
  statusLines,
  // It carries an override in either output, the same in both.
  overrideKept,
  // Its override changed only in the heading line it names: a copy carrying it reads the new
  // line once its heading moved with it. Also an item of `SyncEngine::changedResolutionIDs`.
  overrideLines,
};

// Whether two overrides of one item differ at most in the heading line they name, and that line.
inline bool sameButHeadingLine(const resolution::SectionOverride& a,
                               const resolution::SectionOverride& b) {
  return a.heading == b.heading;
}
inline bool sameButHeadingLine(const resolution::WriteToResolution& a,
                               const resolution::WriteToResolution& b) {
  return a.matched == b.matched && a.resolvedType == b.resolvedType &&
         a.destinationHeading == b.destinationHeading;
}
inline const std::optional<int64_t>& headingLineOf(const resolution::SectionOverride& value) {
  return value.line;
}
inline const std::optional<int64_t>& headingLineOf(const resolution::WriteToResolution& value) {
  return value.destinationHeadingLine;
}

// How the override `now` of an item stands to its override `old` in the output before. One
// entry of a shard both outputs share is the same object, equal without reading its texts; else
// its texts are compared once.
template <class Value>
ResolutionChange overrideChange(const Value& old, const Value& now) {
  if (&old == &now) return ResolutionChange::overrideKept;
  ResolutionChange change = ResolutionChange::changed;
  if (sameButHeadingLine(old, now)) {
    change = headingLineOf(old) == headingLineOf(now) ? ResolutionChange::overrideKept
                                                      : ResolutionChange::overrideLines;
  }
  assert((change == ResolutionChange::overrideKept) == (old == now) &&
         "an override the same but for its heading line, and that line, is the same");
  return change;
}

// Calls `visit(id, change, status)` for each item whose resolution differs between the two
// outputs, and for each item that carries an override in either; `status` is the item's status
// in `after` for a visit of its status (null for none, and for an override's visit). An item may be
// visited more than once (its status and each of its overrides tell how they changed); the items
// visited with `changed` or `overrideLines` are `SyncEngine::changedResolutionIDs`. Each override
// is looked up once in the other output.
template <class Output, class Visit>
void forEachResolutionChange(const Output& before, const Output& after, Visit&& visit) {
  forEachChangedStatus(
      before.statuses, after.statuses,
      [&](const auto& id, const resolution::NodeStatus* old, const resolution::NodeStatus* now) {
        const bool linesOnly = old != nullptr && now != nullptr &&
                               old->isCompleted == now->isCompleted &&
                               old->isRemoved == now->isRemoved && old->isIgnored == now->isIgnored;
        visit(id, linesOnly ? ResolutionChange::statusLines : ResolutionChange::changed, now);
      });
  const auto overrides = [&](const auto& beforeMap, const auto& afterMap) {
    for (const auto& [id, value] : afterMap) {
      const auto found = beforeMap.find(id);
      visit(id,
            found == beforeMap.end() ? ResolutionChange::changed
                                     : overrideChange(found->second, value),
            nullptr);
    }
    for (const auto& entry : beforeMap) {
      if (!afterMap.contains(entry.first)) visit(entry.first, ResolutionChange::changed, nullptr);
    }
  };
  overrides(before.sectionOverrides, after.sectionOverrides);
  overrides(before.writeToResolutions, after.writeToResolutions);
}

}  // namespace kestrow::sync::projection
