/*
 * Guesses a chunk's height from its kind, its item count and the font and line metrics passed in.
 * Only a table can get a measured height, when the caller supplies a measurer and a usable width.
 * Nothing is kept between calls, so equal inputs give equal estimates as long as the measurer and
 * the stored media ratios agree.
 */
#include "app/rendered/pane/SectionHeightEstimator.h"

#include <algorithm>
#include <cmath>

#include "core/document/ItemNode.h"

namespace kestrow::rendered {

namespace {

using Kind = ChunkValue::Kind;
using markup::ItemType;

constexpr double defaultMediaRatio = 16.0 / 9.0;
constexpr double unsizedMediaEstimate = 300;

double looseMediaHeight(const document::ItemNode* item, const NodeHeightInputs& in) {
  // Written as a negated comparison so that a NaN width is turned away along with zero and
  // negative ones.
  if (!in.contentWidth || !(*in.contentWidth > 0)) return unsizedMediaEstimate;
  double ratio = defaultMediaRatio;
  if (item) {
    const auto& stored = item->cachedMediaAspectRatio();
    if (stored && std::isfinite(*stored) && *stored > 0) ratio = *stored;
  }
  // A width of 640 at 16:9 gives 360, which a mediaMaxHeight of 300 cuts to 300.
  return std::min(in.mediaMaxHeight, *in.contentWidth / ratio);
}

double looseHeight(const ChunkValue& chunk, const NodeHeightInputs& in) {
  const document::ItemNode* item = chunk.items.empty() ? nullptr : chunk.items.front().get();
  const ItemType type = item ? item->type() : ItemType::plainText;
  switch (type) {
    case ItemType::highlight:
    case ItemType::quotation:
    case ItemType::callout:
      return in.lineHeight + 20;
    case ItemType::media:
      return looseMediaHeight(item, in);
    default:
      return in.lineHeight;
  }
}

double tableHeight(const ChunkValue& chunk, const NodeHeightInputs& in, double nameLine) {
  const double f = in.fontSize;
  if (in.tableMeasurer && in.contentWidth && *in.contentWidth > 0 && !chunk.columns().empty()) {
    if (auto measured = in.tableMeasurer->measureTableHeight(chunk, *in.contentWidth,
                                                             in.tableMediaCap, in.vaultURL, f)) {
      return *measured + nameLine;
    }
  }
  // The first item is the header line; every other item counts as one data row.
  const auto rows = static_cast<double>(std::max<size_t>(chunk.items.size(), 1) - 1);
  return (1.3 * f + 12) + rows * (0.87 * f * 1.3 + 12) + nameLine;
}

}  // namespace

double estimateNodeHeight(const ChunkValue& chunk, const NodeHeightInputs& in) {
  const double f = in.fontSize;
  const double lineHeight = in.lineHeight;
  // An empty chunk counts as one item, so its estimate keeps room for a line.
  const double n = static_cast<double>(std::max<size_t>(chunk.items.size(), 1));
  const double nameLine = chunk.name() ? 1.4 * f : 0;
  switch (chunk.kind) {
    case Kind::loose:
      return looseHeight(chunk, in);
    case Kind::namedBlock:
      // The name's 1.4 * f is always included here, so nameLine is not added again.
      return 1.4 * f + lineHeight * n + 16;
    case Kind::codeBlock:
      return 1.35 * f * n + 24 + nameLine;
    case Kind::mathBlock:
      return 1.9 * f * n + 20 + nameLine;
    case Kind::calloutBlock:
      return lineHeight * n + 20 + nameLine;
    case Kind::footnoteBlock:
      return lineHeight * n + nameLine;
    case Kind::mediaGallery:
      // Six items make ceil(2.4) = 3 rows; with mediaMaxHeight 200 that is 3 * 118 + 24 = 378
      // before any name.
      return std::ceil(n / 2.5) * (0.55 * in.mediaMaxHeight + 8) + 24 + nameLine;
    case Kind::linkPreview:
    case Kind::notePreview:
      return std::max(2 * lineHeight, 64.0);
    case Kind::tableBlock:
      return tableHeight(chunk, in, nameLine);
  }
  return lineHeight;
}

}  // namespace kestrow::rendered
