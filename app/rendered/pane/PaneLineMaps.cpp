#include "app/rendered/pane/PaneLineMaps.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "app/rendered/pane/RenderedListLayout.h"
#include "core/document/ItemNode.h"

namespace kestrow::rendered {

namespace {

const RenderedSectionPtr* sectionOf(const RenderedFlatUnit& unit) {
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) return &whole->section;
  if (const auto* heading = std::get_if<SectionHeadingUnit>(&unit)) return &heading->section;
  if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) return &slice->section;
  return nullptr;
}

int64_t sectionStartLine(const RenderedSection& section) {
  if (section.sectionLineNumber()) return *section.sectionLineNumber();
  std::optional<int64_t> least;
  for (const auto& group : section.categoryGroups()) {
    for (const auto& chunk : group->chunkNodes()) {
      if (auto first = chunkFirstLine(chunk); first && (!least || *first < *least)) least = first;
    }
  }
  return least.value_or(0);
}

// Calls `visit` with each line of the chunk, as `chunkLineNumbers` lists them.
template <class Visit>
void forEachChunkLine(const ChunkValue& chunk, const Visit& visit) {
  if (chunk.kind == ChunkValue::Kind::linkPreview || chunk.kind == ChunkValue::Kind::notePreview) {
    visit(chunk.lineNumber);
    return;
  }
  for (const auto& item : chunk.items) visit(item->range().start.line);
}

// Calls `visit` with each line of the unit, as `unitLineNumbers` lists them.
template <class Visit>
void forEachUnitLine(const RenderedFlatUnit& unit, const Visit& visit) {
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) {
    if (whole->section->sectionLineNumber()) visit(*whole->section->sectionLineNumber());
    for (const auto& group : whole->section->categoryGroups()) {
      for (const auto& chunk : group->chunkNodes()) forEachChunkLine(chunk, visit);
    }
  } else if (const auto* heading = std::get_if<SectionHeadingUnit>(&unit)) {
    if (heading->section->sectionLineNumber()) visit(*heading->section->sectionLineNumber());
  } else if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) {
    const auto& chunks = slice->group->chunkNodes();
    const auto count = static_cast<int64_t>(chunks.size());
    const int64_t from = std::max<int64_t>(0, slice->chunkStart);
    const int64_t to = std::min<int64_t>(slice->chunkStart + slice->chunkCount, count);
    for (int64_t i = from; i < to; ++i) forEachChunkLine(chunks[static_cast<size_t>(i)], visit);
  }
}

bool laidOutFor(const RenderedListLayout& layout, int64_t unitCount, int64_t index) {
  return static_cast<int64_t>(layout.itemHeights().size()) == unitCount &&
         index < static_cast<int64_t>(layout.cumulativeY().size());
}

std::optional<double> interpolateBetweenSections(const PaneLineMaps& maps, int64_t line,
                                                 const RenderedListLayout& layout) {
  const auto& tops = layout.cumulativeY();
  const auto& order = maps.sectionOrder;
  if (tops.empty() || order.empty()) return std::nullopt;
  size_t k = 0;
  for (size_t i = 1; i < order.size() && order[i].startLine <= line; ++i) k = i;
  const auto topCount = static_cast<int64_t>(tops.size());
  const auto entry = order[k];
  if (entry.firstIndex >= topCount) return std::nullopt;
  const double top = tops[static_cast<size_t>(entry.firstIndex)];
  double bottom = layout.totalContentHeight();
  double span = 100;
  if (k + 1 < order.size()) {
    const auto next = order[k + 1];
    bottom = next.firstIndex >= topCount ? top + 100 : tops[static_cast<size_t>(next.firstIndex)];
    span = static_cast<double>(next.startLine - entry.startLine);
  }
  const double t =
      std::clamp(static_cast<double>(line - entry.startLine) / std::max(span, 1.0), 0.0, 1.0);
  return top + std::max(0.0, bottom - top) * t;
}

// Sorts the entries (anything with a `line` and a `flatIndex`) by line and then by unit, keeping
// the given order of equal keys. Lines of a note are sorted by counting the entries of each line,
// then each line's few entries by unit: a long note's plan has tens of thousands, and a
// comparison sort of them was most of the cost of its maps.
template <class Entry>
void sortStably(std::vector<Entry>& entries) {
  const auto byKey = [](const Entry& a, const Entry& b) {
    return std::pair(a.line, a.flatIndex) < std::pair(b.line, b.flatIndex);
  };
  if (std::is_sorted(entries.begin(), entries.end(), byKey)) return;
  const auto [least, most] =
      std::minmax_element(entries.begin(), entries.end(),
                          [](const Entry& a, const Entry& b) { return a.line < b.line; });
  const int64_t span = int64_t{most->line} - least->line;
  if (least->line < 0 || span > 4 * static_cast<int64_t>(entries.size()) + 1024) {
    std::stable_sort(entries.begin(), entries.end(), byKey);
    return;
  }
  // Within a line the entries keep their given order, a stable sort by line.
  std::vector<uint32_t> starts(static_cast<size_t>(span) + 2, 0);
  const int64_t base = least->line;
  for (const Entry& entry : entries) ++starts[static_cast<size_t>(entry.line - base) + 1];
  for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<Entry> sorted(entries.size());
  for (const Entry& entry : entries)
    sorted[starts[static_cast<size_t>(entry.line - base)]++] = entry;
  const auto byUnit = [](const Entry& a, const Entry& b) { return a.flatIndex < b.flatIndex; };
  for (auto from = sorted.begin(); from != sorted.end();) {
    auto to = from + 1;
    while (to != sorted.end() && to->line == from->line) ++to;
    if (to - from > 1 && !std::is_sorted(from, to, byUnit)) std::stable_sort(from, to, byUnit);
    from = to;
  }
  entries = std::move(sorted);
}

// Appends the entries of the unit at `index`, placed evenly in it.
void appendUnitEntries(const RenderedFlatUnit& unit, int64_t index,
                       std::vector<LineUnitIndex::PlacedEntry>& entries) {
  const size_t first = entries.size();
  forEachUnitLine(unit, [&](int64_t line) {
    entries.push_back(
        {.line = line, .flatIndex = index, .place = static_cast<uint32_t>(entries.size() - first)});
  });
  const auto count = static_cast<uint32_t>(entries.size() - first);
  for (size_t k = first; k < entries.size(); ++k) entries[k].lineCount = count;
}

// Calls `visit(index, section, first)` for each unit of `plan` that belongs to a section, `first`
// telling whether it is its section's first unit.
template <typename Visit>
void forEachSectionUnit(const std::vector<RenderedFlatUnit>& plan, Visit&& visit) {
  std::unordered_set<const RenderedSection*> seen;
  const RenderedSection* last = nullptr;
  for (size_t u = 0; u < plan.size(); ++u) {
    const auto* section = sectionOf(plan[u]);
    if (!section || !*section) continue;
    // A section's units follow one another: only a unit of another section than the one before
    // can be a section's first.
    const bool first = section->get() != last && seen.insert(section->get()).second;
    last = section->get();
    visit(static_cast<int64_t>(u), **section, first);
  }
}

}  // namespace

std::vector<int64_t> unitLineNumbers(const RenderedFlatUnit& unit) {
  std::vector<int64_t> lines;
  forEachUnitLine(unit, [&](int64_t line) { lines.push_back(line); });
  return lines;
}

LineUnitIndex::LineUnitIndex(std::vector<Entry> entries) {
  std::vector<Slot> slots;
  std::vector<double> exact;
  slots.reserve(entries.size());
  exact.reserve(entries.size());
  for (const Entry& entry : entries) {
    // A note's lines and a pane's units stay far below 2^31.
    assert(std::in_range<int32_t>(entry.line) && std::in_range<int32_t>(entry.position.flatIndex));
    slots.push_back({.line = static_cast<int32_t>(entry.line),
                     .flatIndex = static_cast<int32_t>(entry.position.flatIndex),
                     .place = exactPlace | static_cast<uint32_t>(exact.size())});
    exact.push_back(entry.position.fraction);
  }
  *this = LineUnitIndex(std::move(slots), std::move(exact));
}

LineUnitIndex::LineUnitIndex(std::vector<PlacedEntry> entries) {
  std::vector<Slot> slots;
  std::vector<double> exact;
  slots.reserve(entries.size());
  constexpr uint32_t packedBelow = uint32_t{1} << placeBits;
  for (const PlacedEntry& entry : entries) {
    assert(std::in_range<int32_t>(entry.line) && std::in_range<int32_t>(entry.flatIndex));
    assert(entry.place < entry.lineCount);
    uint32_t place = entry.lineCount << placeBits | entry.place;
    if (entry.lineCount >= packedBelow) {
      place = exactPlace | static_cast<uint32_t>(exact.size());
      exact.push_back((static_cast<double>(entry.place) + 0.5) /
                      static_cast<double>(entry.lineCount));
    }
    slots.push_back({.line = static_cast<int32_t>(entry.line),
                     .flatIndex = static_cast<int32_t>(entry.flatIndex),
                     .place = place});
  }
  *this = LineUnitIndex(std::move(slots), std::move(exact));
}

LineUnitIndex::LineUnitIndex(std::vector<Slot> slots, std::vector<double> exact)
    : exact_(std::move(exact)) {
  const auto sameKey = [](const Slot& a, const Slot& b) {
    return a.line == b.line && a.flatIndex == b.flatIndex;
  };
  sortStably(slots);
  // Of the entries of one line and unit, the last given stays. Few lines have more than one, so
  // the array is trimmed only when some were left out.
  size_t kept = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i + 1 < slots.size() && sameKey(slots[i + 1], slots[i])) continue;
    slots[kept++] = slots[i];
  }
  if (kept < slots.size()) {
    slots.resize(kept);
    slots.shrink_to_fit();
  }
  slots_ = std::move(slots);
  compactExact();
  noteUnitOrder();
}

double LineUnitIndex::fractionOf(const Slot& slot) const {
  if ((slot.place & exactPlace) != 0) return exact_[slot.place & ~exactPlace];
  const uint32_t place = slot.place & ((uint32_t{1} << placeBits) - 1);
  const uint32_t lineCount = slot.place >> placeBits;
  return (static_cast<double>(place) + 0.5) / static_cast<double>(lineCount);
}

uint32_t LineUnitIndex::placeFrom(const LineUnitIndex& from, const Slot& slot) {
  if ((slot.place & exactPlace) == 0) return slot.place;
  exact_.push_back(from.fractionOf(slot));
  return exactPlace | static_cast<uint32_t>(exact_.size() - 1);
}

void LineUnitIndex::noteUnitOrder() {
  unitsInLineOrder_ =
      std::adjacent_find(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
        return a.flatIndex > b.flatIndex;
      }) == slots_.end();
}

void LineUnitIndex::compactExact() {
  if (exact_.empty()) return;
  std::vector<double> kept;
  for (Slot& slot : slots_) {
    if ((slot.place & exactPlace) == 0) continue;
    kept.push_back(exact_[slot.place & ~exactPlace]);
    slot.place = exactPlace | static_cast<uint32_t>(kept.size() - 1);
  }
  exact_ = std::move(kept);
}

bool LineUnitIndex::operator==(const LineUnitIndex& other) const {
  return std::equal(slots_.begin(), slots_.end(), other.slots_.begin(), other.slots_.end(),
                    [&](const Slot& a, const Slot& b) {
                      return a.line == b.line && a.flatIndex == b.flatIndex &&
                             fractionOf(a) == other.fractionOf(b);
                    });
}

std::span<const LineUnitIndex::Slot> LineUnitIndex::slotsOf(int64_t line) const {
  if (!std::in_range<int32_t>(line)) return {};
  const auto first = std::lower_bound(slots_.begin(), slots_.end(), line,
                                      [](const Slot& s, int64_t l) { return s.line < l; });
  auto last = first;
  while (last != slots_.end() && last->line == line) ++last;
  return {first, last};
}

std::vector<LineUnitIndex::Entry> LineUnitIndex::entriesOf(int64_t line) const {
  std::vector<Entry> entries;
  for (const Slot& slot : slotsOf(line)) entries.push_back(entryOf(slot));
  return entries;
}

std::optional<LinePosition> LineUnitIndex::positionOf(int64_t line) const {
  const auto found = slotsOf(line);
  if (found.empty()) return std::nullopt;
  return entryOf(found.back()).position;
}

PaneLineMaps buildLineMaps(const std::vector<RenderedFlatUnit>& plan) {
  PaneLineMaps maps;
  std::vector<LineUnitIndex::PlacedEntry> entries;
  entries.reserve(plan.size());
  forEachSectionUnit(plan, [&](int64_t index, const RenderedSection& section, bool first) {
    if (first)
      maps.sectionOrder.push_back({.firstIndex = index, .startLine = sectionStartLine(section)});
    // Written in place: a vector of lines for each unit was most of the cost of a long note.
    appendUnitEntries(plan[static_cast<size_t>(index)], index, entries);
  });
  maps.lineUnits = LineUnitIndex(std::move(entries));
  return maps;
}

void LineUnitIndex::moveAndMerge(std::span<const MovedUnits> moved, const LineUnitIndex& added) {
  const auto less = [](const Slot& a, const Slot& b) {
    return std::pair(a.line, a.flatIndex) < std::pair(b.line, b.flatIndex);
  };
  // The entries go by line, and the units of neighbouring lines mostly lie in one run: the run
  // of the last entry is tried first.
  size_t run = 0;
  const auto runOf = [&](int64_t unit) -> const MovedUnits* {
    if (run < moved.size() && moved[run].begin <= unit && unit < moved[run].end) return &moved[run];
    const auto found = std::upper_bound(moved.begin(), moved.end(), unit,
                                        [](int64_t u, const MovedUnits& m) { return u < m.begin; });
    if (found == moved.begin() || unit >= (found - 1)->end) return nullptr;
    run = static_cast<size_t>(found - 1 - moved.begin());
    return &moved[run];
  };
  size_t kept = 0;
  bool ordered = true;
  for (const Slot& slot : slots_) {
    const MovedUnits* unit = runOf(slot.flatIndex);
    if (unit == nullptr) continue;
    const int64_t line = slot.line + unit->lineShift;
    const int64_t index = slot.flatIndex + unit->indexDelta;
    assert(std::in_range<int32_t>(line) && std::in_range<int32_t>(index));
    const Slot next{.line = static_cast<int32_t>(line),
                    .flatIndex = static_cast<int32_t>(index),
                    .place = slot.place};
    if (kept > 0 && !less(slots_[kept - 1], next)) ordered = false;
    slots_[kept++] = next;
  }
  slots_.resize(kept);
  // Runs whose shifts cross put their entries out of order; a kept entry's line and unit are
  // another's in no case, so any sort gives the one order.
  if (!ordered) std::sort(slots_.begin(), slots_.end(), less);
  if (added.slots_.empty()) {
    compactExact();
    noteUnitOrder();
    return;
  }
  // Merged from the back into the grown array: the few added entries move the later kept ones
  // once, and nothing else is allocated.
  slots_.resize(kept + added.slots_.size());
  auto into = slots_.end();
  auto from = slots_.begin() + static_cast<ptrdiff_t>(kept);
  auto other = added.slots_.end();
  while (other != added.slots_.begin()) {
    if (from != slots_.begin() && less(*(other - 1), *(from - 1))) {
      *--into = *--from;
    } else {
      --other;
      *--into = {
          .line = other->line, .flatIndex = other->flatIndex, .place = placeFrom(added, *other)};
    }
  }
  compactExact();
  noteUnitOrder();
}

bool LineUnitIndex::replacePlaces(const LineUnitIndex& replaced, const LineUnitIndex& added) {
  const auto sameKey = [](const Slot& a, const Slot& b) {
    return a.line == b.line && a.flatIndex == b.flatIndex;
  };
  if (!std::equal(replaced.slots_.begin(), replaced.slots_.end(), added.slots_.begin(),
                  added.slots_.end(), sameKey))
    return false;
  // Every entry is found before any is written: an index missing one stays as it was.
  std::vector<size_t> at;
  at.reserve(added.slots_.size());
  for (const Slot& slot : added.slots_) {
    const auto found =
        std::lower_bound(slots_.begin(), slots_.end(), slot, [](const Slot& a, const Slot& b) {
          return std::pair(a.line, a.flatIndex) < std::pair(b.line, b.flatIndex);
        });
    if (found == slots_.end() || !sameKey(*found, slot)) return false;
    at.push_back(static_cast<size_t>(found - slots_.begin()));
  }
  for (size_t i = 0; i < at.size(); ++i) slots_[at[i]].place = placeFrom(added, added.slots_[i]);
  compactExact();
  return true;
}

LineUnitIndex LineUnitIndex::entriesOfUnits(std::span<const PlanRange> units) const {
  std::vector<Slot> slots;
  if (unitsInLineOrder_) {
    // The slots are sorted by unit as well: each range's are found by two searches.
    const auto unitBelow = [](const Slot& slot, int64_t unit) { return slot.flatIndex < unit; };
    auto from = slots_.begin();
    for (const PlanRange& range : units) {
      if (range.begin >= range.end) continue;
      from = std::lower_bound(from, slots_.end(), static_cast<int64_t>(range.begin), unitBelow);
      const auto to =
          std::lower_bound(from, slots_.end(), static_cast<int64_t>(range.end), unitBelow);
      slots.insert(slots.end(), from, to);
      from = to;
    }
    return LineUnitIndex(std::move(slots), exact_);
  }
  const auto inUnits = [&](int32_t flatIndex) {
    const auto index = static_cast<size_t>(flatIndex);
    const auto found = std::upper_bound(units.begin(), units.end(), index,
                                        [](size_t i, const PlanRange& r) { return i < r.begin; });
    return found != units.begin() && index < (found - 1)->end;
  };
  for (const Slot& slot : slots_) {
    if (slot.flatIndex >= 0 && inUnits(slot.flatIndex)) slots.push_back(slot);
  }
  return LineUnitIndex(std::move(slots), exact_);
}

bool allKeptInPlace(std::span<const MovedUnits> moved) {
  return std::all_of(moved.begin(), moved.end(), [](const MovedUnits& run) {
    return run.indexDelta == 0 && run.lineShift == 0;
  });
}

void moveLineMaps(PaneLineMaps& maps, std::span<const MovedUnits> moved,
                  std::span<const PlanRange> planned, const std::vector<RenderedFlatUnit>& plan,
                  const LineUnitIndex* replaced) {
  std::vector<LineUnitIndex::PlacedEntry> entries;
  std::vector<SectionOrderEntry> plannedOrder;
  for (const PlanRange range : planned) {
    const RenderedSection* last = nullptr;
    for (size_t u = range.begin; u < range.end && u < plan.size(); ++u) {
      const auto* section = sectionOf(plan[u]);
      if (!section || !*section) continue;
      // A planned section's units are all in its range and follow one another.
      if (section->get() != last) {
        plannedOrder.push_back(
            {.firstIndex = static_cast<int64_t>(u), .startLine = sectionStartLine(**section)});
      }
      last = section->get();
      appendUnitEntries(plan[u], static_cast<int64_t>(u), entries);
    }
  }
  const LineUnitIndex added(std::move(entries));
  // Units kept where they were keep their entries as they are; the planned ones, showing the
  // lines the units they replace showed, take over those entries' places: a letter typed in a
  // heading reads the entries of its section alone, not those of every line of the note.
  const bool placesReplaced = replaced != nullptr && allKeptInPlace(moved) &&
                              maps.lineUnits.replacePlaces(*replaced, added);
  if (!placesReplaced) maps.lineUnits.moveAndMerge(moved, added);
  assert((!placesReplaced || maps.lineUnits == buildLineMaps(plan).lineUnits) &&
         "the entries given the planned units' places are those a build of the plan makes");

  // The sections of kept units keep their order, and those planned again go between them.
  std::vector<SectionOrderEntry> order;
  order.reserve(maps.sectionOrder.size() + plannedOrder.size());
  size_t next = 0;
  const auto takePlannedBefore = [&](int64_t index) {
    while (next < plannedOrder.size() && plannedOrder[next].firstIndex < index)
      order.push_back(plannedOrder[next++]);
  };
  size_t run = 0;
  for (const SectionOrderEntry& entry : maps.sectionOrder) {
    while (run < moved.size() && moved[run].end <= entry.firstIndex) ++run;
    if (run == moved.size() || entry.firstIndex < moved[run].begin) continue;
    const SectionOrderEntry now{.firstIndex = entry.firstIndex + moved[run].indexDelta,
                                .startLine = entry.startLine + moved[run].lineShift};
    takePlannedBefore(now.firstIndex);
    order.push_back(now);
  }
  takePlannedBefore(std::numeric_limits<int64_t>::max());
  maps.sectionOrder = std::move(order);
}

std::optional<double> lineYOffset(const PaneLineMaps& maps, int64_t line, int64_t unitCount,
                                  const RenderedListLayout& layout,
                                  const UnitEstimates& estimates) {
  if (const auto found = maps.lineUnits.positionOf(line); found && found->flatIndex < unitCount) {
    const auto [index, fraction] = *found;
    if (laidOutFor(layout, unitCount, index)) {
      const auto i = static_cast<size_t>(index);
      return layout.cumulativeY()[i] + fraction * layout.itemHeights()[i];
    }
    if (estimates.estimatedTop && estimates.estimatedHeight) {
      return estimates.estimatedTop(index) + fraction * estimates.estimatedHeight(index);
    }
    return std::nullopt;
  }
  return interpolateBetweenSections(maps, line, layout);
}

std::optional<int64_t> firstSectionIndex(const std::vector<RenderedFlatUnit>& plan) {
  for (size_t i = 0; i < plan.size(); ++i) {
    if (!std::holds_alternative<LeadingChromeUnit>(plan[i]) &&
        !std::holds_alternative<TrailingChromeUnit>(plan[i])) {
      return static_cast<int64_t>(i);
    }
  }
  return std::nullopt;
}

std::optional<double> firstSectionTop(const std::vector<RenderedFlatUnit>& plan,
                                      const RenderedListLayout& layout,
                                      const UnitEstimates& estimates) {
  const auto index = firstSectionIndex(plan);
  if (!index || *index == 0) return std::nullopt;
  if (laidOutFor(layout, static_cast<int64_t>(plan.size()), *index)) {
    return layout.cumulativeY()[static_cast<size_t>(*index)];
  }
  if (estimates.estimatedTop) return estimates.estimatedTop(*index);
  return std::nullopt;
}

std::set<int64_t> unitsShowingLines(const PaneLineMaps& maps, const std::set<int64_t>& lines) {
  std::set<int64_t> units;
  for (int64_t line : lines) {
    for (const auto& entry : maps.lineUnits.entriesOf(line)) units.insert(entry.position.flatIndex);
  }
  return units;
}

double paneMediaMaxHeight(double paneHeight) {
  return std::max(320.0, std::round(paneHeight * 0.7 / 40) * 40);
}

}  // namespace kestrow::rendered
