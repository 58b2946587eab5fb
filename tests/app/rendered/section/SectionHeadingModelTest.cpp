/*
 * Checks the values a section heading is drawn from, and the pills made from metadata. Sections
 * are built in memory by sectionOf, and the functions under test take them, or plain segments and
 * sizes, and return values that are compared directly. The heading tests cover the count and hint
 * of hidden items, the choice of a rich title, the metadata behind the chip, and the sizes and
 * chevron opacity. The pill test covers order, wording and tint against the fallback theme.
 */
#include <gtest/gtest.h>

#include "app/rendered/RenderedSection.h"
#include "app/rendered/section/MetadataPills.h"
#include "app/rendered/section/SectionHeadingModel.h"
#include "app/themes/Theme.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered {
namespace {

using markup::ItemType;
using test::makeItem;

// Builds a section with one category group for each inner list. The nodes pass through makeChunks,
// because a group holds its items as chunks and not as a flat list.
std::shared_ptr<RenderedSection> sectionOf(std::vector<std::vector<test::ItemSpec>> groups) {
  std::vector<CategoryGroupPtr> built;
  // Numbers the groups as g0, g1 and so on, which keeps their ids distinct within the section.
  int index = 0;
  for (const auto& specs : groups) {
    std::vector<ItemNodePtr> nodes;
    for (const auto& spec : specs) nodes.push_back(makeItem(spec));
    built.push_back(std::make_shared<CategoryGroup>(
        CategoryGroup::Init{.id = u"g" + kf::toUtf16(std::to_string(index++)),
                            .chunkNodes = makeChunks(nodes, markup::TableFormat::kestrow)}));
  }
  return std::make_shared<RenderedSection>(
      RenderedSection::Init{.id = u"s", .heading = u"Plans", .categoryGroups = std::move(built)});
}

// Counting runs across all groups: two tasks in the first and one in the second give 3, and the
// two blank lines beside the latter add nothing. A blank line here is plain text with an empty
// string; an empty bullet or a single space does not qualify.
TEST(SectionHeadingModel, countsEveryHiddenItemButBlankLines) {
  struct Case {
    const char* title;
    std::vector<std::vector<test::ItemSpec>> groups;
    int64_t count;
    std::optional<kf::Text> hint;
  };
  const test::ItemSpec task{.type = ItemType::task, .text = u"call"};
  const test::ItemSpec blank{.type = ItemType::plainText, .text = u""};
  const Case cases[] = {
      {"3 tasks and 2 blank lines", {{task, task}, {blank, task, blank}}, 3, u"3 items"},
      {"only blank lines", {{blank, blank}}, 0, std::nullopt},
      {"no groups", {}, 0, std::nullopt},
      {"one item", {{task}}, 1, u"1 item"},
      // A blank line of another type, a space and directives all count.
      {"other items count",
       {{{.type = ItemType::bullet, .text = u""},
         {.type = ItemType::plainText, .text = u" "},
         {.type = ItemType::completion},
         {.type = ItemType::comment},
         {.type = ItemType::metadata}}},
       5,
       u"5 items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto section = sectionOf(c.groups);
    EXPECT_EQ(hiddenItemCount(*section), c.count);
    // With nothing to count there is no hint at all, rather than "0 items"; a count of 1 takes the
    // singular form.
    EXPECT_EQ(hiddenItemsHint(*section), c.hint);
  }
}

TEST(SectionHeadingModel, onlyLinksEmbedsAndMetadataNeedTheRichTitle) {
  using formatting::InlineSegment;
  using Segments = std::optional<std::vector<InlineSegment>>;
  // A heading without parsed segments needs no rich row, and neither does one with bold and italic
  // alone.
  EXPECT_FALSE(headingNeedsRichRow(std::nullopt));
  EXPECT_FALSE(
      headingNeedsRichRow(Segments{{{InlineSegment::Bold{u"a"}}, {InlineSegment::Italic{u"b"}}}}));
  // The link comes second, so the answer depends on all segments and not just on the first.
  EXPECT_TRUE(headingNeedsRichRow(
      Segments{{{InlineSegment::Literal{u"a"}}, {formatting::NoteLinkSpan{.target = u"x"}}}}));
  EXPECT_TRUE(headingNeedsRichRow(Segments{{{formatting::InlineMetadataSpan{}}}}));
}

// The rich title draws the heading and its segments in the heading colour, medium, upright,
// at 1.2 times the rendered font size, as a heading item on its own line (find directives scope
// it so, and its timers are kept under that line); a heading without links, embeds or metadata
// has none.
TEST(SectionHeadingModel, aRichTitleIsTheHeadingInTheHeadingsStyle) {
  using formatting::InlineSegment;
  const kf::Rgba color{.red = 0.2, .green = 0.3, .blue = 0.9, .alpha = 1};
  const std::vector<InlineSegment> linked = {
      {formatting::NoteLinkSpan{.target = u"Other", .sourceRange = {0, 9}}},
      {InlineSegment::Literal{u" trip"}}};
  // With a font size of 15 the title gets 15 × 1.2 = 18. The 4 is the line number, which has to
  // come back as itemLineNumber.
  const std::optional<RowItemValues> title =
      richHeadingTitle(u"[[Other]] trip", linked, color, 15, 4);
  ASSERT_TRUE(title);
  // Comparing the whole value also catches a field that is set but not listed here, as it would
  // differ from its default.
  EXPECT_EQ(*title, (RowItemValues{.text = u"[[Other]] trip",
                                   .segments = linked,
                                   .foregroundColor = color,
                                   .fontWeight = 500,
                                   .fontSizeOverride = 18,
                                   .itemType = ItemType::heading,
                                   .itemLineNumber = 4,
                                   .itemSectionHeading = u"[[Other]] trip"}));
  // A second size shows that the override scales: 20 × 1.2 = 24.
  EXPECT_DOUBLE_EQ(*richHeadingTitle(u"x", linked, color, 20, 0)->fontSizeOverride, 24);

  // An absent title tells the caller to keep the ordinary heading. That covers a heading without
  // segments as well as one whose segments hold nothing but bold text.
  EXPECT_FALSE(richHeadingTitle(u"Plans", std::nullopt, color, 15, 0));
  EXPECT_FALSE(richHeadingTitle(u"A **b**", std::vector<InlineSegment>{{InlineSegment::Bold{u"b"}}},
                                color, 15, 0));
}

TEST(SectionHeadingModel, theChipShowsWheneverTheHeadingHasMetadata) {
  using formatting::InlineSegment;
  const auto pairs = InlineSegment{formatting::InlineMetadataSpan{.pairs = {{u"due", u"x"}}}};
  // Missing segments and segments without metadata both give an empty result, so a caller has to
  // test it before reading the pairs.
  EXPECT_FALSE(headingMetadata(std::nullopt));
  EXPECT_FALSE(headingMetadata(std::vector<InlineSegment>{{InlineSegment::Literal{u"t"}}}));
  const auto metadata = headingMetadata(std::vector<InlineSegment>{pairs});
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->pairs.size(), 1u);
}

TEST(SectionHeadingModel, sizesScaleWithTheRenderedFontSize) {
  // At 15 the expected values are 1.2, 0.67, 0.8 and 0.78 times the font size, in the order
  // checked.
  const auto metrics = sectionHeadingMetrics(15);
  EXPECT_DOUBLE_EQ(metrics.titleSize, 18);
  EXPECT_DOUBLE_EQ(metrics.chevronSize, 10.05);
  EXPECT_DOUBLE_EQ(metrics.hintSize, 12);
  EXPECT_DOUBLE_EQ(metrics.pillSize, 11.7);
  // An expanded section keeps its chevron faint and doubles the opacity under the pointer. A
  // collapsed one shows it at full strength even without the pointer.
  EXPECT_DOUBLE_EQ(chevronOpacity(CollapseState::expanded, PointerOver::no), 0.15);
  EXPECT_DOUBLE_EQ(chevronOpacity(CollapseState::expanded, PointerOver::yes), 0.3);
  EXPECT_DOUBLE_EQ(chevronOpacity(CollapseState::collapsed, PointerOver::no), 1.0);
}

TEST(MetadataPills, plainPairsComeFirstThenScopesInOrderInTheMutedColour) {
  const themes::Theme& theme = themes::Theme::fallback();
  // The scopes are filled with "work" before "home", yet the pills list "home" first, so their
  // order does not follow insertion.
  markup::MetadataValues values;
  values.pairs = {{u"owner", u"ann"},
                  {u"STATUS", u"done"},
                  {u"priority", u"high"},
                  {u"priority", u"urgent"},
                  {u"tag", u""}};
  values.freeform = {u"free"};
  values.scopedPairs[u"work"] = {{u"priority", u"high"}};
  values.scopedPairs[u"home"] = {{u"room", u"kitchen"}, {u"status", u"done"}};
  values.scopedFreeform[u"home"] = {u"loose words"};

  struct Expected {
    kf::Text id;
    kf::Text text;
    themes::PlatformColor tint;
  };
  // A status shows its value without the key, matched regardless of case, while the id keeps the
  // spelling "STATUS". A priority of "high" becomes "P1", but "urgent" keeps its key. An empty
  // value leaves the key alone. Scoped pairs put the scope before the text and stay in the
  // secondary colour, even for a status of done. Five plain pairs and three scoped ones make eight
  // pills; the freeform words add none.
  const Expected expected[] = {
      {u"owner", u"owner ann", theme.secondary},
      {u"STATUS", u"done", theme.completionSuccess},
      {u"priority", u"P1", theme.highlight},
      {u"priority", u"priority urgent", theme.secondary},
      {u"tag", u"tag", theme.secondary},
      {u"home.room", u"home: room kitchen", theme.secondary},
      {u"home.status", u"home: done", theme.secondary},
      {u"work.priority", u"work: P1", theme.secondary},
  };
  const auto pills = metadataPills(values, theme);
  // Must stop the test on a mismatch, because the loop below indexes both lists by the same
  // counter.
  ASSERT_EQ(pills.size(), std::size(expected));
  for (size_t i = 0; i < pills.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pills[i].id, expected[i].id);
    EXPECT_EQ(pills[i].text, expected[i].text);
    EXPECT_EQ(pills[i].tint, expected[i].tint);
  }

  // Metadata made of nothing but freeform words yields no pills, so a caller can meet an empty
  // list here.
  markup::MetadataValues freeOnly;
  freeOnly.freeform = {u"just words"};
  EXPECT_TRUE(metadataPills(freeOnly, theme).empty());
}

}  // namespace
}  // namespace kestrow::rendered
