#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::formatting {

// How a stored (source) text became its shown (display) text, as a short list of segments, one
// per unbroken stretch. Callers translate selections, matches and carets between the two texts
// with it. All positions are UTF-16 code units.
//
// Invariants of every map built here: segments are ordered by display location and never overlap
// in the display; display units that come from no source and source units that were removed
// (markers) belong to no segment. A map without segments while `displayLength` is positive is
// unusable: nothing can be translated through it.
struct SourceDisplayRangeMap {
  struct Segment {
    // `linear`: both ranges have the same length and unit k maps to unit k.
    // `opaque`: the ranges correspond only as wholes (an escape shown as one character, a
    // replacement, one character standing for several); nothing inside maps to anything inside.
    enum class Kind { linear, opaque };

    kf::Range sourceRange;
    kf::Range displayRange;
    Kind kind = Kind::linear;

    bool operator==(const Segment&) const = default;
  };

  int64_t sourceLength = 0;
  int64_t displayLength = 0;
  std::vector<Segment> segments;

  bool operator==(const SourceDisplayRangeMap&) const = default;

  // The map of a text shown as stored: one linear segment over the whole text (none when empty).
  static SourceDisplayRangeMap identity(kf::TextView text);

  // The segments described by one source range per display unit, in display order (a range with
  // the not-found location for a unit that comes from no source). A length-1 unit that repeats
  // starts an opaque run, so several display units standing for one source unit stay whole.
  // Only the segments are filled: the caller sets the two lengths.
  static SourceDisplayRangeMap fromDisplayUnitSources(const std::vector<kf::Range>& sources);

  // The display range covered by `source`: linear segments map unit by unit, opaque segments
  // contribute their whole display range. Absent when the map is unusable, when `source` reaches
  // past the source text, or when no segment intersects it.
  [[nodiscard]] std::optional<kf::Range> displayRange(kf::Range source) const;

  // The reverse translation, with the roles of the two ranges swapped.
  [[nodiscard]] std::optional<kf::Range> sourceRange(kf::Range display) const;
};

}  // namespace kestrow::formatting
