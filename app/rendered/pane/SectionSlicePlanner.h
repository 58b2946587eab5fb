#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <variant>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/RenderedSection.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/PlanIDs.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

using StubDescriptor = NoteRenderInstance::StubDescriptor;

// A title or metadata row above the sections; the revision, when present, is part of the row's
// identity so that a changed metadata row reloads alone.
struct LeadingChromeUnit {
  int64_t index = 0;
  std::optional<uint64_t> contentRevision;
  bool operator==(const LeadingChromeUnit&) const = default;
};

// Sections compare by object identity: a rebuilt section with the same words is another unit.
struct SectionWholeUnit {
  RenderedSectionPtr section;
  bool operator==(const SectionWholeUnit&) const = default;
};

struct SectionHeadingUnit {
  RenderedSectionPtr section;
  bool operator==(const SectionHeadingUnit&) const = default;
};

// A run of one group's chunks. `groupIndex` is carried for the cell, and `firstNode` (the node
// of the first chunk's first item when planned, 0 when none) for the next plan; neither is part
// of equality. The indexes and the count are kept in 32 bits (a section's groups and a group's
// chunks are fewer than a note's lines), so that a unit of the plan takes 64 bytes, not 72.
struct RenderedSectionSlice {
  RenderedSectionPtr section;
  CategoryGroupPtr group;
  int32_t groupIndex = 0;
  int32_t chunkStart = 0;
  int32_t chunkCount = 1;
  uint64_t firstNode = 0;
  bool operator==(const RenderedSectionSlice& other) const {
    return section == other.section && group == other.group && chunkStart == other.chunkStart &&
           chunkCount == other.chunkCount;
  }
};

// Two stubs are the same unit when they stand for the same descriptor of the same section.
struct SectionStubUnit {
  explicit SectionStubUnit(NoteRenderInstance::StubDescriptorPtr shared)
      : stub(std::move(shared)) {}
  explicit SectionStubUnit(StubDescriptor descriptor)
      : stub(std::make_shared<const StubDescriptor>(std::move(descriptor))) {}
  // Never null.
  NoteRenderInstance::StubDescriptorPtr stub;
  bool operator==(const SectionStubUnit& other) const {
    return stub->sectionID == other.stub->sectionID &&
           stub->descriptorIndex == other.stub->descriptorIndex;
  }
};

struct TrailingChromeUnit {
  bool operator==(const TrailingChromeUnit&) const = default;
};

// One row of the rendered pane, in display order: chrome, a whole section, a sliced section's
// heading or one of its slices, a placeholder of a section not built yet, the footer.
using RenderedFlatUnit = std::variant<LeadingChromeUnit, SectionWholeUnit, SectionHeadingUnit,
                                      RenderedSectionSlice, SectionStubUnit, TrailingChromeUnit>;

// The identity of a unit across rebuilds ("chrome-1|r3", "whole-<id>", "head-<id>",
// "slice-<section>|<group>|<first chunk>|<count>", "stub-<id>", "footer"). The text up to the
// first "-" names the kind.
[[nodiscard]] kf::Text stableID(const RenderedFlatUnit& unit);
// Appends the unit's id to `out`.
void appendStableID(kf::Text& out, const RenderedFlatUnit& unit);
// Appends the unit's id to `ids`.
void appendStableID(PlanIDs& ids, const RenderedFlatUnit& unit);
// The ids of the plan's units, in order.
[[nodiscard]] PlanIDs stableIDsOf(const std::vector<RenderedFlatUnit>& plan);
// Whether `ids` are the ids of the plan's units, in order; writes no id of its own.
[[nodiscard]] bool hasStableIDs(const std::vector<RenderedFlatUnit>& plan, const PlanIDs& ids);

// The identity of a chunk: its kind and the node of its first item ("loose-n12"), which stays
// while edits above move its lines; a chunk without items (or whose first item has no node
// identity) is named by its kind and line ("notepreview-8").
[[nodiscard]] kf::Text chunkKey(const ChunkValue& chunk);
// The key of the group's chunk at `index`, or the group's id, "#" and the index outside it.
[[nodiscard]] kf::Text chunkKeyAt(const CategoryGroup& group, int64_t index);

// The line of each item of the chunk in order; the one line of a preview.
[[nodiscard]] std::vector<int64_t> chunkLineNumbers(const ChunkValue& chunk);
[[nodiscard]] std::optional<int64_t> chunkFirstLine(const ChunkValue& chunk);

// Code, table, math, callout, footnote and gallery chunks always get a cell of their own.
[[nodiscard]] bool isBlockChunk(const ChunkValue& chunk);

// Whether a section is cut into a heading unit and slices: it holds a block chunk, or its run
// chunks weigh 20 or more (an empty named block weighs nothing).
[[nodiscard]] bool sectionNeedsSlicing(const std::vector<CategoryGroupPtr>& groups);

// Where the slices of an earlier unit list began: per group object, the nodes of the first items
// of its slices. Planning again with them keeps a cut wherever its chunk still is, so that an
// edit reshapes the slice it falls in and leaves those below it (which only moved) as they were.
// Holds the groups it names.
// A run of units of a plan, by index: [begin, end).
struct PlanRange {
  size_t begin = 0;
  size_t end = 0;
};

class SliceCuts {
 public:
  SliceCuts() = default;
  [[nodiscard]] static SliceCuts of(const std::vector<RenderedFlatUnit>& plan);
  // The cuts of the units in `ranges` alone (ascending, within the plan).
  [[nodiscard]] static SliceCuts of(const std::vector<RenderedFlatUnit>& plan,
                                    std::span<const PlanRange> ranges);
  // The first-item nodes of the group's slices, ascending; empty when the list had no slice of
  // it.
  [[nodiscard]] std::span<const uint64_t> startsOf(const CategoryGroup& group) const;

 private:
  // One list for the whole plan, ordered by group and node: a long note's plan has thousands
  // of slices, and a map of sets cost an allocation for each.
  struct Cut {
    const CategoryGroup* group = nullptr;
    uint64_t node = 0;
  };
  void add(const RenderedFlatUnit& unit);
  void finish();

  std::vector<Cut> cuts_;
  std::vector<uint64_t> nodes_;  // the nodes of `cuts_`, in its order
  std::vector<CategoryGroupPtr> groups_;
};

// Appends the slices of one group: each block chunk alone, runs cut once they weigh 20 or more
// unless a preview card follows (a preview stays with the item it shows). With `keptStarts`
// (the group's earlier cuts) a run is cut before each chunk whose first item is among them once
// the slice so far weighs 10 or more, and a run past twenty waits for such a chunk when one
// comes before it weighs 40.
void appendGroupSlices(const RenderedSectionPtr& section, const CategoryGroupPtr& group,
                       int64_t groupIndex, std::vector<RenderedFlatUnit>& units,
                       std::span<const uint64_t> keptStarts = {});

// Appends the units of one section: a whole unit, or its heading and (unless collapsed) its
// groups' slices.
void appendSectionUnits(const RenderedSectionPtr& section,
                        const std::set<kf::Text>& collapsedSectionIDs,
                        std::vector<RenderedFlatUnit>& units, const SliceCuts* cuts = nullptr);

// Appends the units of the sections, with the stubs of sections not built yet put before the
// first section that starts below them; stubs of built sections are dropped. A collapsed
// sliced section contributes only its heading. `cuts`, when given, are those of the list this
// one replaces.
void planSectionSlices(const std::vector<RenderedSectionPtr>& sections,
                       const std::vector<NoteRenderInstance::StubDescriptorPtr>& stubs,
                       const std::set<kf::Text>& collapsedSectionIDs,
                       std::vector<RenderedFlatUnit>& units, const SliceCuts* cuts = nullptr);

// A run of units of a plan, [begin, end), and the units put in its place.
struct UnitReplacement {
  size_t begin = 0;
  size_t end = 0;
  std::vector<RenderedFlatUnit> units;
};
// Puts each replacement's units in the place of its run (the runs ascending and disjoint, empty
// ones allowed), moving the units between them and taking the replacements' units. In place when
// no run grows while another shrinks, else into a new list.
void replaceUnits(std::vector<RenderedFlatUnit>& plan, std::vector<UnitReplacement>& replacements);

}  // namespace kestrow::rendered
