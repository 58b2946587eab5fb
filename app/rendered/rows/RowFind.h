#pragma once

#include <optional>
#include <vector>

#include "app/rendered/rows/RowText.h"
#include "core/markup/FindDirective.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Rgba.h"

// The note's find directives applied to a row as it is shown: highlights and replacements over
// the already-built string (the string itself is never rebuilt for them).
namespace kestrow::rendered {

// How long replaced text cross-fades when the directives change.
inline constexpr double findReplaceFadeSeconds = 0.2;

// Whether moving from `previous` to `next` directives fades the row: they differ and one of the
// new directives replaces. Highlight-only changes and unchanged lists never fade.
[[nodiscard]] bool findChangeFades(const std::vector<markup::FindDirective>& previous,
                                   const std::vector<markup::FindDirective>& next);

struct FindPassStyle {
  search::FindReplaceEngine::ItemScope scope;
  kf::Rgba highlightColor;
  kf::Rgba replacementColor;
  formatting::Font baseFont;
  bool isStrikethrough = false;
  bool inlineFormattingDisabled = false;
};

// The shown text of one replacement: `display` in the replacement colour and the base font
// (struck through with the row), with the emphasis and code of `source` when inline formatting
// is on and the item is not an escape item.
[[nodiscard]] formatting::AttributedText makeReplacementString(kf::TextView source,
                                                               kf::TextView display,
                                                               const FindPassStyle& style);

// `text` with `directives` applied: highlights as a background colour, replacements walked from
// each operation's last range to its first so earlier ranges stay put. Spans follow the text;
// an attachment whose character is replaced goes with it. Without directives, `text` as is.
[[nodiscard]] RowText applyFindDirectives(const RowText& text,
                                          const std::vector<markup::FindDirective>& directives,
                                          const FindPassStyle& style);

// Replaces `range` of `text` (which must lie in it) with `replacement`, moving the spans along:
// a span reaching into the range keeps its outside part and covers the new characters.
void replaceRowCharacters(RowText& text, kf::Range range,
                          const formatting::AttributedText& replacement);

}  // namespace kestrow::rendered
