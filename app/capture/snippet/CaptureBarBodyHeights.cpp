/*
 * Shares out the offered height in order of precedence, counting a negative offer as zero, so that
 * the three parts never add up to more than the offer.
 */
#include "app/capture/snippet/CaptureBarBodyHeights.h"

#include <algorithm>

namespace kestrow::capture {

CaptureBarBodyHeights shareCaptureBarHeight(double offered, double inputPreferredHeight,
                                            double snippetPreferredHeight,
                                            double previewRowMaxHeight) {
  const double total = offered < 0 ? 0 : offered;
  CaptureBarBodyHeights heights;
  // Offered 300 with 40, 200 and 80 asked for, the input gets 56, the snippet 200 and the preview
  // 44.
  heights.input =
      std::min(total, std::max(captureBarMinimumInputHeight, inputPreferredHeight));
  double rest = total - heights.input;
  heights.snippet = std::min(rest, snippetPreferredHeight);
  rest = std::max(rest - heights.snippet, 0.0);
  heights.preview = std::min(rest, previewRowMaxHeight);
  return heights;
}

}  // namespace kestrow::capture
