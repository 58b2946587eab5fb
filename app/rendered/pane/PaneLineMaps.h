#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "app/rendered/pane/SectionSlicePlanner.h"

namespace kestrow::rendered {

class RenderedListLayout;

// A run of units of an earlier plan that the plan replacing it kept: the units [begin, end) of
// the earlier plan stand `indexDelta` further on, and the lines they show moved by `lineShift`.
struct MovedUnits {
  int64_t begin = 0;
  int64_t end = 0;
  int64_t indexDelta = 0;
  int64_t lineShift = 0;
};

// Whether every run of kept units stays where it stood and shows the lines it showed.
[[nodiscard]] bool allKeptInPlace(std::span<const MovedUnits> moved);

struct LinePosition {
  int64_t flatIndex = 0;
  // Where the line sits inside its unit, as a part of the unit's height: the k-th of n lines
  // a unit shows is at (k + 0.5) / n.
  double fraction = 0;

  bool operator==(const LinePosition&) const = default;
};

struct SectionOrderEntry {
  int64_t firstIndex = 0;
  int64_t startLine = 0;

  bool operator==(const SectionOrderEntry&) const = default;
};

// The units showing each source line: one entry per line and unit, sorted by line and then by
// unit, in one array of exactly its length (a long note shows tens of thousands of lines, and a
// node per line in a hash map cost several times the entries themselves). An entry keeps its
// line, its unit and its place in the unit in 32 bits each: 12 bytes a line.
class LineUnitIndex {
 public:
  struct Entry {
    int64_t line = 0;
    // The unit, and the line's place in it (its last place when it shows the line twice).
    LinePosition position;

    bool operator==(const Entry&) const = default;
  };
  // An entry placed as a unit's lines are: the `place`-th (from 0) of the `lineCount` lines the
  // unit shows, at (place + 0.5) / lineCount of its height.
  struct PlacedEntry {
    int64_t line = 0;
    int64_t flatIndex = 0;
    uint32_t place = 0;
    uint32_t lineCount = 1;
  };

  LineUnitIndex() = default;
  // Entries in any order; of several for one line and unit, the last given stays. An entry's
  // fraction may be any, as given.
  explicit LineUnitIndex(std::vector<Entry> entries);
  // The same for entries placed in their units: what a pane's plan makes.
  explicit LineUnitIndex(std::vector<PlacedEntry> entries);

  // The place in the last unit showing the line; none when no unit shows it.
  [[nodiscard]] std::optional<LinePosition> positionOf(int64_t line) const;
  // The units showing the line, ascending.
  [[nodiscard]] std::vector<Entry> entriesOf(int64_t line) const;

  // Every entry, by line and then by unit.
  template <class Visit>
  void forEachEntry(const Visit& visit) const {
    for (const Slot& slot : slots_) visit(entryOf(slot));
  }
  [[nodiscard]] size_t size() const { return slots_.size(); }
  // Keeps the entries of the units in `moved` (ascending runs), moved with them, drops the others
  // and merges in those of `added`, which name none of the units kept.
  void moveAndMerge(std::span<const MovedUnits> moved, const LineUnitIndex& added);
  // Where `added` names the same lines and units as `replaced`, entries this index holds: gives
  // those entries the places `added` has for them and returns true, reading only them. False,
  // the index unchanged, where the two name other lines or units.
  bool replacePlaces(const LineUnitIndex& replaced, const LineUnitIndex& added);
  // The entries this index holds for the units in `units` (ascending ranges), as an index of
  // their own. Read from the index, not from the units: a section the units share with the
  // rendered instance may already show its new rows (a metadata line typed below its rows leaves
  // them), while the index still names the lines the units showed when it was made. Where no
  // later unit shows a line before an earlier unit's (a plan's sections go in line order), the
  // cost is that of the entries read; otherwise every entry is looked at.
  [[nodiscard]] LineUnitIndex entriesOfUnits(std::span<const PlanRange> units) const;

  // The same entries at the same fractions, however their places are kept.
  bool operator==(const LineUnitIndex& other) const;

 private:
  // A place is kept as `lineCount << placeBits | place` when both are below 2^placeBits, and
  // otherwise (a fraction given as such, a unit of 2^15 lines or more) as `exactPlace` with the
  // index of its fraction in `exact_`.
  static constexpr uint32_t placeBits = 15;
  static constexpr uint32_t exactPlace = uint32_t{1} << 31;

  struct Slot {
    int32_t line = 0;
    int32_t flatIndex = 0;
    uint32_t place = 0;
  };
  // Kept, a slot a line, for as long as the note is shown.
  static_assert(sizeof(Slot) == 12);

  LineUnitIndex(std::vector<Slot> slots, std::vector<double> exact);
  [[nodiscard]] std::span<const Slot> slotsOf(int64_t line) const;
  [[nodiscard]] double fractionOf(const Slot& slot) const;
  [[nodiscard]] Entry entryOf(const Slot& slot) const {
    return {.line = slot.line,
            .position = {.flatIndex = slot.flatIndex, .fraction = fractionOf(slot)}};
  }
  // The place word of `slot` of `from`, kept in this index: an exact fraction is copied over.
  [[nodiscard]] uint32_t placeFrom(const LineUnitIndex& from, const Slot& slot);
  // Drops the exact fractions no slot names any more, in slot order.
  void compactExact();
  // Sets `unitsInLineOrder_` from the slots.
  void noteUnitOrder();

  std::vector<Slot> slots_;
  std::vector<double> exact_;
  // Whether the slots' units never go down along them: sorted by line, they are then sorted by
  // unit too, and the slots of a run of units are one run of slots.
  bool unitsInLineOrder_ = true;
};

// Which unit shows each source line, derived from the unit list and replaced as a whole after
// every rebuild of it.
struct PaneLineMaps {
  std::vector<SectionOrderEntry> sectionOrder;  // each built section once, in plan order
  LineUnitIndex lineUnits;

  bool operator==(const PaneLineMaps&) const = default;
};

// The source lines a unit shows: a section's heading line, then its chunks' lines (a slice:
// its own chunks); none for chrome and stubs.
[[nodiscard]] std::vector<int64_t> unitLineNumbers(const RenderedFlatUnit& unit);

[[nodiscard]] PaneLineMaps buildLineMaps(const std::vector<RenderedFlatUnit>& plan);

// Makes `maps`, those of the plan `plan` replaced, the maps of `plan`, in place: the entries of
// the units in `moved` (ascending runs) follow them, those of every other earlier unit go, and
// the units of `plan` in `planned` (ascending ranges) are read. The cost is one pass over the
// entries and the units planned, with nothing allocated while the entries kept stay in order.
// Equal to `buildLineMaps(plan)` when every moved unit shows the lines it showed, moved by its
// shift, every other unit of a section is in `planned`, and no section has units in both.
// `replaced`, where given, holds the entries of the earlier plan's units that those in `planned`
// replace: when every unit in `moved` stays where it was and the units planned show the lines
// and stand where those did, only their entries are read and written.
void moveLineMaps(PaneLineMaps& maps, std::span<const MovedUnits> moved,
                  std::span<const PlanRange> planned, const std::vector<RenderedFlatUnit>& plan,
                  const LineUnitIndex* replaced = nullptr);

// Where the positions come from when the layout is not laid out for the current units.
struct UnitEstimates {
  std::function<double(int64_t)> estimatedTop;
  std::function<double(int64_t)> estimatedHeight;
};

// The y of a source line in the list's coordinates: from the laid-out unit when the layout
// covers the current units, from estimates otherwise, and for a line no unit shows (inside a
// stub) by interpolating between the first units of the sections around it.
[[nodiscard]] std::optional<double> lineYOffset(const PaneLineMaps& maps, int64_t line,
                                                int64_t unitCount, const RenderedListLayout& layout,
                                                const UnitEstimates& estimates);

// The first unit that is not chrome (a stub counts).
[[nodiscard]] std::optional<int64_t> firstSectionIndex(const std::vector<RenderedFlatUnit>& plan);
// Its top; none when there is none or it is the first item.
[[nodiscard]] std::optional<double> firstSectionTop(const std::vector<RenderedFlatUnit>& plan,
                                                    const RenderedListLayout& layout,
                                                    const UnitEstimates& estimates);

// The units showing any of `lines`, ascending.
[[nodiscard]] std::set<int64_t> unitsShowingLines(const PaneLineMaps& maps,
                                                  const std::set<int64_t>& lines);

// The media height limit for a pane `paneHeight` points high: 70% rounded to 40, at least 320.
[[nodiscard]] double paneMediaMaxHeight(double paneHeight);

}  // namespace kestrow::rendered
