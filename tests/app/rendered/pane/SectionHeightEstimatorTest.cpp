/*
 * Pins the estimated heights of chunks before they are laid out, in exact numbers per chunk kind.
 * Small builders make chunks with a given number of items, and tables of cases compare the
 * estimate with a height worked out by hand. Media adds the content width and a stored aspect
 * ratio to the input, and tables add a measurer that may answer in place of the estimate. A change
 * to a spacing or line factor in the estimator has to be matched by new numbers here.
 */
#include <limits>

#include <gtest/gtest.h>

#include "app/rendered/pane/SectionHeightEstimator.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered {
namespace {

using Kind = ChunkValue::Kind;
using markup::ItemType;

ChunkValue chunkOf(Kind kind, int64_t items, ItemType type = ItemType::plainText) {
  ChunkValue chunk{.kind = kind};
  for (int64_t i = 0; i < items; ++i) {
    chunk.items.push_back(test::makeItem({.type = type, .line = i}));
  }
  return chunk;
}

// Takes the chunk by value, so naming it leaves the caller's chunk unnamed.
ChunkValue named(ChunkValue chunk) {
  chunk.setName(u"Name");
  return chunk;
}

TEST(SectionHeightEstimator, countsLinesWithEachKindsFactors) {
  struct Case {
    const char* name;
    ChunkValue chunk;
    double height;
  };
  // The heights split into parts. Code is 24 plus 21.6 a line: 3 lines give 88.8, and an empty
  // block, counted as one line, gives 45.6. A name adds 22.4, hence 111.2 for the named code. A
  // table takes 32.8 for its header and 30.096 for a further row, so three rows make 32.8 + 90.288
  // = 123.088.
  const Case cases[] = {
      {.name = "plain loose", .chunk = chunkOf(Kind::loose, 1), .height = 25.6},
      {.name = "loose quotation",
       .chunk = chunkOf(Kind::loose, 1, ItemType::quotation),
       .height = 45.6},
      {.name = "loose highlight",
       .chunk = chunkOf(Kind::loose, 1, ItemType::highlight),
       .height = 45.6},
      {.name = "loose task", .chunk = chunkOf(Kind::loose, 1, ItemType::task), .height = 25.6},
      {.name = "code, 3 lines", .chunk = chunkOf(Kind::codeBlock, 3), .height = 88.8},
      {.name = "named code, 3 lines", .chunk = named(chunkOf(Kind::codeBlock, 3)), .height = 111.2},
      {.name = "empty code counts one line", .chunk = chunkOf(Kind::codeBlock, 0), .height = 45.6},
      {.name = "math, 2 lines", .chunk = chunkOf(Kind::mathBlock, 2), .height = 80.8},
      {.name = "footnotes, 4", .chunk = chunkOf(Kind::footnoteBlock, 4), .height = 102.4},
      {.name = "named block, 2",
       .chunk = named(chunkOf(Kind::namedBlock, 2)),
       .height = 22.4 + 51.2 + 16},
      {.name = "callout, 2", .chunk = chunkOf(Kind::calloutBlock, 2), .height = 71.2},
      {.name = "gallery of 6", .chunk = chunkOf(Kind::mediaGallery, 6), .height = 708},
      {.name = "gallery of 1", .chunk = chunkOf(Kind::mediaGallery, 1), .height = 252},
      {.name = "link preview", .chunk = chunkOf(Kind::linkPreview, 0), .height = 64},
      {.name = "note preview", .chunk = chunkOf(Kind::notePreview, 0), .height = 64},
      {.name = "table, header and 3 rows",
       .chunk = chunkOf(Kind::tableBlock, 4),
       .height = 123.088},
      {.name = "table, header only", .chunk = chunkOf(Kind::tableBlock, 1), .height = 32.8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared with a tolerance, because sums of values such as 25.6 have no exact binary form.
    EXPECT_NEAR(estimateNodeHeight(c.chunk, {}), c.height, 1e-9);
  }
  // Previews follow the line height once it passes 32.
  EXPECT_NEAR(
      estimateNodeHeight(chunkOf(Kind::linkPreview, 0), {.fontSize = 24, .lineHeight = 38.4}), 76.8,
      1e-9);
}

TEST(SectionHeightEstimator, looseMediaFitsTheWidthUnderTheCap) {
  struct Case {
    const char* name;
    std::optional<double> width;
    std::optional<double> ratio;
    double height;
  };
  // Without a usable ratio the height is that of 16:9: 640 gives 360, and 800 would give 450 but
  // is held at 400. A ratio of 4 gives 640 / 4 = 160. A missing or zero width gives a fixed 300
  // even when a ratio is stored.
  const Case cases[] = {
      {.name = "no ratio at 640", .width = 640, .ratio = {}, .height = 360},
      {.name = "no ratio at 800, capped", .width = 800, .ratio = {}, .height = 400},
      {.name = "no width yet", .width = {}, .ratio = 2, .height = 300},
      {.name = "zero width", .width = 0, .ratio = 2, .height = 300},
      {.name = "stored ratio", .width = 640, .ratio = 4, .height = 160},
      {.name = "invalid ratio", .width = 640, .ratio = -1, .height = 360},
      {.name = "infinite ratio",
       .width = 640,
       .ratio = std::numeric_limits<double>::infinity(),
       .height = 360},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chunk = chunkOf(Kind::loose, 1, ItemType::media);
    chunk.items.front()->setCachedMediaAspectRatio(c.ratio);
    EXPECT_NEAR(estimateNodeHeight(chunk, {.contentWidth = c.width}), c.height, 1e-9);
  }
}

class FixedMeasurer : public TableMeasurer {
 public:
  // Mutable because the measuring method is const; the count shows whether the estimator asked at
  // all.
  mutable int calls = 0;
  // An empty value stands for a table that could not be measured, which leads to the fallback.
  std::optional<double> answer = 200;
  std::optional<double> measureTableHeight(const ChunkValue&, double, std::optional<double>,
                                           const std::optional<std::filesystem::path>&,
                                           double) const override {
    ++calls;
    return answer;
  }
};

TEST(SectionHeightEstimator, tablesAreMeasuredOnlyWithAWidthAndColumns) {
  FixedMeasurer measurer;
  auto table = named(chunkOf(Kind::tableBlock, 4));
  table.setColumns({u"a", u"b"});
  // Added on top of both the measured height and the fallback, so the measurer's answer does not
  // include the name.
  const double nameLine = 22.4;

  EXPECT_NEAR(estimateNodeHeight(table, {.contentWidth = 600, .tableMeasurer = &measurer}),
              200 + nameLine, 1e-9);
  EXPECT_EQ(measurer.calls, 1);
  // Without a width, without columns or without an answer: the fallback.
  EXPECT_NEAR(estimateNodeHeight(table, {.tableMeasurer = &measurer}), 123.088 + nameLine, 1e-9);
  auto noColumns = table;
  noColumns.setColumns({});
  EXPECT_NEAR(estimateNodeHeight(noColumns, {.contentWidth = 600, .tableMeasurer = &measurer}),
              123.088 + nameLine, 1e-9);
  // Still 1: neither the call without a width nor the one without columns reached the measurer.
  EXPECT_EQ(measurer.calls, 1);
  measurer.answer.reset();
  EXPECT_NEAR(estimateNodeHeight(table, {.contentWidth = 600, .tableMeasurer = &measurer}),
              123.088 + nameLine, 1e-9);
}

}  // namespace
}  // namespace kestrow::rendered
