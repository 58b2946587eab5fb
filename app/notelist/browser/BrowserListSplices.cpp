#include "app/notelist/browser/BrowserListSplices.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace kestrow::notelist::browser {

namespace {

struct IdHash {
  size_t operator()(const BrowserItemId& id) const {
    const size_t section = id.section ? static_cast<size_t>(*id.section) + 1 : 0;
    return std::hash<kf::Text>{}(id.key) ^ (section * 31 + static_cast<size_t>(id.kind)) * 0x9E37;
  }
};

// One splice replacing every line.
std::vector<BrowserListSplice> wholeReplacement(size_t before, size_t after) {
  if (before == 0 && after == 0) return {};
  return {{.position = 0,
           .removed = static_cast<int64_t>(before),
           .added = static_cast<int64_t>(after)}};
}

// Which entries of `sequence` (distinct values) form a longest increasing subsequence.
std::vector<bool> longestIncreasing(const std::vector<size_t>& sequence) {
  // tails[k]: the index in `sequence` of the smallest last value of an increasing run of k + 1.
  std::vector<size_t> tails;
  std::vector<size_t> previous(sequence.size(), SIZE_MAX);
  for (size_t index = 0; index < sequence.size(); ++index) {
    const auto place =
        std::lower_bound(tails.begin(), tails.end(), sequence[index],
                         [&](size_t tail, size_t value) { return sequence[tail] < value; });
    if (place != tails.begin()) previous[index] = *(place - 1);
    if (place == tails.end()) {
      tails.push_back(index);
    } else {
      *place = index;
    }
  }
  std::vector<bool> kept(sequence.size(), false);
  for (size_t index = tails.empty() ? SIZE_MAX : tails.back(); index != SIZE_MAX;
       index = previous[index]) {
    kept[index] = true;
  }
  return kept;
}

}  // namespace

std::vector<BrowserItemId> browserItemIds(const std::vector<BrowserItem>& items) {
  std::vector<BrowserItemId> ids;
  ids.reserve(items.size());
  for (const BrowserItem& item : items) {
    ids.push_back({.kind = item.kind, .section = item.section, .key = item.key});
  }
  return ids;
}

std::vector<BrowserListSplice> browserListSplices(const std::vector<BrowserItemId>& before,
                                                  const std::vector<BrowserItemId>& after) {
  std::unordered_map<BrowserItemId, size_t, IdHash> afterIndex;
  afterIndex.reserve(after.size());
  for (size_t index = 0; index < after.size(); ++index) {
    if (!afterIndex.emplace(after[index], index).second) {
      return wholeReplacement(before.size(), after.size());
    }
  }
  // The lines of `before` that `after` still has, in their old order, with their new places.
  std::vector<size_t> oldIndex;
  std::vector<size_t> newIndex;
  std::vector<bool> seen(after.size(), false);
  for (size_t index = 0; index < before.size(); ++index) {
    const auto found = afterIndex.find(before[index]);
    if (found == afterIndex.end()) continue;
    if (seen[found->second]) return wholeReplacement(before.size(), after.size());
    seen[found->second] = true;
    oldIndex.push_back(index);
    newIndex.push_back(found->second);
  }
  // The common lines in the same order as before stay; the others move.
  const std::vector<bool> stays = longestIncreasing(newIndex);
  std::vector<bool> keptBefore(before.size(), false);
  std::vector<bool> keptAfter(after.size(), false);
  for (size_t k = 0; k < oldIndex.size(); ++k) {
    if (!stays[k]) continue;
    keptBefore[oldIndex[k]] = true;
    keptAfter[newIndex[k]] = true;
  }
  std::vector<BrowserListSplice> splices;
  // Removals from the end, so that each run's position is still its old one; then the list is
  // the kept lines in their new order, and each run of additions goes in at its new place.
  for (size_t end = before.size(); end > 0;) {
    if (keptBefore[end - 1]) {
      --end;
      continue;
    }
    size_t start = end - 1;
    while (start > 0 && !keptBefore[start - 1]) --start;
    splices.push_back({.position = static_cast<int64_t>(start),
                       .removed = static_cast<int64_t>(end - start),
                       .added = 0});
    end = start;
  }
  for (size_t start = 0; start < after.size();) {
    if (keptAfter[start]) {
      ++start;
      continue;
    }
    size_t end = start + 1;
    while (end < after.size() && !keptAfter[end]) ++end;
    splices.push_back({.position = static_cast<int64_t>(start),
                       .removed = 0,
                       .added = static_cast<int64_t>(end - start)});
    start = end;
  }
  return splices;
}

int64_t changedLineCount(const std::vector<BrowserListSplice>& splices) {
  int64_t count = 0;
  for (const BrowserListSplice& splice : splices) count += splice.removed + splice.added;
  return count;
}

}  // namespace kestrow::notelist::browser
