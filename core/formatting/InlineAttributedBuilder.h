#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/formatting/AttributedText.h"
#include "core/formatting/FontCatalog.h"
#include "core/formatting/InlineFormatResult.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

// Styled text of one item for the rendered pane: the base font from the render settings, the
// emphasis and code formats of the inline formatter, highlight backgrounds over caller-chosen
// ranges, and a link attribute on every detected link, whose cluttered text is replaced by a
// short display form. Stateless; safe on any thread.
namespace kestrow::formatting::InlineAttributedBuilder {

struct Options {
  std::string fontFamily;  // empty: the system font
  double fontSize = 13;    // points; also the size of the code font
  kf::Rgba foregroundColor;
  // CSS/Pango scale. Sets the weight of the system font; a named font only turns bold at exactly
  // `fontWeightBold`, when it has a bold face.
  double fontWeight = fontWeightRegular;
  bool isItalic = false;
  bool isStrikethrough = false;
  // When false, emphasis and code markers stay literal text and no format is applied.
  bool inlineFormattingEnabled = true;
  kf::Rgba highlightBackground;
  kf::Rgba inlineCodeBackground;
  std::optional<kf::Rgba> linkColor;  // absent: links keep their colour

  bool operator==(const Options&) const = default;
};

struct Result {
  AttributedText attributedString;
  Font baseFont;
  // The text of `attributedString`: after links were shortened, so it can differ from the
  // formatter's display text.
  kf::Text displayText;

  bool operator==(const Result&) const = default;
};

// The styled text of an item text (with its inline markers). `highlightRanges` are UTF-16 ranges
// of the display text.
[[nodiscard]] Result build(kf::TextView text, const Options& options,
                           const std::vector<kf::Range>& highlightRanges, const FontCatalog& fonts);

// The styling and link steps alone, on a text the caller created with its own base attributes.
// Emphasis fonts derive from `baseFont`, never from the font already on a range. Formats and
// highlight ranges that do not lie inside the text are skipped; a later format wins where formats
// overlap; a highlight replaces a code background.
void applyInlineStyling(AttributedText& attributedString, const Font& baseFont,
                        const std::vector<InlineFormat>& formats,
                        const std::vector<kf::Range>& highlightRanges, const Options& options,
                        const FontCatalog& fonts);

// The base font the options ask for: a named font when `fonts` has the family, else the system
// font at the options' weight; italic and (for a named font) bold only where a face exists.
[[nodiscard]] Font baseFont(const Options& options, const FontCatalog& fonts);

// The text to show in place of `linkText` (scheme, one trailing "/" and tracking parameters
// removed, at most 50 characters with the host of `url` kept in front, break opportunities after
// "_" and "-"), or none when the link text is to stay as it is.
[[nodiscard]] std::optional<kf::Text> shortenedLinkDisplay(kf::TextView url, kf::TextView linkText);

// `query` (without its "?") without the tracking parameters, the others in their order; empty
// pieces between "&" are kept.
[[nodiscard]] kf::Text stripTrackingParameters(kf::TextView query);

// Whether a query parameter name is a tracking one ("utm_…" and a few known names, any case).
[[nodiscard]] bool isTrackingParameter(kf::TextView name);

// `text` with U+200B ZERO WIDTH SPACE after every "_" and "-".
[[nodiscard]] kf::Text insertBreakOpportunities(kf::TextView text);

}  // namespace kestrow::formatting::InlineAttributedBuilder
