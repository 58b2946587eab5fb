#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::formatting {

// One length-changing replacement of a transform, in UTF-16 units of the transform's input:
// `length` units at `location` became `replacementLength` units.
struct ReplacementRecord {
  int64_t location = 0;
  int64_t length = 0;
  int64_t replacementLength = 0;

  bool operator==(const ReplacementRecord&) const = default;
};

// How a stylization changed a text, so that ranges computed on the unstyled (source) text can be
// carried onto the stylized text.
//
// The shift list is always kept: entry (position, cumulativeDelta) says that from source offset
// `position` on, a stylized offset is the source offset plus `cumulativeDelta`. The list is kept
// ordered by position whatever order the transforms record in (a later transform may change text
// before an earlier one's change), and every position is converted to the source through all the
// entries already present, so `remap` is exact, never approximate. A replacement of source units
// [p, p + n) by m units is recorded at p with delta m − n: its last m units map onto the product
// and the first ones fall before it.
//
// The per-unit list exists only when tracking: for each unit of the text the map currently
// describes, the source range that unit came from. It is exact and costs one range per unit, so
// plain rendering never asks for it.
class RangeMap {
 public:
  struct Shift {
    int64_t position = 0;
    int64_t cumulativeDelta = 0;

    bool operator==(const Shift&) const = default;
  };

  // No shifts, no tracking.
  RangeMap() = default;
  // The given shifts, no tracking. A list out of position order is rebuilt in order from the
  // changes its entries record, so the map's answers stay exact.
  explicit RangeMap(const std::vector<Shift>& shifts);
  // The given shifts and, when both are given, the tracked source length and per-unit ranges;
  // one without the other is dropped (they only make sense together).
  RangeMap(const std::vector<Shift>& shifts, std::optional<int64_t> trackedSourceLength,
           std::optional<std::vector<kf::Range>> trackedSourceRanges);

  // The map that changes nothing and tracks nothing.
  [[nodiscard]] static const RangeMap& identity();
  // No shifts; tracks a source of `sourceLength` units with one range (i, 1) per unit.
  [[nodiscard]] static RangeMap tracking(int64_t sourceLength);

  [[nodiscard]] const std::vector<Shift>& shifts() const { return shifts_; }
  [[nodiscard]] const std::optional<int64_t>& trackedSourceLength() const {
    return trackedSourceLength_;
  }
  [[nodiscard]] const std::optional<std::vector<kf::Range>>& trackedSourceRanges() const {
    return trackedSourceRanges_;
  }
  [[nodiscard]] bool isTracking() const { return trackedSourceRanges_.has_value(); }
  // The cumulative delta of the entry with the largest position (0 without entries).
  [[nodiscard]] int64_t lastCumulativeDelta() const;

  // Records that from source offset `position` on the text changed by `delta` more units. Entries
  // at or before `position` keep their deltas; the new entry goes after them and every later entry
  // takes `delta` too.
  void addShift(int64_t position, int64_t delta);
  // The same as `addShift` for each change in turn, in one pass over the list: `changes` are
  // (position, delta) pairs with rising positions, as one transform records them.
  void addShifts(const std::vector<std::pair<int64_t, int64_t>>& changes);
  // The cumulative delta that applies at source offset `position`.
  [[nodiscard]] int64_t shift(int64_t position) const;
  // The stylized range of a source range; the length is never negative. A change recorded at p
  // moves the offsets after p: a range ending where a replaced run starts keeps all its units,
  // one covering the run covers its product, one starting inside it starts before the product.
  [[nodiscard]] kf::Range remap(kf::Range source) const;
  // The source offset of the unit at `offset` of the text this map currently describes: the unit
  // copied from that source offset or, for the product of a replacement, the source offset that
  // maps onto it. Transforms record their shifts at these offsets.
  [[nodiscard]] int64_t sourceOffset(int64_t offset) const;

  // Replaces the per-unit entries [location, location + length) by `replacementLength` copies of
  // their union. Ignored without tracking and for a range outside the list.
  void applyReplacement(int64_t location, int64_t length, int64_t replacementLength);
  // Applies the records from the last location to the first (equal locations in the given order),
  // so the offsets of the records not yet applied stay valid.
  void applyReplacements(std::vector<ReplacementRecord> records);

  bool operator==(const RangeMap&) const = default;

 private:
  std::vector<Shift> shifts_;
  std::optional<int64_t> trackedSourceLength_;
  std::optional<std::vector<kf::Range>> trackedSourceRanges_;
};

}  // namespace kestrow::formatting
