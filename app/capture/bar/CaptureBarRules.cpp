/*
 * Turns the state of the capture bar into sizes, colours, symbols and hint lines, without keeping
 * any state of its own. Two inputs drive most of it: the preview, which says whether the text
 * matched something, and the detected prefix, which says what kind of line was typed. The accent
 * is worked out first and handed to the border rule. Two further rules decide how long an old hint
 * stays on display once the preview has gone back to none.
 */
#include "app/capture/bar/CaptureBarRules.h"

#include <algorithm>

#include "core/markup/TimerMode.h"
#include "core/themes/CalloutColorPalette.h"

namespace kestrow::capture::bar {

using markup::ItemType;

double inputPreferredHeight(double contentHeight) {
  // Content of 30 gives 56, 120 stays 120 and 500 gives 200; beyond that the input's height no
  // longer grows.
  return std::clamp(contentHeight, minimumInputHeight, maximumInputHeight);
}

double previewRowHeight(int64_t stagedCount, bool snippetEnabled) {
  if (!listsStagedMedia(stagedCount, snippetEnabled)) return hintRowHeight;
  // Three listed items need 28 * 3 + 13 = 97 points.
  return mediaRowHeight * static_cast<double>(stagedCount) + mediaListPadding;
}

namespace {

themes::PlatformColor systemColor(std::u16string_view name) {
  return themes::SystemColor{.name = kf::Text(name), .alpha = std::nullopt};
}

// The types whose match turns the accent green. No detected type counts as no directive.
bool isDirective(std::optional<ItemType> type) {
  if (!type) return false;
  switch (*type) {
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::find:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> calloutIcon(const markup::CalloutStore& store, kf::TextView id) {
  const auto definition = store.definitionForId(id);
  // An unknown id and a definition without an icon both end as no badge, so an empty symbol name
  // never reaches the view.
  if (!definition || definition->icon.empty()) return std::nullopt;
  return kf::toUtf8(definition->icon);
}

}  // namespace

std::optional<themes::PlatformColor> captureBarAccent(const MatchPreview& livePreview,
                                                      const PrefixDetector::Result& detected,
                                                      const themes::Theme& theme,
                                                      const markup::CalloutStore& calloutStore) {
  switch (livePreview.kind()) {
    case MatchPreview::Kind::ambiguous:
      return theme.completionAmbiguous;
    case MatchPreview::Kind::noMatch:
      return systemColor(u"systemRed");
    case MatchPreview::Kind::matched:
      // Other matched types leave the switch and take their own colour below.
      if (isDirective(detected.type)) return systemColor(u"systemGreen");
      break;
    case MatchPreview::Kind::none:
    case MatchPreview::Kind::noNote:
      break;
  }
  // Tested before the type, so mixed input gets the secondary colour even when a type is set too.
  if (detected.isMixed) return theme.secondary;
  if (!detected.type) return std::nullopt;
  if (*detected.type == ItemType::callout && detected.calloutId) {
    // A callout id without a definition falls through to the theme's callout colour, and to the
    // secondary colour if the theme has none.
    if (const auto definition = calloutStore.definitionForId(*detected.calloutId)) {
      return themes::CalloutColorPalette::entry(definition->paletteColorId).baseNSColor;
    }
  }
  return theme.color(*detected.type).value_or(theme.secondary);
}

std::optional<std::string> captureBarBadgeSymbol(const PrefixDetector::Result& detected,
                                                 const markup::CalloutStore& calloutStore) {
  if (detected.isMixed) return "square.stack";
  if (!detected.type) return std::nullopt;
  switch (*detected.type) {
    case ItemType::highlight:
      // Highlights and quotations have fixed ids in the callout store, so their badges follow the
      // icons defined there just as callouts do.
      return calloutIcon(calloutStore, u"highlight");
    case ItemType::quotation:
      return calloutIcon(calloutStore, u"quotation");
    case ItemType::callout:
      if (!detected.calloutId) return std::nullopt;
      return calloutIcon(calloutStore, *detected.calloutId);
    default:
      return std::nullopt;
  }
}

CaptureBarBorder captureBarBorder(const std::optional<themes::PlatformColor>& accent,
                                  const PrefixDetector::Result& detected,
                                  const themes::Theme& theme) {
  // The accent is not looked at here: plain text with an ambiguous or missing match has an accent,
  // yet keeps the faint outline.
  if (!detected.type && !detected.isMixed) {
    const auto faint = themes::withAlphaComponent(theme.secondary, 0.2);
    return {.top = faint, .bottom = faint};
  }
  const themes::PlatformColor base = accent.value_or(kf::Rgba{0, 0, 0, 0});
  // Something was detected but no accent was given, so both ends stay fully transparent instead of
  // receiving the 0.55 and 0.15 opacities, which would make the clear black visible.
  if (!accent) return {.top = base, .bottom = base};
  return {.top = themes::withAlphaComponent(base, 0.55),
          .bottom = themes::withAlphaComponent(base, 0.15)};
}

namespace {

std::string matchedSymbol(const PrefixDetector::Result& detected) {
  // A detected type wins over the mixed flag here, whereas captureBarBadgeSymbol looks at the
  // mixed flag first.
  if (!detected.type) return detected.isMixed ? "square.stack" : "pencil";
  switch (*detected.type) {
    case ItemType::completion:
      return "arrow.turn.down.right";
    case ItemType::removal:
      return "strikethrough";
    case ItemType::timer:
      return std::string(markup::symbolName(detected.timerMode));
    case ItemType::move:
      return "arrow.forward";
    case ItemType::writeTo:
      return "square.and.pencil";
    case ItemType::find:
      return "magnifyingglass";
    case ItemType::heading:
      return "number";
    case ItemType::comment:
      return "text.bubble";
    case ItemType::horizontalRule:
      return "minus";
    case ItemType::metadata:
      return "tag";
    case ItemType::footnoteDefinition:
      return "textformat.superscript";
    case ItemType::plainText:
      return "pencil";
    default:
      return std::string(markup::symbolName(*detected.type));
  }
}

}  // namespace

std::optional<HintRow> hintRowFor(const MatchPreview& displayed,
                                  const PrefixDetector::Result& detected) {
  switch (displayed.kind()) {
    case MatchPreview::Kind::none:
      return std::nullopt;
    case MatchPreview::Kind::ambiguous:
      return HintRow{.kind = HintRow::Kind::hintLabel,
                     .symbol = "questionmark.circle",
                     .text = kf::Text(ambiguousHintText)};
    case MatchPreview::Kind::noMatch:
      return HintRow{.kind = HintRow::Kind::hintLabel,
                     .symbol = "exclamationmark.triangle",
                     .text = kf::Text(noMatchHintText)};
    case MatchPreview::Kind::noNote:
      return HintRow{.kind = HintRow::Kind::hintLabel,
                     .symbol = "doc.badge.ellipsis",
                     .text = kf::Text(noNoteHintText)};
    case MatchPreview::Kind::matched:
      break;
  }
  // Comparing the optional with a value is false when no type was detected, so such a match ends
  // up as a symbol row with the pencil or stack symbol.
  if (detected.type == ItemType::math) {
    return HintRow{
        .kind = HintRow::Kind::mathRow, .symbol = std::nullopt, .text = displayed.sentence()};
  }
  const HintRow::Kind kind =
      detected.type == ItemType::timer ? HintRow::Kind::timerRow : HintRow::Kind::symbolRow;
  return HintRow{.kind = kind, .symbol = matchedSymbol(detected), .text = displayed.sentence()};
}

MatchPreview displayedAfterPreviewChange(const MatchPreview& displayed, const MatchPreview& preview,
                                         bool inputIsEmpty) {
  // After "No match", emptying the input turns the preview to none but leaves the hint up, so the
  // text does not vanish before the row closes; with text left in the input, none clears it at
  // once.
  if (preview.kind() != MatchPreview::Kind::none) return preview;
  return inputIsEmpty ? displayed : MatchPreview::none();
}

MatchPreview displayedAfterHostHeightChange(const MatchPreview& displayed,
                                            const MatchPreview& preview, double hostHeight) {
  // Both conditions are needed: a height of exactly 57 already counts as collapsed, but a hint
  // whose preview is still live stays.
  if (hostHeight <= collapsedHostHeight && preview.kind() == MatchPreview::Kind::none) {
    return MatchPreview::none();
  }
  return displayed;
}

}  // namespace kestrow::capture::bar
