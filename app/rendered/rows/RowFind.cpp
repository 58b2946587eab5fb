/*
 * Turns a built row text into the text on screen: the engine resolves the directives against the
 * built text, and the resulting operations are applied in order to a copy. Highlights only paint a
 * background and leave lengths alone, whereas a replacement is styled once and spliced in at each
 * of its ranges, which shifts the spans behind it. Ranges are checked against the copy's current
 * length, and one that does not fit is skipped.
 */
#include "app/rendered/rows/RowFind.h"

#include <algorithm>

#include "core/formatting/InlineFormatter.h"
#include "core/search/FindReplaceEngine.h"

namespace kestrow::rendered {

namespace {

using formatting::AttributedText;
using formatting::Font;
using search::FindReplaceEngine::DisplayOperation;

Font withStyle(const Font& base, formatting::InlineStyle style) {
  Font font = base;
  switch (style) {
    case formatting::InlineStyle::italic:
      font.isItalic = true;
      break;
    case formatting::InlineStyle::bold:
      font.weight = formatting::fontWeightBold;
      break;
    case formatting::InlineStyle::boldItalic:
      font.weight = formatting::fontWeightBold;
      font.isItalic = true;
      break;
    case formatting::InlineStyle::code:
      // A fresh font rather than a changed copy: only the size carries over from the base, while
      // the other styles keep each field they do not set, so bold over an italic base stays
      // italic.
      font = Font{.kind = formatting::FontKind::monospacedSystem,
                  .size = base.size,
                  .weight = formatting::fontWeightRegular};
      break;
  }
  return font;
}

// The end may equal `length`: with length 5, {3, 2} and the empty {5, 0} fit, {4, 2} does not.
bool fits(kf::Range range, int64_t length) {
  return range.location >= 0 && range.length >= 0 && range.location + range.length <= length;
}

}  // namespace

bool findChangeFades(const std::vector<markup::FindDirective>& previous,
                     const std::vector<markup::FindDirective>& next) {
  if (previous == next) return false;
  // Only the new list counts: removing the last replacing directive changes the text without a
  // fade, while editing a highlight beside a remaining replacement fades.
  return std::ranges::any_of(next, [](const markup::FindDirective& directive) {
    return directive.replacement.has_value();
  });
}

AttributedText makeReplacementString(kf::TextView source, kf::TextView display,
                                     const FindPassStyle& style) {
  AttributedText result(kf::Text(display), {.font = style.baseFont,
                                            .foregroundColor = style.replacementColor,
                                            .isStrikethrough = style.isStrikethrough});
  if (style.inlineFormattingDisabled || style.scope.itemType == markup::ItemType::escape) {
    return result;
  }
  const formatting::ParseCacheBox parsed = formatting::InlineFormatter::parse(source);
  if (!parsed) return result;
  for (const formatting::InlineFormat& format : parsed->formats()) {
    // The display text normally is the parse's own text; a range it does not hold is skipped.
    if (!fits(format.range, result.length()) || format.range.length == 0) continue;
    // Each format starts again from the base font, so where two overlap the later one wins instead
    // of adding to the earlier.
    result.setFont(format.range, withStyle(style.baseFont, format.style));
  }
  return result;
}

void replaceRowCharacters(RowText& text, kf::Range range, const AttributedText& replacement) {
  const int64_t start = range.location;
  const int64_t end = range.location + range.length;
  const int64_t newLength = replacement.length();
  // Negative when the text shrinks. Replacing {4, 3} by 5 characters gives 2, and a span at {10,
  // 2} moves to {12, 2}.
  const int64_t delta = newLength - range.length;

  text.attributed.replaceCharacters(range, replacement.text());
  for (const formatting::AttributeRun& run : replacement.runs()) {
    const kf::Range target{start + run.range.location, run.range.length};
    const formatting::TextAttributes& attributes = run.attributes;
    // An absent font or colour leaves what the spliced characters already carry; the strike is
    // written either way.
    if (attributes.font) text.attributed.setFont(target, *attributes.font);
    if (attributes.foregroundColor)
      text.attributed.setForegroundColor(target, *attributes.foregroundColor);
    text.attributed.setStrikethrough(target, attributes.isStrikethrough);
  }

  std::vector<RowSpan> moved;
  moved.reserve(text.spans.size());
  for (RowSpan span : text.spans) {
    const int64_t spanStart = span.range.location;
    const int64_t spanEnd = span.range.location + span.range.length;
    // An insertion (empty range) at the end of a span that starts earlier is not "before" it: a
    // link at {2, 3} with 4 characters inserted at 5 falls through and grows to {2, 7}.
    if (spanEnd <= start && !(range.length == 0 && spanEnd == start && spanStart < start)) {
      moved.push_back(std::move(span));
      continue;
    }
    // Likewise a link starting exactly at an insertion grows over the new characters instead of
    // moving behind them.
    if (spanStart >= end && !(range.length == 0 && spanStart == start)) {
      span.range.location += delta;
      moved.push_back(std::move(span));
      continue;
    }
    // The span reaches into the replaced characters.
    if (std::holds_alternative<RowSpan::AttachmentAt>(span.value)) continue;
    const int64_t newStart = spanStart < start ? spanStart : start;
    // With {4, 4} replaced by one character, a span {2, 4} ends with the new text and becomes {2,
    // 3}, while {6, 5} reaches past the range and becomes {4, 4}.
    const int64_t newEnd = spanEnd > end ? spanEnd + delta : start + newLength;
    // An empty replacement leaves nothing of a span that lay wholly inside the range.
    if (newEnd <= newStart) continue;
    span.range = {newStart, newEnd - newStart};
    moved.push_back(std::move(span));
  }
  text.spans = std::move(moved);
}

RowText applyFindDirectives(const RowText& text,
                            const std::vector<markup::FindDirective>& directives,
                            const FindPassStyle& style) {
  if (directives.empty()) return text;
  const search::FindReplaceEngine::DisplayResolution resolution =
      search::FindReplaceEngine::resolveDisplay(text.text(), style.scope, directives,
                                                style.inlineFormattingDisabled);
  RowText shown = text;
  for (const DisplayOperation& operation : resolution.operations) {
    if (const auto* highlight = std::get_if<DisplayOperation::Highlight>(&operation.value)) {
      for (const kf::Range& range : highlight->ranges) {
        if (fits(range, shown.length()) && range.length > 0) {
          shown.attributed.setBackgroundColor(range, style.highlightColor);
        }
      }
    } else if (const auto* replace = std::get_if<DisplayOperation::Replace>(&operation.value)) {
      const AttributedText replacement =
          makeReplacementString(replace->replacement, replace->displayReplacement, style);
      // This relies on ascending ranges: with {2, 3} and {10, 3} replaced by 5 characters, going
      // forward would push the second match to 12 while its range still says 10.
      for (auto it = replace->ranges.rbegin(); it != replace->ranges.rend(); ++it) {
        // Unlike a highlight, an empty range passes and inserts the text.
        if (fits(*it, shown.length())) replaceRowCharacters(shown, *it, replacement);
      }
    }
  }
  return shown;
}

}  // namespace kestrow::rendered
