#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/capture/PrefixDetector.h"
#include "app/capture/preview/MatchPreview.h"
#include "app/themes/Theme.h"
#include "core/markup/CalloutStore.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

// The capture bar's look and sizes as plain functions of its state.
namespace kestrow::capture::bar {

inline constexpr double captureBarWidth = 680;
inline constexpr double minimumInputHeight = 56;
inline constexpr double maximumInputHeight = 200;
inline constexpr double hintRowHeight = 40;
inline constexpr double mediaRowHeight = 28;
inline constexpr double mediaListPadding = 13;
inline constexpr double borderCornerRadius = 10;
// The body layout reports at most this height once the preview row has gone.
inline constexpr double collapsedHostHeight = 57;

// The editor's content height kept between 56 and 200 points.
[[nodiscard]] double inputPreferredHeight(double contentHeight);

// The preview row's height: the hint line's 40 points, or 28 per staged item plus 13 when the
// staged media are listed (there are some and the snippet is off).
[[nodiscard]] double previewRowHeight(int64_t stagedCount, bool snippetEnabled);

// What the staged-media row shows instead of the hint line.
[[nodiscard]] constexpr bool listsStagedMedia(int64_t stagedCount, bool snippetEnabled) {
  return stagedCount > 0 && !snippetEnabled;
}

// The accent of the type badge and the border; none: fully clear. The engine's live preview
// decides first (ambiguous, no match, a matched directive), then the detected type.
[[nodiscard]] std::optional<themes::PlatformColor> captureBarAccent(
    const MatchPreview& livePreview, const PrefixDetector::Result& detected,
    const themes::Theme& theme, const markup::CalloutStore& calloutStore);

// The symbol over the input's top-trailing corner; none: no badge.
[[nodiscard]] std::optional<std::string> captureBarBadgeSymbol(
    const PrefixDetector::Result& detected, const markup::CalloutStore& calloutStore);

// The border: the faint neutral outline while nothing is detected, else a vertical gradient of
// the accent from 55% (top) to 15% (bottom) opacity.
struct CaptureBarBorder {
  themes::PlatformColor top;
  themes::PlatformColor bottom;
  bool operator==(const CaptureBarBorder&) const = default;
};
[[nodiscard]] CaptureBarBorder captureBarBorder(const std::optional<themes::PlatformColor>& accent,
                                                const PrefixDetector::Result& detected,
                                                const themes::Theme& theme);

// One line of the preview row below the input.
struct HintRow {
  enum class Kind : uint8_t {
    hintLabel,  // a reason: symbol and text in the secondary colour
    symbolRow,  // a matched preview: symbol, then the text cut at its end
    timerRow,   // a symbol row whose text is set in "Share Tech" at 16 points
    mathRow,    // no symbol; the text in "LM Roman 10" at 18 points, cut at its beginning
  };
  Kind kind = Kind::hintLabel;
  std::optional<std::string> symbol;
  kf::Text text;
  bool operator==(const HintRow&) const = default;
};
inline constexpr std::u16string_view ambiguousHintText = u"Ambiguous. Matches several items.";
inline constexpr std::u16string_view noMatchHintText = u"No match";
inline constexpr std::u16string_view noNoteHintText = u"Choose a note to capture into";

// The hint line of a displayed preview; none shows nothing.
[[nodiscard]] std::optional<HintRow> hintRowFor(const MatchPreview& displayed,
                                                const PrefixDetector::Result& detected);

// What the hint line shows after the engine's preview became `preview`: any answer but `none`
// at once, `none` only while there is text (an emptied input keeps the last hint).
[[nodiscard]] MatchPreview displayedAfterPreviewChange(const MatchPreview& displayed,
                                                       const MatchPreview& preview,
                                                       bool inputIsEmpty);
// The same after the body layout reported `hostHeight`: a collapsed bar drops the kept hint.
[[nodiscard]] MatchPreview displayedAfterHostHeightChange(const MatchPreview& displayed,
                                                          const MatchPreview& preview,
                                                          double hostHeight);

}  // namespace kestrow::capture::bar
