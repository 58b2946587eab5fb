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
  std::stable_sort(records.begin(), records.end(),
                   [](const ReplacementRecord& a, const ReplacementRecord& b) {
                     return a.location > b.location;
                   });
  for (const ReplacementRecord& record : records) {
    applyReplacement(record.location, record.length, record.replacementLength);
  }
}

}  // namespace kestrow::formatting
