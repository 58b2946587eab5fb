#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/rendered/rows/InlineEmbeds.h"
#include "app/rendered/rows/RowText.h"
#include "core/formatting/AttributedText.h"
#include "core/formatting/InlineSegment.h"
#include "core/formatting/TypographyLocale.h"
#include "platform/base/Date.h"
#include "platform/base/Rgba.h"

namespace kestrow::formatting {
class FontCatalog;
}
namespace kestrow::sync {
class RenderCache;
}
namespace kestrow::themes {
struct Theme;
class SystemColors;
}  // namespace kestrow::themes

namespace kestrow::rendered {

class TextMeasurer;

// Everything one rendered line is built from. Colours are drawn colours (the theme resolved for
// the current appearance).
struct RowBuildInputs {
  kf::Text text;  // the item's text with its inline markers
  std::vector<formatting::InlineSegment> segments;
  std::string fontFamily;                   // empty: the system font
  std::optional<kf::Rgba> foregroundColor;  // absent: `textColor`
  std::optional<double> fontWeight;         // CSS scale; absent: regular
  double fontSize = 13;
  double mediaMaxHeight = 0;
  bool isItalic = false;
  bool isStrikethrough = false;
  kf::Rgba textColor;
  bool inlineFormattingDisabled = false;
  bool smartTypography = false;
  formatting::TypographyLocale typographyLocale;
  kf::Rgba linkColor;
  kf::Rgba unresolvedLinkColor;
  kf::Rgba errorColor;
  bool isCompactMediaPreview = false;
  std::optional<std::filesystem::path> vaultURL;
  std::optional<kf::Date> timerNow;  // absent: the current date
  // The start date of a running inline timer, by content.
  std::function<std::optional<kf::Date>(kf::TextView content)> timerStartDate;
  std::optional<std::string> timerVaultPath;
  int64_t timerLineNumber = 0;
  // A picture already held for a media embed, by content.
  std::function<std::shared_ptr<const MediaPicture>(std::string_view content)> storedImage;
  // Metadata chips are drawn only with a theme.
  const themes::Theme* theme = nullptr;
  bool tableCellMode = false;
  std::function<std::optional<RowText>(std::string_view content, const formatting::Font& font,
                                       kf::Rgba color)>
      cellMediaRenderer;
  std::function<std::optional<RowText>(const formatting::InlineEmbedSpan& span,
                                       const formatting::Font& font, kf::Rgba color)>
      cellMathRenderer;
};

// What the build reads beyond its inputs. The cache is shared by every renderer of the pane.
struct RowBuildServices {
  sync::RenderCache& renderCache;
  const formatting::FontCatalog& fonts;
  const TextMeasurer& measurer;
  const InlineMediaPort& media;
  TimerClockContext clock;
  // Turns theme colours into drawn ones; null: the shared table.
  const themes::SystemColors* systemColors = nullptr;
};

struct RowBuildResult {
  RowText string;
  formatting::Font baseFont;
};

// A plain line as the render cache holds it: the same object for every row with the same text
// and style.
struct PlainRowString {
  std::shared_ptr<const formatting::AttributedText> attributed;
  formatting::Font baseFont;
  bool hyphenate = false;

  // The row string: the cached text, the whole paragraph hyphenated when asked.
  [[nodiscard]] RowText rowText() const;
};

namespace RichTextRow {

// The string and base font of one rendered line: plain stretches through the render cache (two
// levels: formatting results by content and typography, finished strings by the full style),
// note links, metadata chips and inline embeds built afresh. Never fails: unknown fonts fall back
// to the system font, segment ranges are clamped, overlapped segments are skipped.
[[nodiscard]] RowBuildResult makeAttributedString(const RowBuildInputs& inputs,
                                                  const RowBuildServices& services);

// A line with only literal and emphasis segments, taken whole from the render cache: the same
// cache entry the full build uses for a line without special segments.
[[nodiscard]] PlainRowString wholeRowFastPath(const RowBuildInputs& inputs,
                                              const RowBuildServices& services);

// Whether a line needs the full build: it has a note link, an embed or inline metadata.
[[nodiscard]] bool needsFullBuild(const std::vector<formatting::InlineSegment>& segments);

// The text of `text` in `font` and `color`, struck through when asked.
[[nodiscard]] formatting::AttributedText makePlainRun(kf::TextView text,
                                                      const formatting::Font& font, kf::Rgba color,
                                                      bool isStrikethrough);

// The run of a note link: its label coloured and underlined by its resolution; a resolved link
// opens its note, a missing one carries "kestrowCreateLink" and the tool tip "Create "…"".
[[nodiscard]] RowText makeNoteLinkRun(const formatting::NoteLinkSpan& link,
                                      const formatting::Font& font, bool isStrikethrough,
                                      kf::Rgba linkColor, kf::Rgba unresolvedLinkColor);

// The pill of one metadata pair, sized for `baseFont`.
[[nodiscard]] ChipAttachment makeMetadataChip(kf::TextView text, kf::Rgba color,
                                              const formatting::Font& baseFont,
                                              const TextMeasurer& measurer);

}  // namespace RichTextRow

}  // namespace kestrow::rendered
