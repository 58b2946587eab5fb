/*
 * Turns a list of aspect ratios into tile frames for a given width. layout cleans the ratios,
 * groups tiles into slots, fills rows with slots, breaks up rows made of columns alone, and then
 * places everything. Slots refer to tiles by index, so each stage has to be given the same cleaned
 * list. justifiedHeight ties the stages together: partitionRows uses it to decide where a row
 * ends, and placeRows to size the row.
 */
#include "app/media/gallery/MosaicLayoutEngine.h"

#include <algorithm>
#include <cmath>

namespace kestrow::media::gallery {

// A media height of 400 gives a target of 220, a minimum of 132 and a maximum of 308.
MosaicTuning MosaicTuning::forMediaMaxHeight(double mediaMaxHeight) {
  const double target = mediaMaxHeight * 0.55;
  return {.targetRowHeight = target,
          .minRowHeight = target * 0.6,
          .maxRowHeight = target * 1.4,
          .maxStackDepth = 2,
          .gutter = 8};
}

namespace MosaicLayoutEngine {

namespace {

constexpr double tallBelow = 0.8;

bool isTall(double ratio) { return ratio < tallBelow; }

// A column of width w is w * recipSum high without its gutters, so its aspect is the inverse of
// that sum: two tiles of 0.5 have a recipSum of 4 and count as 0.25.
double slotAspect(const Slot& slot, const std::vector<double>& ratios) {
  return slot.count == 1 ? ratios[slot.start] : 1.0 / slot.recipSum;
}

// The height at which the row's slots fill `width` exactly.
double justifiedHeight(const Row& row, const std::vector<double>& ratios, double width,
                       double gutter) {
  double aspects = 0;
  double stackGutters = 0;
  for (const Slot& slot : row) {
    aspects += slotAspect(slot, ratios);
    if (slot.count > 1) {
      // Gutters inside a column take height from its tiles, which makes the column narrower by
      // this much at a given row height.
      stackGutters += gutter * static_cast<double>(slot.count - 1) / slot.recipSum;
    }
  }
  const double n = static_cast<double>(row.size());
  // With gutter 8 and width 706, a 1.5 tile beside a column of two 0.5 tiles gives (706 - 8 + 2) /
  // 1.75 = 400. The tile is then 600 wide and the column (400 - 8) / 4 = 98, which with the gutter
  // makes 706.
  return (width - gutter * (n - 1) + stackGutters) / aspects;
}

}  // namespace

std::vector<double> sanitisedRatios(const std::vector<double>& ratios) {
  std::vector<double> sane;
  sane.reserve(ratios.size());
  // Later stages divide by the ratios, so a zero, negative or non-finite one must not get past
  // here.
  for (double ratio : ratios) sane.push_back(std::isfinite(ratio) && ratio > 0 ? ratio : 1.0);
  return sane;
}

std::vector<Slot> makeSlots(const std::vector<double>& ratios, int depth) {
  std::vector<Slot> slots;
  const std::size_t size = ratios.size();
  const auto single = [&](std::size_t index) {
    slots.push_back({.start = index, .count = 1, .recipSum = 1.0 / ratios[index]});
  };
  std::size_t i = 0;
  while (i < size) {
    if (depth < 2 || !isTall(ratios[i])) {
      single(i);
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < size && isTall(ratios[j])) ++j;
    const std::size_t length = j - i;
    // The run ends at a tile that is not tall or at the end of the list, and a tile before it is
    // never tall, since runs are consumed whole. So this is false just when every tile is tall.
    const bool wideNeighbour = i > 0 || j < size;
    if (length >= 2 && wideNeighbour) {
      const std::size_t perColumn = static_cast<std::size_t>(depth);
      // Rounds up, then spreads the tiles so that columns differ by one at most: five tiles at
      // depth 2 make three columns of 2, 2 and 1.
      const std::size_t columns = (length + perColumn - 1) / perColumn;
      const std::size_t base = length / columns;
      const std::size_t extra = length % columns;
      std::size_t start = i;
      for (std::size_t column = 0; column < columns; ++column) {
        const std::size_t count = base + (column < extra ? 1 : 0);
        double recipSum = 0;
        for (std::size_t t = start; t < start + count; ++t) recipSum += 1.0 / ratios[t];
        slots.push_back({.start = start, .count = count, .recipSum = recipSum});
        start += count;
      }
    } else {
      for (std::size_t t = i; t < j; ++t) single(t);
    }
    i = j;
  }
  return slots;
}

std::vector<Row> partitionRows(const std::vector<Slot>& slots, const std::vector<double>& ratios,
                               double width, double target, double gutter) {
  std::vector<Row> rows;
  Row current;
  for (const Slot& slot : slots) {
    current.push_back(slot);
    // At width 600, gutter 8 and target 220, squares give 600, then 296, then about 195, so the
    // third one closes the row.
    if (justifiedHeight(current, ratios, width, gutter) <= target) {
      rows.push_back(std::move(current));
      current.clear();
    }
  }
  // What is left is a row still higher than the target; placeRows treats it apart when other rows
  // precede it.
  if (!current.empty()) rows.push_back(std::move(current));
  return rows;
}

std::vector<Row> unstackStackOnlyRows(const std::vector<Row>& rows,
                                      const std::vector<double>& ratios) {
  std::vector<Row> result;
  result.reserve(rows.size());
  for (const Row& row : rows) {
    // all_of is true for an empty row, hence the separate test.
    const bool stacksOnly = !row.empty() && std::all_of(row.begin(), row.end(),
                                                        [](const Slot& s) { return s.count > 1; });
    if (!stacksOnly) {
      result.push_back(row);
      continue;
    }
    Row singles;
    for (const Slot& slot : row) {
      for (std::size_t t = slot.start; t < slot.start + slot.count; ++t) {
        singles.push_back({.start = t, .count = 1, .recipSum = 1.0 / ratios[t]});
      }
    }
    // The tiles stay in this row even though its justified height changes, so placeRows has to
    // compute that height afresh.
    result.push_back(std::move(singles));
  }
  return result;
}

MosaicResult placeRows(const std::vector<Row>& rows, const std::vector<double>& ratios,
                       std::size_t tileCount, double width, double target, double minHeight,
                       double maxHeight, double gutter) {
  MosaicResult result;
  result.frames.assign(tileCount, MosaicRect{});
  double y = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Row& row = rows[k];
    const double justified = justifiedHeight(row, ratios, width, gutter);
    std::size_t tiles = 0;
    for (const Slot& slot : row) tiles += slot.count;
    const bool lastOfSeveral = rows.size() > 1 && k + 1 == rows.size();
    const bool loneSmallRow = rows.size() == 1 && tiles <= 1;
    // A final row after others, or a single tile on its own, is not blown up to fill the width:
    // one square at width 600 and target 220 stays 220 high.
    const double preferred =
        lastOfSeveral || loneSmallRow ? std::min(justified, target) : justified;
    // The outer min wins over minHeight, so a row is not made wider than the mosaic: a lone tile
    // of ratio 6 at width 600 stays 100 high even with a minimum of 132.
    const double height = std::min(justified, std::max(minHeight, std::min(maxHeight, preferred)));
    double x = 0;
    for (const Slot& slot : row) {
      if (slot.count == 1) {
        const double tileWidth = ratios[slot.start] * height;
        if (slot.start < tileCount) result.frames[slot.start] = {x, y, tileWidth, height};
        x += tileWidth + gutter;
        continue;
      }
      // Solves for the width at which the stacked tiles and their gutters add up to exactly the
      // row height.
      const double columnWidth =
          (height - gutter * static_cast<double>(slot.count - 1)) / slot.recipSum;
      double tileY = y;
      for (std::size_t t = slot.start; t < slot.start + slot.count; ++t) {
        const double tileHeight = columnWidth / ratios[t];
        if (t < tileCount) result.frames[t] = {x, tileY, columnWidth, tileHeight};
        tileY += tileHeight + gutter;
      }
      x += columnWidth + gutter;
    }
    y += height + gutter;
  }
  // Takes off the gutter added after the last row; without rows the result would be negative, so
  // it is held at 0.
  result.totalHeight = std::max(y - gutter, 0.0);
  return result;
}

MosaicResult layout(const std::vector<double>& ratios, const MosaicTuning& tuning, double width) {
  // Written as a negation so that a NaN width ends here too, still with one frame per ratio.
  if (!(width > 0)) return {.frames = std::vector<MosaicRect>(ratios.size()), .totalHeight = 0};
  if (ratios.empty()) return {};
  const std::vector<double> sane = sanitisedRatios(ratios);
  const auto slots = makeSlots(sane, std::max(tuning.maxStackDepth, 1));
  const auto rows = unstackStackOnlyRows(
      partitionRows(slots, sane, width, tuning.targetRowHeight, tuning.gutter), sane);
  return placeRows(rows, sane, sane.size(), width, tuning.targetRowHeight, tuning.minRowHeight,
                   tuning.maxRowHeight, tuning.gutter);
}

}  // namespace MosaicLayoutEngine

}  // namespace kestrow::media::gallery
