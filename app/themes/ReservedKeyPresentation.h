#pragma once

#include "app/themes/Theme.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/ReservedMetadataKey.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// The `Theme` colours that metadata values are shown in. A chip names its field rather than
// carrying a colour, so a view that keeps a chip can follow a theme switch without asking
// for the chip again.
enum class ThemeColorField {
  task,
  highlight,
  find,
  completionSuccess,
  completionFailure,
  secondary,
  tertiary,
};

// The theme's colour for the field.
const PlatformColor& themeColor(const Theme& theme, ThemeColorField field);

// The text of a metadata chip and the theme field it is drawn in.
struct MetadataChip {
  kf::Text text;
  ThemeColorField color = ThemeColorField::secondary;

  bool operator==(const MetadataChip&) const = default;
};

// A chip with its colour taken from one theme.
struct ChipPresentation {
  kf::Text text;
  PlatformColor color;

  bool operator==(const ChipPresentation&) const = default;
};

// How reserved metadata keys and pairs look in the views: a symbol per meaning, a colour per
// status word and the chip of a pair. Stateless; only date formatting is tied to the main
// thread.
namespace ReservedKeyPresentation {

// The symbol name of a meaning ("tag", "calendar"); the UI maps symbol names to its icons.
// The view points at static storage.
kf::TextView icon(markup::ReservedMetadataKey::Semantic semantic);

// The colour field of a status value: the value lower-cased, not trimmed, compared whole with
// the status words ("done" -> completionSuccess, "wip" -> highlight); any other value, the
// empty one included, is `secondary`.
ThemeColorField statusColorField(kf::TextView value);
const PlatformColor& statusColor(kf::TextView value, const Theme& theme);

// The chip of a metadata pair, the key shown as the caller wrote it: status shows its value
// in the status colour; a priority that parses shows "P1"/"P2"/"P3"; a due, when or deadline
// value that reads as a date shows the key and the date in the current locale's medium style
// in the context's zone; every other pair shows "key value", or the key alone when the value
// is empty. Main thread only when the key is a date key: the main-thread check reports a call
// from elsewhere.
MetadataChip chip(
    kf::TextView key, kf::TextView value,
    const markup::MetadataDateContext& context = markup::MetadataDateContext::current());

// `chip` with its colour taken from `theme`.
ChipPresentation presentation(
    kf::TextView key, kf::TextView value, const Theme& theme,
    const markup::MetadataDateContext& context = markup::MetadataDateContext::current());

}  // namespace ReservedKeyPresentation

}  // namespace kestrow::themes
