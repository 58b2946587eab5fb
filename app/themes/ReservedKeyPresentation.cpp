/*
 * Decides how a metadata pair is shown, as text plus a theme field rather than a finished colour.
 * `chip` looks the key up and sends status, priority and date meanings to their own formatting;
 * other pairs share one plain form. Values that don't parse fall back to the text as written in
 * the secondary field. A `Theme` comes in only at the end, when `presentation` or `statusColor`
 * passes the field to `themeColor`. No state is kept between calls.
 */
#include "app/themes/ReservedKeyPresentation.h"

#include <optional>

#include "core/markup/MetadataDueDate.h"
#include "core/markup/MetadataPriority.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/DateFormat.h"
#include "platform/base/MainThread.h"

namespace kestrow::themes {
namespace {

using markup::ReservedMetadataKey;
using Semantic = ReservedMetadataKey::Semantic;

// The space goes in even when `value` is empty, which is why the last return of `chip` tests for
// that before joining.
kf::Text joined(kf::TextView key, kf::TextView value) {
  kf::Text text(key);
  text += u' ';
  text += value;
  return text;
}

// A parsed priority drops the key and the user's spelling and shows just the level, while an
// unparsed one keeps both, so a mistyped value stays visible in the chip.
MetadataChip priorityChip(kf::TextView key, kf::TextView value) {
  const std::optional<markup::MetadataPriority> priority = markup::parseMetadataPriority(value);
  if (!priority) return {.text = joined(key, value), .color = ThemeColorField::secondary};
  switch (*priority) {
    case markup::MetadataPriority::p1:
      return {.text = u"P1", .color = ThemeColorField::highlight};
    case markup::MetadataPriority::p2:
      return {.text = u"P2", .color = ThemeColorField::secondary};
    case markup::MetadataPriority::p3:
      return {.text = u"P3", .color = ThemeColorField::tertiary};
  }
  // Reached only by a value outside the three enumerators; it gives the same chip as a priority
  // that didn't parse.
  return {.text = joined(key, value), .color = ThemeColorField::secondary};
}

MetadataChip dateChip(kf::TextView key, kf::TextView value,
                      const markup::MetadataDateContext& context) {
  // The locale's date form is what the user reads; formatting follows the user, so it stays
  // on the main thread with the rest of the views' formatting.
  kf::assertMain();
  // Parsing and formatting must use the same `context`: a bare day is read as noon in its zone,
  // and formatting that instant in a zone far enough away could show the day before or after.
  const std::optional<kf::Date> date = markup::MetadataDueDate::parse(value, context);
  if (!date) return {.text = joined(key, value), .color = ThemeColorField::secondary};
  // The zone the value was read in, so a bare day ("2025-03-01", noon of that day) shows as
  // the day that was written.
  const kf::Text formatted =
      kf::formatDateStyles(*date, kf::DateStyle::mediumStyle, kf::DateStyle::none,
                           kf::currentLocaleId(), context.timeZone());
  return {.text = joined(key, formatted), .color = ThemeColorField::secondary};
}

}  // namespace

// The result refers into `theme` and is valid only as long as that object, so don't call this with
// a temporary theme and keep the reference.
const PlatformColor& themeColor(const Theme& theme, ThemeColorField field) {
  switch (field) {
    case ThemeColorField::task:
      return theme.task;
    case ThemeColorField::highlight:
      return theme.highlight;
    case ThemeColorField::find:
      return theme.find;
    case ThemeColorField::completionSuccess:
      return theme.completionSuccess;
    case ThemeColorField::completionFailure:
      return theme.completionFailure;
    case ThemeColorField::secondary:
      return theme.secondary;
    case ThemeColorField::tertiary:
      return theme.tertiary;
  }
  return theme.secondary;
}

namespace ReservedKeyPresentation {

// There is no `default`, so compilers that check enum switches can point out a new meaning without
// a symbol. The return after the switch covers values outside the enumerators with the same symbol
// that aliases and description use.
kf::TextView icon(Semantic semantic) {
  switch (semantic) {
    case Semantic::tags:
      return u"tag";
    case Semantic::aliases:
      return u"text.alignleft";
    case Semantic::source:
      return u"link";
    case Semantic::status:
      return u"circle.fill";
    case Semantic::priority:
      return u"flag.fill";
    case Semantic::due:
      return u"calendar";
    case Semantic::archived:
      return u"archivebox.fill";
    case Semantic::when:
      return u"calendar.badge.clock";
    case Semantic::deadline:
      return u"hourglass.bottomhalf.filled";
    case Semantic::duration:
      return u"timer";
    case Semantic::remind:
      return u"bell";
    case Semantic::repeat:
      return u"repeat";
    case Semantic::location:
      return u"mappin.and.ellipse";
    case Semantic::url:
      return u"globe";
    case Semantic::image:
      return u"photo";
    case Semantic::icon:
      return u"face.smiling";
    case Semantic::description:
      return u"text.alignleft";
  }
  return u"text.alignleft";
}

// Lower-casing comes first, so the words below must be written in lower case to match:
// "In-Progress" becomes "in-progress" and gives `task`.
ThemeColorField statusColorField(kf::TextView value) {
  // Whole-word equality on purpose: " done" and "in progress" are not status words.
  const kf::Text word = kf::lowerDefault(value);
  if (word == u"active" || word == u"in-progress" || word == u"ongoing" || word == u"doing") {
    return ThemeColorField::task;
  }
  if (word == u"blocked" || word == u"stuck" || word == u"waiting") return ThemeColorField::find;
  if (word == u"done" || word == u"complete" || word == u"completed" || word == u"shipped") {
    return ThemeColorField::completionSuccess;
  }
  // Both spellings of cancelled are listed because words are compared whole.
  if (word == u"cancelled" || word == u"canceled" || word == u"dropped") {
    return ThemeColorField::completionFailure;
  }
  if (word == u"draft" || word == u"wip") return ThemeColorField::highlight;
  return ThemeColorField::secondary;
}

const PlatformColor& statusColor(kf::TextView value, const Theme& theme) {
  return themeColor(theme, statusColorField(value));
}

MetadataChip chip(kf::TextView key, kf::TextView value,
                  const markup::MetadataDateContext& context) {
  // The lookup only picks the form of the chip; the text is built from `key` as passed in.
  const std::optional<ReservedMetadataKey> reserved = ReservedMetadataKey::lookup(key);
  if (reserved) {
    switch (reserved->semantic) {
      case Semantic::status:
        // The key is left out here, so the pair status and "done" reads "done" in the
        // `completionSuccess` field.
        return {.text = kf::Text(value), .color = statusColorField(value)};
      case Semantic::priority:
        return priorityChip(key, value);
      case Semantic::due:
      case Semantic::when:
      case Semantic::deadline:
        return dateChip(key, value, context);
      // Reserved keys without a form of their own leave the switch and are shown like keys that
      // are not reserved.
      default:
        break;
    }
  }
  return {.text = value.empty() ? kf::Text(key) : joined(key, value),
          .color = ThemeColorField::secondary};
}

ChipPresentation presentation(kf::TextView key, kf::TextView value, const Theme& theme,
                              const markup::MetadataDateContext& context) {
  MetadataChip made = chip(key, value, context);
  // The colour is copied out of the theme, so the result does not depend on `theme` afterwards and
  // does not follow a later theme switch as a `MetadataChip` can.
  return {.text = std::move(made.text), .color = themeColor(theme, made.color)};
}

}  // namespace ReservedKeyPresentation

}  // namespace kestrow::themes
