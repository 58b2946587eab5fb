#pragma once

#include <cstdint>
#include <string_view>

#include "app/capture/preview/MatchPreview.h"
#include "platform/base/Text.h"

namespace kf {
class NotificationCenter;
}

namespace kestrow::capture::bar {

// The notifications between the capture bar and the parts around it (all posted with no
// sender). The bar posts the first two and observes the others.
inline constexpr std::string_view shouldDismissNotification = "textCaptureBarShouldDismiss";
inline constexpr std::string_view preferredHeightChangedNotification =
    "textCaptureBarPreferredHeightChanged";
inline constexpr std::string_view didHideNotification = "textCaptureBarDidHide";
inline constexpr std::string_view didShowNotification = "textCaptureBarDidShow";
inline constexpr std::string_view targetDidChangeNotification = "textCaptureBarTargetDidChange";
inline constexpr std::string_view shouldStageMediaNotification = "textCaptureBarShouldStageMedia";
inline constexpr std::string_view shouldAppendInputNotification = "textCaptureBarShouldAppendInput";

// The height the bar's content needs and the part of it above the input (snippet and seam).
struct CaptureBarPostedMetrics {
  double total = 0;
  double above = 0;
  bool operator==(const CaptureBarPostedMetrics&) const = default;
};

struct CaptureBarMetricsInputs {
  bool snippetEnabled = false;
  // The snippet's preferred height for the rendered font (0: nothing to show).
  double snippetPreferredHeight = 0;
  double contentHeight = 0;
  int64_t stagedCount = 0;
  bool inputIsEmpty = true;
  // The engine's live preview (not the displayed hint).
  MatchPreview livePreview;
  // An error line is showing in the preview row.
  bool showsError = false;
};

[[nodiscard]] CaptureBarPostedMetrics captureBarMetrics(const CaptureBarMetricsInputs& inputs);

// Posts "textCaptureBarPreferredHeightChanged" with "height" and "above" (numbers).
void postCaptureBarPreferredHeight(kf::NotificationCenter& center, double total, double above);

}  // namespace kestrow::capture::bar
