#pragma once

namespace kestrow::capture {

// The heights the capture bar gives its snippet, input and match preview row out of the height
// offered to it: the input first (at least 56 unless the body is smaller), then the snippet,
// then the preview row.
struct CaptureBarBodyHeights {
  double snippet = 0;
  double input = 0;
  double preview = 0;

  bool operator==(const CaptureBarBodyHeights&) const = default;
};

inline constexpr double captureBarMinimumInputHeight = 56;
inline constexpr double captureBarBodyMaxWidth = 680;
inline constexpr double captureBarSeamInset = 16;

[[nodiscard]] CaptureBarBodyHeights shareCaptureBarHeight(double offered,
                                                          double inputPreferredHeight,
                                                          double snippetPreferredHeight,
                                                          double previewRowMaxHeight);

}  // namespace kestrow::capture
