#include "app/rendered/pane/SectionSlicePlanner.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <iterator>
#include <limits>
#include <unordered_set>
#include <utility>

#include "core/document/ItemNode.h"

namespace kestrow::rendered {

// A long note's plan has a unit for every few lines, kept while the note is shown.
static_assert(sizeof(RenderedFlatUnit) <= 64);

namespace {

// Appends the digits of `value` without a narrow string in between: the ids of a long note's
// plan are written on every resync.
void appendDigits(kf::Text& out, uint64_t magnitude, bool negative) {
  char16_t digits[24];
  char16_t* end = digits + std::size(digits);
  char16_t* at = end;
  do {
    *--at = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--at = u'-';
  out.append(at, end);
}

void appendDecimal(kf::Text& out, int64_t value) {
  const bool negative = value < 0;
  // Unsigned, so that the least value negates.
  appendDigits(out, negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value),
               negative);
}

// The words a chunk's key starts with, as its id names its kind (a named block adds its name
// and a dash).
kf::TextView kindWord(ChunkValue::Kind kind) {
  using Kind = ChunkValue::Kind;
  switch (kind) {
    case Kind::loose:
      return u"loose-";
    case Kind::namedBlock:
      return u"block-";
    case Kind::codeBlock:
      return u"code-";
    case Kind::tableBlock:
      return u"table-";
    case Kind::mathBlock:
      return u"math-";
    case Kind::calloutBlock:
      return u"callout-";
    case Kind::footnoteBlock:
      return u"footnote-";
    case Kind::mediaGallery:
      return u"gallery-";
    case Kind::linkPreview:
      return u"linkpreview-";
    case Kind::notePreview:
      return u"notepreview-";
  }
  return u"";
}

// A run cell is cut once its run weighs more than this.
constexpr int64_t runWeightLimit = 19;
// Planned again with earlier cuts: a run is cut at an earlier cut once it weighs this much, and
// waits for one past twenty while it weighs no more than the heavy limit.
constexpr int64_t keptCutMinimumWeight = (runWeightLimit + 1) / 2;
constexpr int64_t keptRunWeightLimit = 2 * (runWeightLimit + 1) - 1;

int64_t itemLine(const ItemNodePtr& item) { return item->range().start.line; }

bool isPreview(const ChunkValue& chunk) {
  return chunk.kind == ChunkValue::Kind::linkPreview || chunk.kind == ChunkValue::Kind::notePreview;
}

// The weight of a run chunk in the slicing decision: an empty named block adds nothing.
int64_t decisionWeight(const ChunkValue& chunk) {
  return chunk.kind == ChunkValue::Kind::namedBlock ? static_cast<int64_t>(chunk.items.size()) : 1;
}

// The weight of a run chunk when a run is cut: every chunk counts at least once.
int64_t cuttingWeight(const ChunkValue& chunk) {
  return std::max<int64_t>(decisionWeight(chunk), 1);
}

std::optional<int64_t> sectionStartLine(const RenderedSection& section) {
  if (section.sectionLineNumber()) return section.sectionLineNumber();
  std::optional<int64_t> least;
  for (const auto& group : section.categoryGroups()) {
    for (const auto& chunk : group->chunkNodes()) {
      if (auto line = chunkFirstLine(chunk); line && (!least || *line < *least)) least = line;
    }
  }
  return least;
}

void appendChunkKey(kf::Text& out, const ChunkValue& chunk) {
  const auto node = chunk.firstNode();
  if (!node) {
    out += chunk.id();
    return;
  }
  // The id's kind words, with the node in the place of the first item's line.
  out += kindWord(chunk.kind);
  if (chunk.kind == ChunkValue::Kind::namedBlock) {
    if (chunk.name()) out += *chunk.name();
    out += u'-';
  }
  out += u'n';
  appendDecimal(out, static_cast<int64_t>(node->raw));
}

void appendChunkKeyAt(kf::Text& out, const CategoryGroup& group, int64_t index) {
  const auto& chunks = group.chunkNodes();
  if (index >= 0 && index < static_cast<int64_t>(chunks.size())) {
    appendChunkKey(out, chunks[static_cast<size_t>(index)]);
    return;
  }
  group.appendID(out);
  out += u'#';
  appendDecimal(out, index);
}

}  // namespace

void appendStableID(kf::Text& out, const RenderedFlatUnit& unit) {
  struct Visitor {
    kf::Text& out;
    void operator()(const LeadingChromeUnit& u) const {
      out += u"chrome-";
      appendDecimal(out, u.index);
      if (u.contentRevision) {
        out += u"|r";
        appendDigits(out, *u.contentRevision, false);
      }
    }
    void operator()(const SectionWholeUnit& u) const {
      out += u"whole-";
      out += u.section->id();
    }
    void operator()(const SectionHeadingUnit& u) const {
      out += u"head-";
      out += u.section->id();
    }
    void operator()(const RenderedSectionSlice& u) const {
      out += u"slice-";
      out += u.section->id();
      out += u'|';
      u.group->appendID(out);
      out += u'|';
      appendChunkKeyAt(out, *u.group, u.chunkStart);
      out += u'|';
      appendDecimal(out, u.chunkCount);
    }
    void operator()(const SectionStubUnit& u) const {
      out += u"stub-";
      out += u.stub->sectionID;
    }
    void operator()(const TrailingChromeUnit&) const { out += u"footer"; }
  };
  std::visit(Visitor{out}, unit);
}

kf::Text stableID(const RenderedFlatUnit& unit) {
  // Written into a buffer kept for the thread and copied out at its exact length: the pane
  // keeps an id for every unit of a long note, and room reserved ahead of writing one would stay
  // with it, a third or more of its allocation for most slices' ids.
  thread_local kf::Text scratch;
  scratch.clear();
  appendStableID(scratch, unit);
  return kf::Text(scratch);
}

void appendStableID(PlanIDs& ids, const RenderedFlatUnit& unit) {
  ids.appendWritten([&](kf::Text& out) { appendStableID(out, unit); });
}

PlanIDs stableIDsOf(const std::vector<RenderedFlatUnit>& plan) {
  PlanIDs ids;
  // Most ids are a slice's, which names its section, group and first chunk.
  ids.reserve(plan.size(), plan.size() * 32);
  for (const auto& unit : plan) appendStableID(ids, unit);
  ids.trim();
  return ids;
}

bool hasStableIDs(const std::vector<RenderedFlatUnit>& plan, const PlanIDs& ids) {
  if (plan.size() != ids.size()) return false;
  kf::Text scratch;
  for (size_t i = 0; i < plan.size(); ++i) {
    scratch.clear();
    appendStableID(scratch, plan[i]);
    if (!ids[i].spells(scratch)) return false;
  }
  return true;
}

kf::Text chunkKey(const ChunkValue& chunk) {
  kf::Text key;
  appendChunkKey(key, chunk);
  return key;
}

SliceCuts SliceCuts::of(const std::vector<RenderedFlatUnit>& plan) {
  SliceCuts cuts;
  for (const auto& unit : plan) cuts.add(unit);
  cuts.finish();
  return cuts;
}

SliceCuts SliceCuts::of(const std::vector<RenderedFlatUnit>& plan,
                        std::span<const PlanRange> ranges) {
  SliceCuts cuts;
  for (const PlanRange range : ranges) {
    assert(range.begin <= range.end && range.end <= plan.size());
    for (size_t u = range.begin; u < range.end; ++u) cuts.add(plan[u]);
  }
  cuts.finish();
  return cuts;
}

void SliceCuts::add(const RenderedFlatUnit& unit) {
  // The group's chunks may have changed since: the node was noted when the slice was planned.
  const auto* slice = std::get_if<RenderedSectionSlice>(&unit);
  if (slice == nullptr || slice->firstNode == 0) return;
  // A group's slices follow one another in the plan.
  if (groups_.empty() || slice->group != groups_.back()) groups_.push_back(slice->group);
  cuts_.push_back({.group = slice->group.get(), .node = slice->firstNode});
}

void SliceCuts::finish() {
  auto order = [](const Cut& a, const Cut& b) {
    return std::less<>()(a.group, b.group) || (a.group == b.group && a.node < b.node);
  };
  if (!std::is_sorted(cuts_.begin(), cuts_.end(), order)) {
    std::sort(cuts_.begin(), cuts_.end(), order);
  }
  nodes_.reserve(cuts_.size());
  for (const Cut& cut : cuts_) nodes_.push_back(cut.node);
}

std::span<const uint64_t> SliceCuts::startsOf(const CategoryGroup& group) const {
  auto byGroup = [](const Cut& cut, const CategoryGroup* wanted) {
    return std::less<>()(cut.group, wanted);
  };
  const auto first = std::lower_bound(cuts_.begin(), cuts_.end(), &group, byGroup);
  auto end = first;
  while (end != cuts_.end() && end->group == &group) ++end;
  return std::span<const uint64_t>(nodes_).subspan(static_cast<size_t>(first - cuts_.begin()),
                                                   static_cast<size_t>(end - first));
}

kf::Text chunkKeyAt(const CategoryGroup& group, int64_t index) {
  kf::Text key;
  appendChunkKeyAt(key, group, index);
  return key;
}

std::vector<int64_t> chunkLineNumbers(const ChunkValue& chunk) {
  if (isPreview(chunk)) return {chunk.lineNumber};
  std::vector<int64_t> lines;
  lines.reserve(chunk.items.size());
  for (const auto& item : chunk.items) lines.push_back(itemLine(item));
  return lines;
}

std::optional<int64_t> chunkFirstLine(const ChunkValue& chunk) {
  if (isPreview(chunk)) return chunk.lineNumber;
  if (chunk.items.empty()) return std::nullopt;
  return itemLine(chunk.items.front());
}

bool isBlockChunk(const ChunkValue& chunk) {
  switch (chunk.kind) {
    case ChunkValue::Kind::codeBlock:
    case ChunkValue::Kind::tableBlock:
    case ChunkValue::Kind::mathBlock:
    case ChunkValue::Kind::calloutBlock:
    case ChunkValue::Kind::footnoteBlock:
    case ChunkValue::Kind::mediaGallery:
      return true;
    case ChunkValue::Kind::loose:
    case ChunkValue::Kind::namedBlock:
    case ChunkValue::Kind::linkPreview:
    case ChunkValue::Kind::notePreview:
      return false;
  }
  return false;
}

bool sectionNeedsSlicing(const std::vector<CategoryGroupPtr>& groups) {
  int64_t weight = 0;
  for (const auto& group : groups) {
    for (const auto& chunk : group->chunkNodes()) {
      if (isBlockChunk(chunk)) return true;
      weight += decisionWeight(chunk);
    }
  }
  return weight > runWeightLimit;
}

void appendGroupSlices(const RenderedSectionPtr& section, const CategoryGroupPtr& group,
                       int64_t groupIndex, std::vector<RenderedFlatUnit>& units,
                       std::span<const uint64_t> keptStarts) {
  const auto& chunks = group->chunkNodes();
  const auto n = static_cast<int64_t>(chunks.size());
  assert(std::in_range<int32_t>(groupIndex) && std::in_range<int32_t>(n));
  auto append = [&](int64_t start, int64_t count) {
    units.emplace_back(RenderedSectionSlice{
        .section = section,
        .group = group,
        .groupIndex = static_cast<int32_t>(groupIndex),
        .chunkStart = static_cast<int32_t>(start),
        .chunkCount = static_cast<int32_t>(count),
        .firstNode =
            chunks[static_cast<size_t>(start)].firstNode().value_or(document::NodeID{}).raw});
  };
  auto isKeptStart = [keptStarts](const ChunkValue& chunk) {
    if (keptStarts.empty() || isPreview(chunk)) return false;
    const auto node = chunk.firstNode();
    return node && std::binary_search(keptStarts.begin(), keptStarts.end(), node->raw);
  };
  // Whether an earlier cut comes up among the next chunks before the run weighs more than the
  // heavy limit: then the run waits for it instead of being cut at twenty.
  auto keptCutAhead = [&](int64_t from, int64_t weight) {
    if (keptStarts.empty()) return false;
    for (int64_t j = from; j < n; ++j) {
      const ChunkValue& ahead = chunks[static_cast<size_t>(j)];
      if (isKeptStart(ahead)) return true;
      if (isBlockChunk(ahead)) return false;
      weight += cuttingWeight(ahead);
      if (weight > keptRunWeightLimit) return false;
    }
    return false;
  };
  int64_t start = 0;
  int64_t weight = 0;
  for (int64_t i = 0; i < n; ++i) {
    const ChunkValue& chunk = chunks[static_cast<size_t>(i)];
    if (isBlockChunk(chunk)) {
      if (i > start) append(start, i - start);
      append(i, 1);
      start = i + 1;
      weight = 0;
      continue;
    }
    if (i > start && weight >= keptCutMinimumWeight && isKeptStart(chunk)) {
      append(start, i - start);
      start = i;
      weight = 0;
    }
    weight += cuttingWeight(chunk);
    if (i + 1 < n && weight > runWeightLimit && !isPreview(chunks[static_cast<size_t>(i + 1)]) &&
        !keptCutAhead(i + 1, weight)) {
      append(start, i + 1 - start);
      start = i + 1;
      weight = 0;
    }
  }
  if (n - start >= 1) append(start, n - start);
}

void appendSectionUnits(const RenderedSectionPtr& section,
                        const std::set<kf::Text>& collapsedSectionIDs,
                        std::vector<RenderedFlatUnit>& units, const SliceCuts* cuts) {
  const auto& groups = section->categoryGroups();
  if (!sectionNeedsSlicing(groups)) {
    units.emplace_back(SectionWholeUnit{section});
    return;
  }
  if (section->heading()) units.emplace_back(SectionHeadingUnit{section});
  if (collapsedSectionIDs.contains(section->id())) return;
  for (size_t g = 0; g < groups.size(); ++g) {
    appendGroupSlices(section, groups[g], static_cast<int64_t>(g), units,
                      cuts != nullptr ? cuts->startsOf(*groups[g]) : std::span<const uint64_t>());
  }
}

void planSectionSlices(const std::vector<RenderedSectionPtr>& sections,
                       const std::vector<NoteRenderInstance::StubDescriptorPtr>& stubs,
                       const std::set<kf::Text>& collapsedSectionIDs,
                       std::vector<RenderedFlatUnit>& units, const SliceCuts* cuts) {
  std::vector<NoteRenderInstance::StubDescriptorPtr> pending;
  if (!stubs.empty()) {
    std::unordered_set<kf::Text> built;
    built.reserve(sections.size());
    for (const auto& section : sections) built.insert(section->id());
    for (const auto& stub : stubs) {
      if (!built.contains(stub->sectionID)) pending.push_back(stub);
    }
  }
  size_t next = 0;

  for (const auto& section : sections) {
    // A section whose items carry no line goes before every stub.
    const int64_t start = sectionStartLine(*section).value_or(std::numeric_limits<int64_t>::min());
    while (next < pending.size() && pending[next]->startLine && *pending[next]->startLine < start) {
      units.emplace_back(SectionStubUnit{pending[next]});
      ++next;
    }
    appendSectionUnits(section, collapsedSectionIDs, units, cuts);
  }
  for (; next < pending.size(); ++next) units.emplace_back(SectionStubUnit{pending[next]});
}

void replaceUnits(std::vector<RenderedFlatUnit>& plan, std::vector<UnitReplacement>& replacements) {
  bool grows = false;
  bool shrinks = false;
  size_t newSize = plan.size();
  for (const UnitReplacement& r : replacements) {
    const size_t count = r.end - r.begin;
    grows = grows || r.units.size() > count;
    shrinks = shrinks || r.units.size() < count;
    newSize = newSize - count + r.units.size();
  }
  const auto at = [&](size_t i) { return plan.begin() + static_cast<ptrdiff_t>(i); };
  if (grows && shrinks) {
    std::vector<RenderedFlatUnit> next;
    next.reserve(std::max(newSize, plan.capacity()));
    size_t from = 0;
    for (UnitReplacement& r : replacements) {
      next.insert(next.end(), std::make_move_iterator(at(from)),
                  std::make_move_iterator(at(r.begin)));
      next.insert(next.end(), std::make_move_iterator(r.units.begin()),
                  std::make_move_iterator(r.units.end()));
      from = r.end;
    }
    next.insert(next.end(), std::make_move_iterator(at(from)), std::make_move_iterator(plan.end()));
    plan = std::move(next);
  } else if (grows) {
    // From the back: every unit moves on, never onto one not yet moved.
    const size_t oldSize = plan.size();
    plan.resize(newSize);
    size_t to = newSize;
    size_t from = oldSize;
    for (auto r = replacements.rbegin(); r != replacements.rend(); ++r) {
      to -= from - r->end;
      std::move_backward(at(r->end), at(from), at(to + (from - r->end)));
      to -= r->units.size();
      std::move(r->units.begin(), r->units.end(), at(to));
      from = r->begin;
    }
  } else {
    // Units kept where they stand (all of them when no replacement shrinks, a Return's mostly)
    // are not moved onto themselves.
    const auto keep = [&](size_t from, size_t end, size_t to) {
      if (from == to) return end;
      return static_cast<size_t>(std::move(at(from), at(end), at(to)) - plan.begin());
    };
    size_t to = 0;
    size_t from = 0;
    for (UnitReplacement& r : replacements) {
      to = keep(from, r.begin, to);
      to = static_cast<size_t>(std::move(r.units.begin(), r.units.end(), at(to)) - plan.begin());
      from = r.end;
    }
    (void)keep(from, plan.size(), to);
    plan.resize(newSize);
  }
}

}  // namespace kestrow::rendered
