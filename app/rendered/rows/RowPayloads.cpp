/*
 * Computes row geometry and the underline colour purely from the arguments, with no shared state.
 * For an inline image, a line width is chosen first, fittedMediaSize scales the picture to it, and
 * the result is then placed against the baseline. The underline and caption functions stand alone.
 */
#include "app/rendered/rows/RowPayloads.h"

#include <algorithm>

namespace kestrow::rendered {

Size fittedMediaSize(double naturalWidth, double naturalHeight, double availableWidth,
                     double heightCap) {
  // Written as "not greater than" so that NaN sides also give the 1 × 1 fallback.
  if (!(naturalWidth > 0) || !(naturalHeight > 0) || !(availableWidth > 0)) return {1, 1};
  const double heightLimit = std::min(availableWidth, heightCap);
  // The smaller ratio wins so that both limits hold: 400 × 200 in a width of 100 with a cap of 80
  // gives min(0.4, 0.25), hence 100 × 50.
  const double scale = std::min(heightLimit / naturalHeight, availableWidth / naturalWidth);
  if (scale >= 1) return {std::max(naturalWidth, 1.0), std::max(naturalHeight, 1.0)};
  // Each side is raised to 1 separately, which can change the proportions: 1000 × 2 at scale 0.1
  // becomes 100 × 1.
  return {std::max(naturalWidth * scale, 1.0), std::max(naturalHeight * scale, 1.0)};
}

Rect inlineImageBounds(Size naturalSize, double capHeight, double heightCap,
                       double proposedLineWidth, double containerWidth) {
  double available = naturalSize.width;
  if (proposedLineWidth > 0) {
    available = proposedLineWidth;
  } else if (containerWidth > 0) {
    available = containerWidth;
  }
  const Size size = fittedMediaSize(naturalSize.width, naturalSize.height, available, heightCap);
  // With a cap height of 10, a height of 4 gives min(6, 3) = 3, while a height of 30 gives
  // min(-20, -10) = -20, which puts its top at the cap height.
  const double y = std::min(capHeight - size.height, (capHeight - size.height) / 2);
  return {0, y, size.width, size.height};
}

Rect continuousUnderlineBar(Rect glyphBox, double originX, double originY) {
  return {originX + glyphBox.x, originY + glyphBox.y + glyphBox.height - 1, glyphBox.width, 1};
}

kf::Rgba underlineBarColor(bool isLink, const std::optional<kf::Rgba>& foreground,
                           kf::Rgba themeLinkColor) {
  if (isLink || !foreground) return themeLinkColor;
  return *foreground;
}

std::optional<CaptionLayout> captionLayout(Rect bounds, double lineHeight) {
  if (!(bounds.width > 0) || !(bounds.height > 0)) return std::nullopt;
  const double bandHeight = std::min(lineHeight + 18, bounds.height);
  // For a line height of 14, bounds 40 high put the text 6 below the top; bounds 16 high cannot
  // hold 14 + 6, so the text is centred, 1 below the top.
  const double top = lineHeight + 6 <= bounds.height
                         ? bounds.y + 6
                         : bounds.y + std::max((bounds.height - lineHeight) / 2, 0.0);
  return CaptionLayout{
      .gradientBand = {bounds.x, bounds.y, bounds.width, bandHeight},
      .textRect = {bounds.x + 8, top, std::max(bounds.width - 16, 0.0),
                   std::max(std::min(bounds.height, lineHeight), 0.0)},
  };
}

}  // namespace kestrow::rendered
