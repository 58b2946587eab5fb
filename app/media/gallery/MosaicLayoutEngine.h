#pragma once

#include <cstddef>
#include <vector>

// The justified mosaic of a media gallery: tiles keep their aspect ratios and fill rows of
// nearly equal height edge to edge, runs of portrait tiles stacked into columns beside wider
// neighbours. Pure functions; lengths in points.
namespace kestrow::media::gallery {

struct MosaicTuning {
  double targetRowHeight = 0;
  double minRowHeight = 0;
  double maxRowHeight = 0;
  int maxStackDepth = 1;
  double gutter = 0;
  bool operator==(const MosaicTuning&) const = default;

  // The gallery's tuning for a media height: rows aimed at 0.55 of it, clamped to 0.6 and 1.4
  // of that aim, columns of two at most, 8 points between tiles.
  [[nodiscard]] static MosaicTuning forMediaMaxHeight(double mediaMaxHeight);
};

struct MosaicRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const MosaicRect&) const = default;
};

struct MosaicResult {
  std::vector<MosaicRect> frames;
  double totalHeight = 0;
};

namespace MosaicLayoutEngine {

// One cell of a row: a single tile, or a column of `count` consecutive tiles.
struct Slot {
  std::size_t start = 0;
  std::size_t count = 1;
  double recipSum = 0;  // sum of 1 / ratio over the slot's tiles
  bool operator==(const Slot&) const = default;
};
using Row = std::vector<Slot>;

// Ratios not finite or not above 0 count as squares.
[[nodiscard]] std::vector<double> sanitisedRatios(const std::vector<double>& ratios);

// Tiles below 0.8 are tall; a run of two or more tall tiles beside a wide one is stacked into
// columns of at most `depth` tiles.
[[nodiscard]] std::vector<Slot> makeSlots(const std::vector<double>& ratios, int depth);
// Greedy rows: a row closes once its justified height comes down to the target.
[[nodiscard]] std::vector<Row> partitionRows(const std::vector<Slot>& slots,
                                             const std::vector<double>& ratios, double width,
                                             double target, double gutter);
// A row of stacked columns only is laid out as single tiles.
[[nodiscard]] std::vector<Row> unstackStackOnlyRows(const std::vector<Row>& rows,
                                                    const std::vector<double>& ratios);
[[nodiscard]] MosaicResult placeRows(const std::vector<Row>& rows,
                                     const std::vector<double>& ratios, std::size_t tileCount,
                                     double width, double target, double minHeight,
                                     double maxHeight, double gutter);

// One frame per ratio, in order, and the mosaic's height. A width not above 0 gives zero frames
// and height 0.
[[nodiscard]] MosaicResult layout(const std::vector<double>& ratios, const MosaicTuning& tuning,
                                  double width);

}  // namespace MosaicLayoutEngine

}  // namespace kestrow::media::gallery
