/*
 * Pins the estimated heights and scroll positions that stand in for real layout. The small
 * builders turn a chunk kind, an item count and a section spec into rendered sections, which the
 * tests feed to three functions that build on one another: the height of a chunk, the top of a
 * section by its id, and the offset of a line inside a section. Expected values are sums worked
 * out by hand from font size, spacing and gaps, so a changed constant shows up in several tests.
 * The last test ties the line offsets to the section tops, which must agree exactly.
 */
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "../RenderedTestItems.h"
#include "app/rendered/scroll/SectionOffsetEstimate.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using test::makeItem;

ChunkValue loose(ItemType type, int64_t line = 0) {
  return ChunkValue::makeLoose(makeItem({.type = type, .line = line}));
}

ChunkValue block(ChunkValue::Kind kind, int itemCount, bool named = false) {
  ChunkValue chunk{.kind = kind};
  for (int i = 0; i < itemCount; ++i) chunk.items.push_back(makeItem({.line = i}));
  if (named) chunk.setName(u"Name");
  return chunk;
}

// Leaving out the line gives a section without a number, and leaving out the chunks gives one
// without category groups; both are cases that the estimates treat specially.
struct SectionSpec {
  kf::Text id;
  bool heading = false;
  std::optional<int64_t> line;
  std::vector<ChunkValue> chunks;
};

// Takes the spec by value so that its chunks can be moved into the group. The id is copied
// instead, because it is read again after the group is built.
RenderedSectionPtr makeSection(SectionSpec spec) {
  std::vector<CategoryGroupPtr> groups;
  // A section without chunks gets no group at all rather than an empty one, which is what makes
  // its body count as a single line.
  if (!spec.chunks.empty()) {
    auto group = std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = spec.id + u"-group"});
    group->setChunkNodes(std::move(spec.chunks));
    groups.push_back(std::move(group));
  }
  return std::make_shared<RenderedSection>(RenderedSection::Init{
      .id = spec.id,
      .heading = spec.heading ? std::optional<kf::Text>(u"Heading") : std::nullopt,
      .sectionLineNumber = spec.line,
      .categoryGroups = std::move(groups)});
}

TEST(SectionOffsetEstimate, eachChunkKindHasItsOwnHeightRule) {
  using Kind = ChunkValue::Kind;
  struct Case {
    const char* name;
    ChunkValue chunk;
    double fontSize = 15;
    double height = 0;
  };
  // An empty named block still counts one line: 61 against 109 for three items is a difference of
  // two lines of 24. Galleries grow in steps of 228, from 252 when empty to 480 for five items and
  // 708 for six, so the sixth item opens a new step. At size 0 a text line shrinks to nothing,
  // while media keep 300 and a link preview keeps 64.
  const Case cases[] = {
      {.name = "plain line", .chunk = loose(ItemType::plainText), .height = 24},
      {.name = "task", .chunk = loose(ItemType::task), .height = 24},
      {.name = "highlight", .chunk = loose(ItemType::highlight), .height = 44},
      {.name = "quotation", .chunk = loose(ItemType::quotation), .height = 44},
      {.name = "callout item", .chunk = loose(ItemType::callout), .height = 44},
      {.name = "media item", .chunk = loose(ItemType::media), .height = 300},
      {.name = "named block of 3", .chunk = block(Kind::namedBlock, 3, true), .height = 109},
      {.name = "empty named block", .chunk = block(Kind::namedBlock, 0, true), .height = 61},
      {.name = "code of 2, named", .chunk = block(Kind::codeBlock, 2, true), .height = 85.5},
      {.name = "code of 2", .chunk = block(Kind::codeBlock, 2), .height = 64.5},
      {.name = "table of 3", .chunk = block(Kind::tableBlock, 3), .height = 89.43},
      {.name = "empty table", .chunk = block(Kind::tableBlock, 0), .height = 31.5},
      {.name = "math of 1", .chunk = block(Kind::mathBlock, 1), .height = 48.5},
      {.name = "callout of 2, named", .chunk = block(Kind::calloutBlock, 2, true), .height = 89},
      {.name = "empty footnotes", .chunk = block(Kind::footnoteBlock, 0), .height = 24},
      {.name = "empty gallery", .chunk = block(Kind::mediaGallery, 0), .height = 252},
      {.name = "gallery of 5", .chunk = block(Kind::mediaGallery, 5), .height = 480},
      {.name = "gallery of 6", .chunk = block(Kind::mediaGallery, 6), .height = 708},
      {.name = "link preview", .chunk = ChunkValue{.kind = Kind::linkPreview}, .height = 64},
      {.name = "large note preview",
       .chunk = ChunkValue{.kind = Kind::notePreview},
       .fontSize = 30,
       .height = 96},
      {.name = "size 0 preview",
       .chunk = ChunkValue{.kind = Kind::linkPreview},
       .fontSize = 0,
       .height = 64},
      {.name = "size 0 media", .chunk = loose(ItemType::media), .fontSize = 0, .height = 300},
      {.name = "size 0 line", .chunk = loose(ItemType::plainText), .fontSize = 0, .height = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A tolerance is used because heights such as 89.43 have no exact binary form and come out of
    // several floating-point steps.
    EXPECT_NEAR(estimatedChunkHeight(c.chunk, c.fontSize, 400), c.height, 1e-9);
  }
}

TEST(SectionOffsetEstimate, sectionsFollowEachOtherWithTheirHeightsAndAGap) {
  const std::vector<RenderedSectionPtr> sections = {
      makeSection({.id = u"media", .heading = true, .line = 0, .chunks = {loose(ItemType::media)}}),
      makeSection({.id = u"empty", .line = 5}),
      makeSection(
          {.id = u"gallery", .line = 8, .chunks = {block(ChunkValue::Kind::mediaGallery, 0)}}),
      makeSection({.id = u"last", .line = 12}),
  };
  // The 40 is where the first section starts, and it carries through to the tops of all later
  // ones.
  const auto offsets = estimatedSectionOffsets(sections, 15, 40, 400);
  ASSERT_EQ(offsets.size(), 4u);
  EXPECT_DOUBLE_EQ(offsets.at(u"media"), 40);
  // Heading 37.5, media 300 + 8, gap 28.
  EXPECT_DOUBLE_EQ(offsets.at(u"empty"), 40 + 373.5);
  // No groups: one line of 24.
  EXPECT_DOUBLE_EQ(offsets.at(u"gallery"), 40 + 373.5 + 52);
  // The gallery section has no heading, so it adds the 252 of an empty gallery, 8 after the chunk
  // and the gap of 28, which puts the last section at 753.5.
  EXPECT_DOUBLE_EQ(offsets.at(u"last"), 40 + 373.5 + 52 + 252 + 8 + 28);

  // At size 0 the heading and the empty body vanish; the media keep their height.
  const auto tiny = estimatedSectionOffsets(sections, 0, 0, 400);
  // The 336 is 300 for the media, 8 after it and the gap of 28, with nothing left of the heading.
  EXPECT_DOUBLE_EQ(tiny.at(u"empty"), 336);
  EXPECT_DOUBLE_EQ(tiny.at(u"gallery"), 336 + 28);

  // A repeated id keeps the later section's top.
  const auto repeated = estimatedSectionOffsets(
      {makeSection({.id = u"a", .line = 0}), makeSection({.id = u"a", .line = 3})}, 15, 0, 400);
  // Both sections share one map entry. The first is one line of 24 plus the gap of 28, so the
  // second starts at 52 and its value is the one that stays.
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_DOUBLE_EQ(repeated.at(u"a"), 52);
}

TEST(SectionOffsetEstimate, aLineIsPlacedInsideTheSectionThatHoldsIt) {
  // Tops at size 10: intro 0 (body 10 lines: 10 x (16 + 8) = 240), "a" at 268 (heading 25 +
  // body 2 x 24), "b" at 369 (no line number), "c" at 421 (heading 25 + body 24).
  const auto lines = [](int count) {
    // Chunk lines restart at 0 in each section and do not continue from the section's own line.
    // The expected offsets follow from the section line numbers and the estimated heights.
    std::vector<ChunkValue> chunks;
    for (int i = 0; i < count; ++i) chunks.push_back(loose(ItemType::plainText, i));
    return chunks;
  };
  const std::vector<RenderedSectionPtr> sections = {
      makeSection({.id = u"intro", .chunks = lines(10)}),
      makeSection({.id = u"a", .heading = true, .line = 10, .chunks = lines(2)}),
      makeSection({.id = u"b", .chunks = lines(1)}),
      makeSection({.id = u"c", .heading = true, .line = 30, .chunks = lines(1)}),
  };
  // The hint, when present, chooses the section; the line then decides how far into that section
  // the offset goes.
  struct Case {
    const char* name;
    int64_t line;
    std::optional<int64_t> hint;
    std::optional<double> offset;
  };
  const Case cases[] = {
      // The intro has no line number, nor has the first section: its top.
      {.name = "before the first heading", .line = 3, .offset = 0},
      {.name = "on a section's line", .line = 10, .offset = 268},
      // "a" spans 10 -> 11 (the next section has no number): one line of 73.
      {.name = "past the span", .line = 15, .offset = 268 + 73},
      {.name = "hint in the same section", .line = 10, .hint = 11, .offset = 268},
      {.name = "hint in another section", .line = 10, .hint = 30, .offset = 421},
      // A hint before every heading falls into the unnumbered intro.
      {.name = "hint before the first heading", .line = 30, .hint = -5, .offset = 0},
      // The last section spans 100 lines; 250 lines past it is its full height.
      {.name = "far past the last", .line = 280, .offset = 421 + 49},
      {.name = "halfway into the last", .line = 80, .offset = 421 + 24.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto offset = estimatedScrollOffset(c.line, sections, c.hint, 10, 0, 400);
    // Must stop the case on a mismatch, since the comparison below dereferences both optionals.
    ASSERT_EQ(offset.has_value(), c.offset.has_value());
    if (offset) {
      EXPECT_DOUBLE_EQ(*offset, *c.offset);
    }
  }

  EXPECT_EQ(estimatedScrollOffset(3, {}, std::nullopt, 10, 0, 400), std::nullopt);
  // Every section numbered and the line before all of them: no section holds it.
  const std::vector<RenderedSectionPtr> numbered = {makeSection({.id = u"x", .line = 4}),
                                                    makeSection({.id = u"y", .line = 9})};
  EXPECT_EQ(estimatedScrollOffset(2, numbered, std::nullopt, 10, 0, 400), std::nullopt);
  // A section without a number after numbered ones takes its line from the first section.
  const std::vector<RenderedSectionPtr> borrowed = {makeSection({.id = u"x", .line = 4}),
                                                    makeSection({.id = u"y"})};
  EXPECT_DOUBLE_EQ(*estimatedScrollOffset(4, borrowed, std::nullopt, 10, 0, 400), 0);
}

TEST(SectionOffsetEstimate, aSectionsLineStartsAtTheTopTheOffsetsGiveItsId) {
  // The second "a" gives its top to the first one too, as the offsets by id do; a line hinted
  // into another section is placed at that section's top the same way.
  const std::vector<RenderedSectionPtr> sections = {
      makeSection({.id = u"intro", .line = 0, .chunks = {loose(ItemType::plainText)}}),
      makeSection({.id = u"a", .heading = true, .line = 4, .chunks = {loose(ItemType::media)}}),
      makeSection({.id = u"b", .line = 9, .chunks = {block(ChunkValue::Kind::codeBlock, 3, true)}}),
      makeSection({.id = u"a", .heading = true, .line = 15, .chunks = {loose(ItemType::task)}}),
      makeSection({.id = u"c", .line = 20, .chunks = {block(ChunkValue::Kind::tableBlock, 4)}}),
  };
  const auto offsets = estimatedSectionOffsets(sections, 13, 30, 400);
  for (const RenderedSectionPtr& section : sections) {
    // Dereferencing is fine here because all five sections above are given a line.
    const int64_t line = *section->sectionLineNumber();
    SCOPED_TRACE(line);
    // Compared exactly, without a tolerance: both functions have to reach the same sum, and an
    // empty optional would fail as well.
    EXPECT_EQ(estimatedScrollOffset(line, sections, std::nullopt, 13, 30, 400),
              offsets.at(section->id()));
    if (section != sections.front()) {
      EXPECT_EQ(estimatedScrollOffset(2, sections, line, 13, 30, 400), offsets.at(section->id()));
    }
  }
}

}  // namespace
}  // namespace kestrow::rendered
