#include "app/rendered/pane/PaneLineMaps.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "app/rendered/pane/RenderedListLayout.h"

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

void appendChunkLines(const ChunkValue& chunk, std::vector<int64_t>& lines) {
  const auto chunkLines = chunkLineNumbers(chunk);
  lines.insert(lines.end(), chunkLines.begin(), chunkLines.end());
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

}  // namespace

std::vector<int64_t> unitLineNumbers(const RenderedFlatUnit& unit) {
  std::vector<int64_t> lines;
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) {
    if (whole->section->sectionLineNumber()) lines.push_back(*whole->section->sectionLineNumber());
    for (const auto& group : whole->section->categoryGroups()) {
      for (const auto& chunk : group->chunkNodes()) appendChunkLines(chunk, lines);
    }
  } else if (const auto* heading = std::get_if<SectionHeadingUnit>(&unit)) {
    if (heading->section->sectionLineNumber()) {
      lines.push_back(*heading->section->sectionLineNumber());
    }
  } else if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) {
    const auto& chunks = slice->group->chunkNodes();
    const auto count = static_cast<int64_t>(chunks.size());
    const int64_t from = std::max<int64_t>(0, slice->chunkStart);
    const int64_t to = std::min(slice->chunkStart + slice->chunkCount, count);
    for (int64_t i = from; i < to; ++i) appendChunkLines(chunks[static_cast<size_t>(i)], lines);
  }
  return lines;
}

LineUnitIndex::LineUnitIndex(std::vector<Entry> entries) {
  const auto key = [](const Entry& e) { return std::pair(e.line, e.position.flatIndex); };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
  // Of the entries of one line and unit, the last given stays.
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && key(entries[i + 1]) == key(entries[i])) continue;
    ++kept;
  }
  slots_.reserve(kept);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && key(entries[i + 1]) == key(entries[i])) continue;
    const Entry& entry = entries[i];
    // A note's lines and a pane's units stay far below 2^31.
    assert(std::in_range<int32_t>(entry.line) && std::in_range<int32_t>(entry.position.flatIndex));
    slots_.push_back({.line = static_cast<int32_t>(entry.line),
                      .flatIndex = static_cast<int32_t>(entry.position.flatIndex),
                      .fraction = entry.position.fraction});
  }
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
  for (const Slot& slot : slotsOf(line)) {
    entries.push_back(
        {.line = slot.line, .position = {.flatIndex = slot.flatIndex, .fraction = slot.fraction}});
  }
  return entries;
}

std::optional<LinePosition> LineUnitIndex::positionOf(int64_t line) const {
  const auto found = slotsOf(line);
  if (found.empty()) return std::nullopt;
  return LinePosition{.flatIndex = found.back().flatIndex, .fraction = found.back().fraction};
}

PaneLineMaps buildLineMaps(const std::vector<RenderedFlatUnit>& plan) {
  PaneLineMaps maps;
  std::vector<LineUnitIndex::Entry> entries;
  entries.reserve(plan.size());
  std::set<const RenderedSection*> seen;
  for (size_t u = 0; u < plan.size(); ++u) {
    const auto* section = sectionOf(plan[u]);
    if (!section || !*section) continue;
    const auto index = static_cast<int64_t>(u);
    if (seen.insert(section->get()).second) {
      maps.sectionOrder.push_back({.firstIndex = index, .startLine = sectionStartLine(**section)});
    }
    const auto lines = unitLineNumbers(plan[u]);
    const auto n = static_cast<double>(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
      entries.push_back(
          {.line = lines[k],
           .position = {.flatIndex = index, .fraction = (static_cast<double>(k) + 0.5) / n}});
    }
  }
  maps.lineUnits = LineUnitIndex(std::move(entries));
  return maps;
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
