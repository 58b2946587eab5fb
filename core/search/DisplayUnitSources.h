#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/formatting/SourceDisplayRangeMap.h"
#include "platform/base/Text.h"

namespace kestrow::search::FindReplaceEngine {

// The segments `SourceDisplayRangeMap::fromDisplayUnitSources` makes of a table of one source
// range per display unit, built as the units are appended, without the table: a derivation
// describes every unit of every item it derives, and the table took 16 bytes a unit of each.
// Segments are the same as the table's, unit for unit.
class DisplayUnitSegments {
 public:
  using Segment = formatting::SourceDisplayRangeMap::Segment;

  // Appends `count` units (none when it is not positive) that each come from `source`.
  void append(kf::Range source, int64_t count = 1);
  // Appends `count` units coming from the source units from `location` on, one each.
  void appendLinear(int64_t location, int64_t count);

  // How many units were appended.
  [[nodiscard]] int64_t size() const { return count_; }

  // The segments of the units appended.
  [[nodiscard]] std::vector<Segment> finish() &&;

 private:
  // Places the unit held, now that the unit after it is known (nothing at the end).
  void place(std::optional<kf::Range> next);
  void close();

  int64_t count_ = 0;
  // The last unit appended, at display unit count_ - 1: where it goes depends on the next.
  std::optional<kf::Range> held_;
  // The segment being grown, when one is.
  std::optional<Segment> open_;
  std::vector<Segment> segments_;
};

// Appends to `units` one source range per display unit of `outer` (max(displayLength, 0) of
// them), in display order. `outer` maps a display text onto an intermediate text that `inner`
// maps onto a source; a unit's range is the union of the sources of the intermediate units it
// stands for (a linear unit stands for one, an opaque one for its segment's whole source),
// shifted by `shift`, and (notFound, 0) when none of them has a source. Appending to the
// caller's table spares a table per call: a derivation composes two maps for every plain stretch
// of every item it derives.
void appendComposedUnitSources(const formatting::SourceDisplayRangeMap& outer,
                               const formatting::SourceDisplayRangeMap& inner, int64_t shift,
                               std::vector<kf::Range>& units);
// The same units appended to `segments`.
void appendComposedUnitSources(const formatting::SourceDisplayRangeMap& outer,
                               const formatting::SourceDisplayRangeMap& inner, int64_t shift,
                               DisplayUnitSegments& segments);

// The units `appendComposedUnitSources` appends for an `outer` that is the identity map of a
// text of `length` units: a stretch shown as its inline text needs neither a copy of that text
// nor its map.
void appendUnitSources(const formatting::SourceDisplayRangeMap& inner, int64_t length,
                       int64_t shift, DisplayUnitSegments& segments);

}  // namespace kestrow::search::FindReplaceEngine
