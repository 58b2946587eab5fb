/*
 * Adds up the height the bar needs from its snippet, input and preview row, and posts it for the
 * parts around the bar.
 */
#include "app/capture/bar/CaptureBarMetrics.h"

#include <string>

#include "app/capture/bar/CaptureBarRules.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::capture::bar {

CaptureBarPostedMetrics captureBarMetrics(const CaptureBarMetricsInputs& inputs) {
  double above = 0;
  if (inputs.snippetEnabled) {
    const double snippet = inputs.snippetPreferredHeight;
    // The extra point is the seam: a snippet of 120 gives 121, one of 0 adds nothing.
    above = snippet > 0 ? snippet + 1 : snippet;
  }
  const double input = inputPreferredHeight(inputs.contentHeight);
  double preview = 0;
  // Staged media come before a hint or error. Two items without a snippet and 30 of content give
  // 69 + 56 = 125.
  if (inputs.stagedCount > 0) {
    preview = previewRowHeight(inputs.stagedCount, inputs.snippetEnabled);
  } else if ((!inputs.inputIsEmpty && inputs.livePreview.kind() != MatchPreview::Kind::none) ||
             inputs.showsError) {
    preview = hintRowHeight;
  }
  return {.total = preview + input + above, .above = above};
}

void postCaptureBarPreferredHeight(kf::NotificationCenter& center, double total, double above) {
  center.post(std::string(preferredHeightChangedNotification),
              kf::PlistDictionary{{"height", total}, {"above", above}});
}

}  // namespace kestrow::capture::bar
