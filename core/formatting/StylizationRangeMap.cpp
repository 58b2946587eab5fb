#include "core/formatting/StylizationRangeMap.h"

#include <algorithm>
#include <utility>

namespace kestrow::formatting {

RangeMap::RangeMap(const std::vector<Shift>& shifts) {
  const bool ordered =
      std::is_sorted(shifts.begin(), shifts.end(),
                     [](const Shift& a, const Shift& b) { return a.position < b.position; });
  if (ordered) {
    shifts_ = shifts;
    return;
  }
  // Each entry's own change is its cumulative delta minus the one before it in recorded order.
  int64_t previous = 0;
  for (const Shift& entry : shifts) {
    addShift(entry.position, entry.cumulativeDelta - previous);
    previous = entry.cumulativeDelta;
  }
}

RangeMap::RangeMap(const std::vector<Shift>& shifts, std::optional<int64_t> trackedSourceLength,
                   std::optional<std::vector<kf::Range>> trackedSourceRanges)
    : RangeMap(shifts) {
  if (trackedSourceLength && trackedSourceRanges) {
    trackedSourceLength_ = trackedSourceLength;
    trackedSourceRanges_ = std::move(trackedSourceRanges);
  }
}

const RangeMap& RangeMap::identity() {
  static const RangeMap map;
  return map;
}

RangeMap RangeMap::tracking(int64_t sourceLength) {
  RangeMap map;
  const int64_t length = std::max<int64_t>(sourceLength, 0);
  std::vector<kf::Range> units;
  units.reserve(static_cast<size_t>(length));
  for (int64_t i = 0; i < length; ++i) units.push_back({.location = i, .length = 1});
  map.trackedSourceLength_ = length;
  map.trackedSourceRanges_ = std::move(units);
  return map;
}

int64_t RangeMap::lastCumulativeDelta() const {
  return shifts_.empty() ? 0 : shifts_.back().cumulativeDelta;
}

void RangeMap::addShift(int64_t position, int64_t delta) {
  const auto at =
      std::upper_bound(shifts_.begin(), shifts_.end(), position,
                       [](int64_t p, const Shift& entry) { return p < entry.position; });
  const int64_t before = at == shifts_.begin() ? 0 : std::prev(at)->cumulativeDelta;
  // Appending is the common case (each transform records rising positions); an insertion moves
  // every later entry by the same change.
  for (auto later = at; later != shifts_.end(); ++later) later->cumulativeDelta += delta;
  shifts_.insert(at, Shift{.position = position, .cumulativeDelta = before + delta});
}

void RangeMap::addShifts(const std::vector<std::pair<int64_t, int64_t>>& changes) {
  if (changes.empty()) return;
  const bool rising =
      std::is_sorted(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  if (!rising || shifts_.empty() || shifts_.back().position <= changes.front().first) {
    for (const auto& [position, delta] : changes) addShift(position, delta);
    return;
  }
  // A merge of two ordered lists: an old entry takes the changes merged before it, a new one
  // goes after the old entries at its position.
  std::vector<Shift> merged;
  merged.reserve(shifts_.size() + changes.size());
  int64_t added = 0;
  size_t next = 0;
  for (const Shift& entry : shifts_) {
    for (; next < changes.size() && changes[next].first < entry.position; ++next) {
      const int64_t before = merged.empty() ? 0 : merged.back().cumulativeDelta;
      merged.push_back(
          {.position = changes[next].first, .cumulativeDelta = before + changes[next].second});
      added += changes[next].second;
    }
    merged.push_back(
        {.position = entry.position, .cumulativeDelta = entry.cumulativeDelta + added});
  }
  for (; next < changes.size(); ++next) {
    const int64_t before = merged.empty() ? 0 : merged.back().cumulativeDelta;
    merged.push_back(
        {.position = changes[next].first, .cumulativeDelta = before + changes[next].second});
  }
  shifts_ = std::move(merged);
}

int64_t RangeMap::shift(int64_t position) const {
  const auto after =
      std::upper_bound(shifts_.begin(), shifts_.end(), position,
                       [](int64_t p, const Shift& entry) { return p < entry.position; });
  return after == shifts_.begin() ? 0 : std::prev(after)->cumulativeDelta;
}

kf::Range RangeMap::remap(kf::Range source) const {
  if (shifts_.empty()) return source;
  // A change recorded at p replaces units from p on, so it moves offsets after p only: a range
  // ending where a replacement starts keeps its last unit, and one starting there starts at the
  // product, rather than both landing the change's length too early.
  const int64_t start = source.location + shift(source.location - 1);
  const int64_t end = source.end() + shift(source.end() - 1);
  return {.location = start, .length = std::max<int64_t>(0, end - start)};
}

int64_t RangeMap::sourceOffset(int64_t offset) const {
  // Entry i's own units (those not shadowed by the units it removed) start in the current text
  // where the previous entry's delta would put position i; these starts rise with i, so the
  // entry that covers `offset` is the last one whose start is not beyond it.
  size_t low = 0;
  size_t high = shifts_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int64_t previousDelta = middle == 0 ? 0 : shifts_[middle - 1].cumulativeDelta;
    if (shifts_[middle].position + previousDelta <= offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low == 0 ? offset : offset - shifts_[low - 1].cumulativeDelta;
}

void RangeMap::applyReplacement(int64_t location, int64_t length, int64_t replacementLength) {
  if (!trackedSourceRanges_) return;
  std::vector<kf::Range>& units = *trackedSourceRanges_;
  const auto count = static_cast<int64_t>(units.size());
  if (location < 0 || length < 0 || replacementLength < 0 || location > count ||
      length > count - location) {
    return;
  }
  const auto first = units.begin() + location;
  const auto last = first + length;
  kf::Range unionRange{.location = 0, .length = 0};
  if (length > 0) {
    int64_t start = first->location;
    int64_t end = first->end();
    for (auto it = first; it != last; ++it) {
      start = std::min(start, it->location);
      end = std::max(end, it->end());
    }
    unionRange = {.location = start, .length = end - start};
  } else if (location > 0) {
    // An insertion has no source of its own; it takes the empty range after the unit before it.
    unionRange = {.location = (first - 1)->end(), .length = 0};
  }
  if (length == replacementLength) {
    std::fill(first, last, unionRange);
    return;
  }
  const auto tail = units.erase(first, last);
  units.insert(tail, static_cast<size_t>(replacementLength), unionRange);
}

void RangeMap::applyReplacements(std::vector<ReplacementRecord> records) {
  if (!trackedSourceRanges_ || records.empty()) return;
  std::vector<kf::Range>& units = *trackedSourceRanges_;
  const auto count = static_cast<int64_t>(units.size());
  // Records that lie apart, inside the list and with positive lengths (what every transform
  // hands over) are applied in one forward rebuild; the result equals applying them from the
  // end one by one.
  std::stable_sort(records.begin(), records.end(),
                   [](const ReplacementRecord& a, const ReplacementRecord& b) {
                     return a.location < b.location;
                   });
  bool apart = true;
  int64_t reached = 0;
  for (const ReplacementRecord& record : records) {
    if (record.location < reached || record.length <= 0 || record.replacementLength < 0 ||
        record.length > count - record.location) {
      apart = false;
      break;
    }
    reached = record.location + record.length;
  }
  if (!apart) {
    // From the last location to the first, equal locations in the given order.
    std::stable_sort(records.begin(), records.end(),
                     [](const ReplacementRecord& a, const ReplacementRecord& b) {
                       return a.location > b.location;
                     });
    for (const ReplacementRecord& record : records) {
      applyReplacement(record.location, record.length, record.replacementLength);
    }
    return;
  }
  std::vector<kf::Range> rebuilt;
  rebuilt.reserve(units.size());
  int64_t cursor = 0;
  for (const ReplacementRecord& record : records) {
    rebuilt.insert(rebuilt.end(), units.begin() + cursor, units.begin() + record.location);
    int64_t start = units[size_t(record.location)].location;
    int64_t end = units[size_t(record.location)].end();
    for (int64_t k = record.location; k < record.location + record.length; ++k) {
      start = std::min(start, units[size_t(k)].location);
      end = std::max(end, units[size_t(k)].end());
    }
    rebuilt.insert(rebuilt.end(), size_t(record.replacementLength),
                   kf::Range{.location = start, .length = end - start});
    cursor = record.location + record.length;
  }
  rebuilt.insert(rebuilt.end(), units.begin() + cursor, units.end());
  units = std::move(rebuilt);
}

}  // namespace kestrow::formatting
