/*
 * Fits a picture into a row by settling its width first and deriving the height from it.
 */
#include "app/media/views/MediaItemLayout.h"

#include <algorithm>

namespace kestrow::media::views {

double mediaAspectRatio(PictureSize size) {
  return size.width > 0 && size.height > 0 ? size.width / size.height : 1.0;
}

double mediaMaxWidth(PictureSize size, double maxHeight) {
  const double ratio = mediaAspectRatio(size);
  return std::max(0.0, std::min(size.width, maxHeight * ratio));
}

PictureSize fittedMediaSize(PictureSize size, double maxHeight, double available) {
  // With 4000 by 3000, maxHeight 600 and 500 available, 800 is allowed and 500 fits: 500 by 375.
  const double width = std::max(0.0, std::min(mediaMaxWidth(size, maxHeight), available));
  return {.width = width, .height = width / mediaAspectRatio(size)};
}

}  // namespace kestrow::media::views
