#include "app/rendered/pane/SectionSlicePlanner.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

#include "core/document/ItemNode.h"

namespace kestrow::rendered {

namespace {

kf::Text decimal(int64_t value) { return kf::toUtf16(std::to_string(value)); }

// A run cell is cut once its run weighs more than this.
constexpr int64_t runWeightLimit = 19;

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

}  // namespace

kf::Text stableID(const RenderedFlatUnit& unit) {
  struct Visitor {
    kf::Text operator()(const LeadingChromeUnit& u) const {
      kf::Text id = u"chrome-" + decimal(u.index);
      if (u.contentRevision) id += u"|r" + kf::toUtf16(std::to_string(*u.contentRevision));
      return id;
    }
    kf::Text operator()(const SectionWholeUnit& u) const { return u"whole-" + u.section->id(); }
    kf::Text operator()(const SectionHeadingUnit& u) const { return u"head-" + u.section->id(); }
    kf::Text operator()(const RenderedSectionSlice& u) const {
      return u"slice-" + u.section->id() + u"|" + u.group->id() + u"|" +
             chunkKeyAt(*u.group, u.chunkStart) + u"|" + decimal(u.chunkCount);
    }
    kf::Text operator()(const SectionStubUnit& u) const { return u"stub-" + u.stub->sectionID; }
    kf::Text operator()(const TrailingChromeUnit&) const { return u"footer"; }
  };
  return std::visit(Visitor{}, unit);
}

kf::Text chunkKey(const ChunkValue& chunk) { return chunk.id(); }

kf::Text chunkKeyAt(const CategoryGroup& group, int64_t index) {
  const auto& chunks = group.chunkNodes();
  if (index >= 0 && index < static_cast<int64_t>(chunks.size())) {
    return chunkKey(chunks[static_cast<size_t>(index)]);
  }
  return group.id() + u"#" + decimal(index);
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
                       int64_t groupIndex, std::vector<RenderedFlatUnit>& units) {
  const auto& chunks = group->chunkNodes();
  const auto n = static_cast<int64_t>(chunks.size());
  auto append = [&](int64_t start, int64_t count) {
    units.emplace_back(RenderedSectionSlice{.section = section,
                                            .group = group,
                                            .groupIndex = groupIndex,
                                            .chunkStart = start,
                                            .chunkCount = count});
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
    weight += cuttingWeight(chunk);
    if (i + 1 < n && weight > runWeightLimit && !isPreview(chunks[static_cast<size_t>(i + 1)])) {
      append(start, i + 1 - start);
      start = i + 1;
      weight = 0;
    }
  }
  if (n - start >= 1) append(start, n - start);
}

void planSectionSlices(const std::vector<RenderedSectionPtr>& sections,
                       const std::vector<NoteRenderInstance::StubDescriptorPtr>& stubs,
                       const std::set<kf::Text>& collapsedSectionIDs,
                       std::vector<RenderedFlatUnit>& units) {
  std::unordered_set<kf::Text> built;
  built.reserve(sections.size());
  for (const auto& section : sections) built.insert(section->id());
  std::vector<NoteRenderInstance::StubDescriptorPtr> pending;
  for (const auto& stub : stubs) {
    if (!built.contains(stub->sectionID)) pending.push_back(stub);
  }
  size_t next = 0;

  for (const auto& section : sections) {
    // A section whose items carry no line goes before every stub.
    const int64_t start = sectionStartLine(*section).value_or(std::numeric_limits<int64_t>::min());
    while (next < pending.size() && pending[next]->startLine && *pending[next]->startLine < start) {
      units.emplace_back(SectionStubUnit{pending[next]});
      ++next;
    }
    const auto& groups = section->categoryGroups();
    if (!sectionNeedsSlicing(groups)) {
      units.emplace_back(SectionWholeUnit{section});
      continue;
    }
    if (section->heading()) units.emplace_back(SectionHeadingUnit{section});
    if (collapsedSectionIDs.contains(section->id())) continue;
    for (size_t g = 0; g < groups.size(); ++g) {
      appendGroupSlices(section, groups[g], static_cast<int64_t>(g), units);
    }
  }
  for (; next < pending.size(); ++next) units.emplace_back(SectionStubUnit{pending[next]});
}

}  // namespace kestrow::rendered
