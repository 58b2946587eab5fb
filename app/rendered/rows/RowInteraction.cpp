/*
 * Maps a pointer position to the live element under it, that element and the copy modifier to an
 * action, and the action to its effects. Finding hits, choosing actions and looking up captions or
 * tool tips only read the row text; the pasteboard, opened addresses and callbacks are reached
 * when an action is performed. Ranges index the text the hit was found in, so the action must be
 * chosen against that same text. Copy flashes keep such ranges too, each stored with the timer
 * that ends it, and have to be cleared when the text changes.
 */
#include "app/rendered/rows/RowInteraction.h"

#include <algorithm>

#include "app/media/MediaLabels.h"
#include "app/rendered/rows/ColorSwatches.h"
#include "app/rendered/rows/MediaCopy.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

std::optional<kf::Range> blockRowAt(const RowText& text, int64_t index) {
  const kf::Text& string = text.text();
  if (index < 0 || index >= static_cast<int64_t>(string.size())) return std::nullopt;
  // At index 0 the position would become -1, which `rfind` takes as the end of the string: it
  // would then find the last line feed instead of none.
  const size_t before = index == 0 ? kf::Text::npos : string.rfind(u'\n', index - 1);
  const size_t start = before == kf::Text::npos ? 0 : before + 1;
  // A click on a row's own line feed belongs to that row.
  const size_t after = string.find(u'\n', static_cast<size_t>(index));
  const size_t end = after == kf::Text::npos ? string.size() : after;
  // For "ab", a line feed and "cd", index 2 (the line feed) gives {0, 2} and index 3 gives {3, 2}.
  // A blank row gives an empty range, which still counts as a hit.
  return kf::Range{static_cast<int64_t>(start), static_cast<int64_t>(end - start)};
}

bool isHexDigit(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
         (unit >= u'A' && unit <= u'F');
}

// `text` without the colour discs drawn after colour literals: a disc right after "#" and 3, 4, 6
// or 8 hex digits is the row's drawing, not the note's text.
kf::Text withoutColorSwatches(kf::TextView text) {
  kf::Text result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == colorSwatchCharacter) {
      // Counts hex digits backwards from the disc, at most 8. After "#ff0000" it finds 6 with "#"
      // before them and drops the disc; after "#12345" it finds 5 and keeps it. With nine digits
      // the character before the eighth is a digit, not "#", so that disc stays too.
      size_t digits = 0;
      while (digits < i && digits < 8 && isHexDigit(text[i - digits - 1])) ++digits;
      // `digits < i` keeps the look at the "#" inside the text when the digits reach back to its
      // first character.
      const bool afterLiteral = (digits == 3 || digits == 4 || digits == 6 || digits == 8) &&
                                digits < i && text[i - digits - 1] == u'#';
      // Only the first disc after a literal goes: a second one follows a disc, not a digit, and is
      // copied.
      if (afterLiteral) continue;
    }
    result.push_back(text[i]);
  }
  return result;
}

void copyAndFlash(const std::string& text, kf::Range range, FlashShape shape, RowFlashes* flashes) {
  // The copy happens even when there is no flash list to show it.
  copyToGeneralPasteboard(text, CopyFormat::plainText);
  if (flashes != nullptr) flashes->flash(range, shape);
}

}  // namespace

std::optional<RowHit> rowHitAt(const RowText& text, const RowPointer& pointer, bool isBlock) {
  if (const std::optional<int64_t> index = pointer.glyphIndex;
      index && *index >= 0 && *index < text.length()) {
    // A media span without info is no hit; the tests go on, so a link under the same glyph can
    // still answer.
    if (auto media = text.spanAt<RowSpan::Media>(*index); media && media->second.info) {
      return RowHit{RowHit::Media{media->second.info}, media->first};
    }
    if (auto link = text.linkAt(*index)) {
      return RowHit{RowHit::Link{kf::toUtf8(link->second)}, link->first};
    }
    if (auto create = text.spanAt<RowSpan::CreateLink>(*index)) {
      return RowHit{RowHit::CreateLink{create->second.target}, create->first};
    }
    if (auto timer = text.spanAt<RowSpan::Timer>(*index); timer && timer->second.info) {
      return RowHit{RowHit::Timer{timer->second.info}, timer->first};
    }
  }
  // Also reached when a glyph was found but carries no live element, so plain characters and the
  // space past a line's end both select the row.
  if (isBlock && pointer.nearestIndex) {
    if (const std::optional<kf::Range> row = blockRowAt(text, *pointer.nearestIndex)) {
      return RowHit{RowHit::BlockRow{}, *row};
    }
  }
  return std::nullopt;
}

bool showsPointingHand(const std::optional<RowHit>& hit) {
  return hit && !std::holds_alternative<RowHit::BlockRow>(hit->value);
}

// Only decides and changes nothing. Timer and media hits must carry their info, as those from
// `rowHitAt` do, because it is dereferenced here without a test.
RowAction rowClickAction(const RowHit& hit, bool command, const RowText& text,
                         CopyFormat mediaCopyFormat, ImageCopyFormat mediaImageCopyFormat) {
  return std::visit(
      [&]<class Kind>(const Kind& value) -> RowAction {
        if constexpr (std::is_same_v<Kind, RowHit::Timer>) {
          if (command)
            return {RowAction::Copy{value.info->sourceText, hit.range, FlashShape::overlay}};
          return {RowAction::ResetTimer{value.info->timerKey}};
        } else if constexpr (std::is_same_v<Kind, RowHit::Media>) {
          if (command) {
            return {RowAction::CopyMedia{.info = value.info,
                                         .copyFormat = mediaCopyFormat,
                                         .imageFormat = mediaImageCopyFormat,
                                         .flashRange = hit.range}};
          }
          // Media without a resolved address ignores a plain click, though it can still be copied
          // with the modifier.
          if (value.info->resolvedURL) return {RowAction::Open{*value.info->resolvedURL}};
          return {RowAction::Nothing{}};
        } else if constexpr (std::is_same_v<Kind, RowHit::Link>) {
          if (command) return {RowAction::Copy{value.url, hit.range, FlashShape::background}};
          return {RowAction::Open{value.url}};
        } else if constexpr (std::is_same_v<Kind, RowHit::CreateLink>) {
          // The modifier makes no difference here, nor for block rows below.
          return {RowAction::CreateNote{kf::toUtf8(value.target)}};
        } else {
          const kf::Text row =
              withoutColorSwatches(kf::TextView(text.text())
                                       .substr(static_cast<size_t>(hit.range.location),
                                               static_cast<size_t>(hit.range.length)));
          // The flash covers the row as drawn, discs included, so its range can be longer than the
          // copied text.
          return {RowAction::Copy{kf::toUtf8(row), hit.range, FlashShape::background}};
        }
      },
      hit.value);
}

void RowFlashes::flash(kf::Range range, FlashShape shape) {
  kf::assertMain();
  // A new id for each flash lets the same range flash twice at once, each entry ending on its own
  // timer.
  const uint64_t id = nextId_++;
  Entry& entry = entries_[id];
  entry.flash = {range, shape};
  entry.timer = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(duration), [this, id] {
    // The timer lives in the entry: erase it only after leaving its job.
    kf::MainTimer finished = std::move(entries_.at(id).timer);
    entries_.erase(id);
    // Emitted after the erase, so a listener that reads `active()` no longer finds the ended
    // flash.
    changed_.emit();
  });
  changed_.emit();
}

void RowFlashes::clear() {
  // Nothing to forget means no signal, so clearing on each text change causes no needless redraw.
  if (entries_.empty()) return;
  entries_.clear();
  changed_.emit();
}

std::vector<RowFlashes::Flash> RowFlashes::active() const {
  std::vector<Flash> result;
  result.reserve(entries_.size());
  // Ids only grow and the map is ordered by them, so the oldest flash comes first.
  for (const auto& [id, entry] : entries_) result.push_back(entry.flash);
  return result;
}

void performRowAction(const RowAction& action, const RowActionContext& context) {
  // `Nothing` matches no branch below and has no effect.
  std::visit(
      [&]<class Kind>(const Kind& value) {
        if constexpr (std::is_same_v<Kind, RowAction::Copy>) {
          copyAndFlash(value.text, value.flashRange, value.shape, context.flashes);
        } else if constexpr (std::is_same_v<Kind, RowAction::CopyMedia>) {
          if (value.info) value.info->copyToPasteboard(value.copyFormat, value.imageFormat);
          if (context.flashes != nullptr)
            context.flashes->flash(value.flashRange, FlashShape::overlay);
        } else if constexpr (std::is_same_v<Kind, RowAction::ResetTimer>) {
          // Without a callback a timer click does nothing.
          if (context.onResetTimer) context.onResetTimer(value.key);
        } else if constexpr (std::is_same_v<Kind, RowAction::Open>) {
          openClickedURL(value.url, context.openingScope);
        } else if constexpr (std::is_same_v<Kind, RowAction::CreateNote>) {
          sendInAppRequest({InAppLinkAction::CreateNote{value.target}});
        }
      },
      action.value);
}

std::optional<MediaCaption> mediaCaptionAt(const RowText& text, std::optional<int64_t> glyphIndex) {
  if (!glyphIndex || *glyphIndex < 0 || *glyphIndex >= text.length()) return std::nullopt;
  const auto media = text.spanAt<RowSpan::Media>(*glyphIndex);
  if (!media || !media->second.info) return std::nullopt;
  // The stem comes from the reference as written, not from the resolved address, so media that was
  // not resolved can have a caption too.
  std::optional<std::string> stem = media::mediaFileStem(media->second.info->content);
  if (!stem) return std::nullopt;
  return MediaCaption{media->first, std::move(*stem)};
}

std::optional<RowToolTip> rowToolTipAt(const RowText& text, std::optional<int64_t> glyphIndex) {
  if (!glyphIndex || *glyphIndex < 0 || *glyphIndex >= text.length()) return std::nullopt;
  const auto tip = text.spanAt<RowSpan::ToolTip>(*glyphIndex);
  // An empty tip counts as none, so no blank bubble is shown.
  if (!tip || tip->second.text.empty()) return std::nullopt;
  return RowToolTip{.range = tip->first, .text = tip->second.text};
}

}  // namespace kestrow::rendered
