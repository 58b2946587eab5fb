/*
 * Checks how sections are cut into flat units for the pane: whole sections, or a heading followed
 * by slices of chunks, with stubs placed between them. Sections and groups are built by hand,
 * planned into a list of units, and compared by chunk ranges or by stable ids. Later tests edit a
 * group and plan again with the earlier cuts, where the aim is that untouched slices keep their
 * ids. Slices refer to shared group objects, so an edit to a group shows through plans made before
 * it, and ids needed for comparison must be read first. The last test replaces runs of units
 * inside a finished plan.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include "app/rendered/pane/SectionSlicePlanner.h"
#include "core/document/ItemNode.h"
#include "tests/app/rendered/pane/PaneTestSections.h"

namespace kestrow::rendered {
namespace {

using test::block;
using test::loose;
using test::looseRun;
using test::makeGroup;
using test::makeSection;
using test::preview;
using Kind = ChunkValue::Kind;

// Takes the first list by value and appends to that copy, so calls can be nested.
std::vector<ChunkValue> concat(std::vector<ChunkValue> a, const std::vector<ChunkValue>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives a plan as readable ids in plan order, so that a failed comparison shows which unit is
// missing or misplaced.
std::vector<kf::Text> ids(const std::vector<RenderedFlatUnit>& units) {
  std::vector<kf::Text> out;
  for (const auto& unit : units) out.push_back(stableID(unit));
  return out;
}

// An absent start line is a case of its own: such a stub cannot be placed by line and also delays
// those after it.
StubDescriptor stub(kf::Text id, std::optional<int64_t> startLine, int64_t index = 0) {
  return {.sectionID = std::move(id), .descriptorIndex = index, .startLine = startLine};
}

TEST(SectionSlicePlanner, cutsRunsAtTwentyAndGivesEveryBlockItsOwnSlice) {
  struct Case {
    const char* name;
    std::vector<ChunkValue> chunks;
    // Pairs of first chunk index and number of chunks, not first and last index.
    std::vector<std::pair<int64_t, int64_t>> slices;
  };
  // A run is cut when its weight reaches twenty, and weight is not the chunk count. In the named
  // block case the blocks weigh 15 and 1, so four loose chunks bring the run to 20: the slice
  // holds 6 chunks and the other two loose ones follow. Previews put the cut off: after 20 loose
  // chunks the two previews still join, which gives 22 before the next run starts.
  const std::vector<Case> cases = {
      {.name = "21 loose", .chunks = looseRun(21), .slices = {{0, 20}, {20, 1}}},
      {.name = "exactly 20 loose: no cut after the last chunk",
       .chunks = looseRun(20),
       .slices = {{0, 20}}},
      {.name = "25 loose then a table",
       .chunks = concat(looseRun(25), {block(Kind::tableBlock, 30)}),
       .slices = {{0, 20}, {20, 5}, {25, 1}}},
      {.name = "previews stay with the run they follow",
       .chunks = concat(
           concat(looseRun(20), {preview(Kind::linkPreview, 20), preview(Kind::notePreview, 21)}),
           looseRun(3, 22)),
       .slices = {{0, 22}, {22, 3}}},
      {.name = "a block between runs",
       .chunks = concat(concat(looseRun(2), {block(Kind::codeBlock, 5, 3)}), looseRun(2, 9)),
       .slices = {{0, 2}, {2, 1}, {3, 2}}},
      {.name = "blocks back to back",
       .chunks = {block(Kind::mathBlock, 0), block(Kind::mediaGallery, 3)},
       .slices = {{0, 1}, {1, 1}}},
      {.name = "a named block weighs its items; an empty one still counts once",
       .chunks = concat({block(Kind::namedBlock, 0, 15), block(Kind::namedBlock, 20, 0)},
                        looseRun(6, 30)),
       .slices = {{0, 6}, {6, 2}}},
      {.name = "no chunks", .chunks = {}, .slices = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto section = makeSection(u"s", u"S", 0, {});
    auto group = makeGroup(u"g", c.chunks);
    std::vector<RenderedFlatUnit> units;
    // The 3 is an arbitrary group index that has to come back unchanged in the slices; it does not
    // select anything here.
    appendGroupSlices(section, group, 3, units);
    std::vector<std::pair<int64_t, int64_t>> got;
    for (const auto& unit : units) {
      // Throws if the unit is of another kind, so this also checks that nothing but slices was
      // appended.
      const auto& slice = std::get<RenderedSectionSlice>(unit);
      // Section and group compare as pointers, so the slice must refer to the very objects passed
      // in.
      EXPECT_EQ(slice.section, section);
      EXPECT_EQ(slice.group, group);
      EXPECT_EQ(slice.groupIndex, 3);
      got.emplace_back(slice.chunkStart, slice.chunkCount);
    }
    EXPECT_EQ(got, c.slices);
  }
}

TEST(SectionSlicePlanner, slicesASectionWithABlockOrRunsWeighingTwentyOrMore) {
  struct Case {
    const char* name;
    std::vector<std::vector<ChunkValue>> groups;
    bool sliced;
  };
  // The weights are summed over all groups, so ten and ten reach twenty. An empty named block adds
  // nothing here: 19 loose chunks and an empty one stay at 19, and one item in the block makes 20.
  // This differs from the cutting above, where an empty named block counts once. A code block is
  // enough by itself, whatever the weight.
  const std::vector<Case> cases = {
      {.name = "19 loose and an empty named block",
       .groups = {concat(looseRun(19), {block(Kind::namedBlock, 40, 0)})},
       .sliced = false},
      {.name = "19 loose and a one-item named block",
       .groups = {concat(looseRun(19), {block(Kind::namedBlock, 40, 1)})},
       .sliced = true},
      {.name = "one code block", .groups = {{block(Kind::codeBlock, 0)}}, .sliced = true},
      {.name = "ten and ten over two groups",
       .groups = {looseRun(10), looseRun(10, 20)},
       .sliced = true},
      {.name = "previews weigh one each",
       .groups = {concat(looseRun(18), {preview(Kind::linkPreview, 30)})},
       .sliced = false},
      {.name = "no chunks", .groups = {{}}, .sliced = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CategoryGroupPtr> groups;
    // The groups may share an id, as the decision depends on their chunks.
    for (const auto& chunks : c.groups) groups.push_back(makeGroup(u"g", chunks));
    EXPECT_EQ(sectionNeedsSlicing(groups), c.sliced);
  }
}

TEST(SectionSlicePlanner, plansHeadingsSlicesAndCollapsedSections) {
  auto headed20 = makeSection(u"a", u"A", 0, {makeGroup(u"ga", looseRun(20, 1))});
  auto headedCode = makeSection(u"b", u"B", 30, {makeGroup(u"gb", {block(Kind::codeBlock, 31)})});
  auto bareCode =
      makeSection(u"c", std::nullopt, 40, {makeGroup(u"gc", {block(Kind::codeBlock, 41)})});
  // Heavy enough to be sliced, but collapsed: its heading is planned and its slices are left out.
  auto collapsed30 = makeSection(u"d", u"D", 50, {makeGroup(u"gd", looseRun(30, 51))});
  // Sliced and collapsed with no heading to show, so it adds no unit at all.
  auto collapsedBare = makeSection(u"e", std::nullopt, 90, {makeGroup(u"ge", looseRun(30, 91))});
  // Five chunks do not need slicing, so it stays one whole unit although it is collapsed.
  auto collapsedSmall = makeSection(u"f", u"F", 130, {makeGroup(u"gf", looseRun(5, 131))});

  std::vector<RenderedFlatUnit> units;
  // The second argument holds the stubs, none here, and the third the ids of the collapsed
  // sections.
  planSectionSlices({headed20, headedCode, bareCode, collapsed30, collapsedBare, collapsedSmall},
                    {}, {u"d", u"e", u"f"}, units);
  // A slice id is made of the section id, the group id, the key of the first chunk and the chunk
  // count. The section without a heading goes straight to its slice.
  EXPECT_EQ(ids(units), (std::vector<kf::Text>{
                            u"head-a",
                            u"slice-a|ga|loose-n2|20",
                            u"head-b",
                            u"slice-b|gb|code-n32|1",
                            u"slice-c|gc|code-n42|1",
                            u"head-d",
                            u"whole-f",
                        }));
}

// Stubs are taken in the order given and merged with the sections by start line. Neither list is
// sorted by the planner, as the stub without a line shows.
TEST(SectionSlicePlanner, putsStubsBeforeTheFirstSectionStartingBelowThem) {
  auto at10 = makeSection(u"s10", u"Ten", 10, {makeGroup(u"g", looseRun(2, 11))});
  auto at12 = makeSection(u"s12", u"Twelve", 12, {makeGroup(u"g", looseRun(2, 13))});
  // No heading line: starts at its first chunk's line.
  auto at30 = makeSection(u"s30", std::nullopt, std::nullopt, {makeGroup(u"g", looseRun(2, 30))});

  struct Case {
    const char* name;
    std::vector<RenderedSectionPtr> sections;
    std::vector<StubDescriptor> stubs;
    std::vector<kf::Text> expected;
  };
  const std::vector<Case> cases = {
      {.name = "a stub at 10 goes after the section at 10 and before the one at 12",
       .sections = {at10, at12},
       .stubs = {stub(u"x", 10)},
       .expected = {u"whole-s10", u"stub-x", u"whole-s12"}},
      {.name = "the stub of a built section is dropped",
       .sections = {at10, at12},
       .stubs = {stub(u"s12", 5), stub(u"y", 11)},
       .expected = {u"whole-s10", u"stub-y", u"whole-s12"}},
      {.name = "a stub without a start line holds back those behind it",
       .sections = {at10, at12, at30},
       .stubs = {stub(u"p", 1), stub(u"q", std::nullopt), stub(u"r", 11)},
       .expected = {u"stub-p", u"whole-s10", u"whole-s12", u"whole-s30", u"stub-q", u"stub-r"}},
      {.name = "a section without a heading starts at its first chunk",
       .sections = {at10, at30},
       .stubs = {stub(u"m", 20), stub(u"n", 31)},
       .expected = {u"whole-s10", u"stub-m", u"whole-s30", u"stub-n"}},
      {.name = "stubs only", .sections = {}, .stubs = {stub(u"u", 3)}, .expected = {u"stub-u"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RenderedFlatUnit> units;
    std::vector<NoteRenderInstance::StubDescriptorPtr> stubs;
    // The planner takes shared pointers to constant descriptors, so each case value is copied into
    // one of its own.
    for (const auto& stub : c.stubs) stubs.push_back(std::make_shared<const StubDescriptor>(stub));
    planSectionSlices(c.sections, stubs, {}, units);
    EXPECT_EQ(ids(units), c.expected);
  }
}

TEST(SectionSlicePlanner, identitiesNameTheUnitAndItsFirstChunk) {
  auto section = makeSection(u"sec", u"H", 0, {});
  // Two chunks at indexes 0 and 1, whose first items have the nodes 5 and 8. The cases below use
  // both valid indexes and indexes outside this group.
  auto group = makeGroup(u"grp", {block(Kind::namedBlock, 4, 2), loose(7)});
  struct Case {
    RenderedFlatUnit unit;
    kf::Text id;
  };
  // A content revision is added to a chrome id when one is set. The largest value must print as an
  // unsigned number. The slice starting at chunk 5 lies outside the group's two chunks, so its key
  // falls back to the group id and the index, grp#5, instead of reading past the end.
  const std::vector<Case> cases = {
      {.unit = LeadingChromeUnit{.index = 0}, .id = u"chrome-0"},
      {.unit = LeadingChromeUnit{.index = 1, .contentRevision = 12}, .id = u"chrome-1|r12"},
      {.unit = LeadingChromeUnit{.index = 1, .contentRevision = UINT64_MAX},
       .id = u"chrome-1|r18446744073709551615"},
      {.unit = SectionWholeUnit{section}, .id = u"whole-sec"},
      {.unit = SectionHeadingUnit{section}, .id = u"head-sec"},
      {.unit =
           RenderedSectionSlice{
               .section = section, .group = group, .chunkStart = 0, .chunkCount = 2},
       .id = u"slice-sec|grp|block-Named-n5|2"},
      {.unit =
           RenderedSectionSlice{
               .section = section, .group = group, .chunkStart = 5, .chunkCount = 1},
       .id = u"slice-sec|grp|grp#5|1"},
      {.unit = SectionStubUnit{stub(u"later", 9)}, .id = u"stub-later"},
      {.unit = TrailingChromeUnit{}, .id = u"footer"},
  };
  std::vector<RenderedFlatUnit> plan;
  std::vector<kf::Text> planIDs;
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.id));
    EXPECT_EQ(stableID(c.unit), c.id);
    // The cases also form one plan in the same order, used after the loop to compare whole lists
    // of ids.
    plan.push_back(c.unit);
    planIDs.push_back(c.id);
  }
  // The plan's ids told without writing them: any id that differs, one too many or too few.
  EXPECT_TRUE(hasStableIDs(plan, PlanIDs(planIDs)));
  EXPECT_EQ(stableIDsOf(plan), PlanIDs(planIDs));
  auto renamed = planIDs;
  // Index 5 is the first slice; just its chunk count changes from 2 to 3, the smallest difference
  // an id can show.
  renamed[5] = u"slice-sec|grp|block-Named-n5|3";
  EXPECT_FALSE(hasStableIDs(plan, PlanIDs(renamed)));
  // The ids agree up to the extra one at the end, so a comparison that stops with the plan's last
  // unit would miss it.
  auto longer = planIDs;
  longer.push_back(u"footer");
  EXPECT_FALSE(hasStableIDs(plan, PlanIDs(longer)));
  EXPECT_FALSE(hasStableIDs(plan, PlanIDs(std::span(planIDs).first(planIDs.size() - 1))));
  EXPECT_EQ(chunkKeyAt(*group, 1), u"loose-n8");
  // A negative index must take the same fallback as one past the end.
  EXPECT_EQ(chunkKeyAt(*group, -1), u"grp#-1");
  EXPECT_EQ(chunkKey(preview(Kind::notePreview, 8)), u"notepreview-8");
  EXPECT_EQ(chunkLineNumbers(block(Kind::tableBlock, 4, 3)), (std::vector<int64_t>{4, 5, 6}));
  EXPECT_EQ(chunkFirstLine(block(Kind::namedBlock, 4, 0)), std::nullopt);
  // A preview reports the line it was given.
  EXPECT_EQ(chunkFirstLine(preview(Kind::linkPreview, 9)), 9);
}

TEST(SectionSlicePlanner, replanningKeepsTheEarlierCutsOfChunksThatOnlyMoved) {
  using Chunks = std::vector<ChunkValue>;
  // New chunks have nodes no earlier chunk had.
  auto fresh = [](int64_t count) { return looseRun(count, 1000); };
  // Works on a copy, so the first run can be edited anew in each case. The index must not be
  // beyond the end.
  auto inserted = [](Chunks chunks, size_t at, const Chunks& added) {
    chunks.insert(chunks.begin() + static_cast<ptrdiff_t>(at), added.begin(), added.end());
    return chunks;
  };
  // Removes the half-open range from up to, but not including, to.
  auto erased = [](Chunks chunks, size_t from, size_t to) {
    chunks.erase(chunks.begin() + static_cast<ptrdiff_t>(from),
                 chunks.begin() + static_cast<ptrdiff_t>(to));
    return chunks;
  };
  struct Case {
    const char* name;
    std::function<Chunks(const Chunks&)> edit;
    bool withCuts;
    std::vector<std::pair<int64_t, int64_t>> slices;
    size_t keptIDs;  // slices whose id the first plan had
  };
  // The first plan cuts 60 chunks at 0, 20 and 40. One chunk put in at 5 gives 21, 20 and 20: the
  // later slices keep their first chunk and count, so two ids survive. With 21 put in, the first
  // slice would have 41, is cut again as 20 and 21, and three ids survive. Removing 12 chunks
  // leaves 8 in the second slice; with the next 20 they make 28, cut as 20 and 8. Without the
  // earlier cuts, all slices but the first start on another chunk.
  const std::vector<Case> cases = {
      {.name = "a chunk inserted in the first slice",
       .edit = [&](const Chunks& c) { return inserted(c, 5, fresh(1)); },
       .withCuts = true,
       .slices = {{0, 21}, {21, 20}, {41, 20}},
       .keptIDs = 2},
      {.name = "three pasted",
       .edit = [&](const Chunks& c) { return inserted(c, 5, fresh(3)); },
       .withCuts = true,
       .slices = {{0, 23}, {23, 20}, {43, 20}},
       .keptIDs = 2},
      {.name = "one removed",
       .edit = [&](const Chunks& c) { return erased(c, 5, 6); },
       .withCuts = true,
       .slices = {{0, 19}, {19, 20}, {39, 20}},
       .keptIDs = 2},
      {.name = "the very first chunk removed",
       .edit = [&](const Chunks& c) { return erased(c, 0, 1); },
       .withCuts = true,
       .slices = {{0, 19}, {19, 20}, {39, 20}},
       .keptIDs = 2},
      {.name = "a slice grown past forty is cut at twenty again",
       .edit = [&](const Chunks& c) { return inserted(c, 5, fresh(21)); },
       .withCuts = true,
       .slices = {{0, 20}, {20, 21}, {41, 20}, {61, 20}},
       .keptIDs = 3},
      {.name = "a slice shrunk under ten joins the next",
       .edit = [&](const Chunks& c) { return erased(c, 21, 33); },
       .withCuts = true,
       // The second slice starts and ends as before: the same id shows the same range.
       .slices = {{0, 20}, {20, 20}, {40, 8}},
       .keptIDs = 2},
      {.name = "without the earlier cuts every run is cut at twenty",
       .edit = [&](const Chunks& c) { return inserted(c, 5, fresh(1)); },
       .withCuts = false,
       .slices = {{0, 20}, {20, 20}, {40, 20}, {60, 1}},
       .keptIDs = 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Chunks first = looseRun(60);
    // Built anew per case, because the edit below changes the group in place.
    auto group = makeGroup(u"g", first);
    auto section = makeSection(u"s", u"S", 0, {group});
    std::vector<RenderedFlatUnit> before;
    planSectionSlices({section}, {}, {}, before);
    ASSERT_EQ(before.size(), 4u);  // the heading and three slices of twenty
    // A slice's id reads the group's chunks as they are: taken before the edit.
    const auto oldIDs = ids(before);

    group->setChunkNodes(c.edit(first));
    // Made from the old plan after the edit, so the cuts must be recoverable from units whose
    // group already holds the new chunks.
    const SliceCuts cuts = SliceCuts::of(before);
    std::vector<RenderedFlatUnit> after;
    // A null pointer means no earlier cuts, and the runs are cut from their start.
    planSectionSlices({section}, {}, {}, after, c.withCuts ? &cuts : nullptr);
    std::vector<std::pair<int64_t, int64_t>> got;
    size_t kept = 0;
    for (const auto& unit : after) {
      const auto* slice = std::get_if<RenderedSectionSlice>(&unit);
      // Skips the heading, which would otherwise count as a kept id.
      if (slice == nullptr) continue;
      got.emplace_back(slice->chunkStart, slice->chunkCount);
      // An id counts as kept wherever it stands in the new plan, since the slices may have
      // shifted.
      if (std::find(oldIDs.begin(), oldIDs.end(), stableID(unit)) != oldIDs.end()) ++kept;
    }
    EXPECT_EQ(got, c.slices);
    EXPECT_EQ(kept, c.keptIDs);
  }
}

TEST(SectionSlicePlanner, eachGroupKeepsItsOwnEarlierCuts) {
  // Two sliced groups of one section, each given a chunk near its top.
  auto first = makeGroup(u"g1", looseRun(60));
  // Lines from 100 give this group nodes that do not occur in the first, so a cut cannot be
  // matched to the wrong group by accident of equal nodes.
  auto second = makeGroup(u"g2", looseRun(60, 100));
  auto section = makeSection(u"s", u"S", 0, {first, second});
  std::vector<RenderedFlatUnit> before;
  planSectionSlices({section}, {}, {}, before);
  ASSERT_EQ(before.size(), 7u);  // the heading and three slices of each group
  // The two new chunks get different lines, and so different nodes, from each other and from the
  // existing chunks.
  for (const auto& [group, node] : {std::pair{first, 1000}, std::pair{second, 2000}}) {
    auto chunks = group->chunkNodes();
    const auto added = looseRun(1, node);
    // Index 5 lies within the first slice, which should grow to 21 while the two after it move
    // down by one.
    chunks.insert(chunks.begin() + 5, added.begin(), added.end());
    group->setChunkNodes(chunks);
  }
  // One object holds the cuts of both groups. If they were mixed up, the second group would be cut
  // at the wrong places.
  const SliceCuts cuts = SliceCuts::of(before);
  std::vector<RenderedFlatUnit> after;
  planSectionSlices({section}, {}, {}, after, &cuts);
  std::vector<std::tuple<kf::Text, int64_t, int64_t>> got;
  for (const auto& unit : after) {
    if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) {
      got.emplace_back(slice->group->id(), slice->chunkStart, slice->chunkCount);
    }
  }
  // Chunk starts count within a group, so they begin at 0 again for the second one.
  EXPECT_EQ(got, (std::vector<std::tuple<kf::Text, int64_t, int64_t>>{{u"g1", 0, 21},
                                                                      {u"g1", 21, 20},
                                                                      {u"g1", 41, 20},
                                                                      {u"g2", 0, 21},
                                                                      {u"g2", 21, 20},
                                                                      {u"g2", 41, 20}}));
}

TEST(SectionSlicePlanner, chunkKeysFollowTheFirstItemNotItsLine) {
  auto chunk = test::loose(7);
  const kf::Text key = chunkKey(chunk);
  chunk.items.front()->setRange(document::SourceRange::wholeLine(12));
  EXPECT_EQ(chunkKey(chunk), key);
  EXPECT_NE(chunkKey(test::loose(12)), key) << "another item on that line is another chunk";
  // A chunk whose items carry no identity is named by its line.
  auto anonymous = ChunkValue::makeLoose(document::ItemNode::make(
      {.id = document::NodeID{0}, .range = document::SourceRange::wholeLine(4)}));
  EXPECT_EQ(chunkKey(anonymous), u"loose-4");
}

TEST(SectionSlicePlanner, unitsCompareSectionsAndGroupsByIdentity) {
  auto section = makeSection(u"s", u"H", 0, {});
  // Equal to the first section in id, heading and line, but another object, so units holding the
  // two must differ.
  auto twin = makeSection(u"s", u"H", 0, {});
  auto group = makeGroup(u"g", looseRun(3));
  EXPECT_NE(RenderedFlatUnit(SectionWholeUnit{section}), RenderedFlatUnit(SectionWholeUnit{twin}));
  EXPECT_NE(RenderedFlatUnit(SectionWholeUnit{section}),
            RenderedFlatUnit(SectionHeadingUnit{section}));
  const RenderedSectionSlice a{
      .section = section, .group = group, .groupIndex = 0, .chunkStart = 1, .chunkCount = 2};
  RenderedSectionSlice b = a;
  // The group index is not part of the comparison: a slice whose group has moved within the
  // section is still the same unit.
  b.groupIndex = 4;
  EXPECT_EQ(RenderedFlatUnit(a), RenderedFlatUnit(b));
  // Same id and same chunks in a new group object are enough to make the slices differ.
  b.group = makeGroup(u"g", looseRun(3));
  EXPECT_NE(RenderedFlatUnit(a), RenderedFlatUnit(b));
  // Stubs compare without their start line: 1 and 7 are equal here, while the descriptor index 2
  // against 3 below tells them apart.
  EXPECT_EQ(RenderedFlatUnit(SectionStubUnit{stub(u"x", 1, 2)}),
            RenderedFlatUnit(SectionStubUnit{stub(u"x", 7, 2)}));
  EXPECT_NE(RenderedFlatUnit(SectionStubUnit{stub(u"x", 1, 2)}),
            RenderedFlatUnit(SectionStubUnit{stub(u"x", 1, 3)}));
  EXPECT_EQ(RenderedFlatUnit(LeadingChromeUnit{.index = 1}),
            RenderedFlatUnit(LeadingChromeUnit{.index = 1}));
  // A revision of 0 is not the same as having none.
  EXPECT_NE(RenderedFlatUnit(LeadingChromeUnit{.index = 1}),
            RenderedFlatUnit(LeadingChromeUnit{.index = 1, .contentRevision = 0}));
}

}  // namespace
}  // namespace kestrow::rendered

namespace kestrow::rendered {
namespace {

// Runs of a plan replaced by runs of other lengths, one or several, growing, shrinking or both,
// at the ends and empty: the result is the plan put together anew from its parts. Units are told
// apart by the chrome index they carry (1xx for the units put in).
TEST(SectionSlicePlanner, replacedRunsGiveThePlanPutTogetherAnew) {
  // A half-open range of positions in the plan as it was before any replacement, and the number of
  // units to put there. Equal begin and end insert without removing.
  struct Run {
    size_t begin = 0;
    size_t end = 0;
    int64_t count = 0;
  };
  struct Case {
    const char* name;
    std::vector<Run> runs;
  };
  // Runs are in rising order and do not overlap. In the case that shrinks before growing, units 0
  // to 4 go, 5 and 6 move to the front, and six units take the place of 7: the length is 10 again,
  // yet kept units have moved. Two empty runs at 0 must keep their order, 100 and then 101 and
  // 102.
  const std::vector<Case> cases = {
      {.name = "same lengths", .runs = {{0, 1, 1}, {4, 6, 2}}},
      {.name = "one grows", .runs = {{3, 4, 3}}},
      {.name = "one shrinks", .runs = {{2, 6, 1}}},
      {.name = "two grow", .runs = {{0, 1, 2}, {5, 6, 4}, {9, 10, 2}}},
      {.name = "two shrink", .runs = {{1, 4, 0}, {6, 9, 1}}},
      {.name = "one grows, one shrinks", .runs = {{1, 2, 4}, {5, 9, 1}}},
      {.name = "shrinks before growing", .runs = {{0, 3, 0}, {3, 5, 0}, {7, 8, 6}}},
      {.name = "put in at empty runs", .runs = {{0, 0, 1}, {0, 0, 2}, {10, 10, 3}}},
      {.name = "everything replaced", .runs = {{0, 10, 3}}},
  };
  const auto unit = [](int64_t index) {
    return RenderedFlatUnit(LeadingChromeUnit{.index = index});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RenderedFlatUnit> plan;
    for (int64_t i = 0; i < 10; ++i) plan.push_back(unit(i));
    std::vector<UnitReplacement> replacements;
    std::vector<RenderedFlatUnit> expected;
    size_t from = 0;
    // Runs on over all replacements of a case, so units put in at the wrong run would show.
    int64_t next = 100;
    for (const Run& run : c.runs) {
      // Copies the untouched units between the previous run and this one; for adjoining runs this
      // is nothing.
      expected.insert(expected.end(), plan.begin() + static_cast<ptrdiff_t>(from),
                      plan.begin() + static_cast<ptrdiff_t>(run.begin));
      UnitReplacement replacement{.begin = run.begin, .end = run.end};
      for (int64_t k = 0; k < run.count; ++k) replacement.units.push_back(unit(next++));
      expected.insert(expected.end(), replacement.units.begin(), replacement.units.end());
      replacements.push_back(std::move(replacement));
      from = run.end;
    }
    // The units behind the last run are kept too. Expected is complete before the plan is changed,
    // as it is built from the old positions.
    expected.insert(expected.end(), plan.begin() + static_cast<ptrdiff_t>(from), plan.end());
    replaceUnits(plan, replacements);
    EXPECT_EQ(plan, expected);
  }
}

}  // namespace
}  // namespace kestrow::rendered
