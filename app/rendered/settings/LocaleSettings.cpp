/*
 * Mirrors five locale keys as raw text and interprets that text only when a caller asks. The
 * reload copies the store into the properties; the getters then match the recognised words and
 * otherwise ask the fallback locale or use a fixed default. Because nothing interpreted is kept, a
 * new fallback locale takes effect at the next call.
 */
#include "app/rendered/settings/LocaleSettings.h"

#include <utility>

#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"

namespace kestrow::rendered {

// The marks are listed as open double, close double, open single, close single. U+201C closes a
// German quotation but opens an English one, so only the opening double mark tells the styles
// apart.
QuotationMarks quotationMarks(QuoteStyle style) {
  switch (style) {
    case QuoteStyle::english:
      return {u'\u201C', u'\u201D', u'\u2018', u'\u2019'};
    case QuoteStyle::german:
      return {u'\u201E', u'\u201C', u'\u201A', u'\u2018'};
    case QuoteStyle::french:
      return {u'\u00AB', u'\u00BB', u'\u2039', u'\u203A'};
    case QuoteStyle::straight:
      return {u'"', u'"', u'\'', u'\''};
  }
  // Handles a value outside the enumerators; the call recurses once, since english returns from
  // the switch.
  return quotationMarks(QuoteStyle::english);
}

LocaleSettings::LocaleSettings(kf::Defaults& store, std::function<std::string()> fallbackLocale)
    : fallbackLocale_(std::move(fallbackLocale)), mirror_(store, [this] { reload(); }) {
  // The mirror reacts only to later changes, so the first values are read here, once mirror_
  // exists to supply the store.
  reload();
}

LocaleSettings& LocaleSettings::shared() {
  static LocaleSettings instance(shortcuts::appUserDefaults());
  return instance;
}

void LocaleSettings::reload() {
  const kf::Defaults& store = mirror_.store();
  // A key missing from the store reads as "auto", so removing a setting restores the automatic
  // choice at the next reload.
  const auto read = [&store](const char* key) { return store.stringForKey(key).value_or("auto"); };
  decimalSeparatorRaw.set(read("localeDecimalSeparator"));
  groupingSeparatorRaw.set(read("localeGroupingSeparator"));
  quoteStyleRaw.set(read("localeQuoteStyle"));
  dateStyleRaw.set(read("localeDateStyle"));
  timeStyleRaw.set(read("localeTimeStyle"));
}

std::string LocaleSettings::formattingLocale() const { return fallbackLocale_(); }

kf::Text LocaleSettings::effectiveDecimalSeparator() const {
  const std::string& raw = decimalSeparatorRaw.get();
  if (raw == "." || raw == ",") return kf::toUtf16(raw);
  return formatting::TypographyLocale::resolve(formattingLocale()).decimalSeparator;
}

kf::Text LocaleSettings::effectiveGroupingSeparator() const {
  const std::string& raw = groupingSeparatorRaw.get();
  if (raw == "," || raw == ".") return kf::toUtf16(raw);
  if (raw == "thin") return u"\u2009";
  // Empty text means digits are not grouped at all, which differs from an unrecognised value,
  // where the locale decides.
  if (raw == "none") return {};
  return formatting::TypographyLocale::resolve(formattingLocale()).groupingSeparator;
}

QuoteStyle LocaleSettings::resolvedQuoteStyle() const {
  const std::string& raw = quoteStyleRaw.get();
  if (raw == "english") return QuoteStyle::english;
  if (raw == "german") return QuoteStyle::german;
  if (raw == "french") return QuoteStyle::french;
  if (raw == "straight") return QuoteStyle::straight;
  // The formatting library chooses quotes by the same language rule ("de", "fr", else English).
  const formatting::TypographyLocale automatic =
      formatting::TypographyLocale::resolve(formattingLocale());
  // Works back from the locale's opening double mark to a style: U+201E gives german, U+00AB gives
  // french, and any other mark gives english.
  if (automatic.openDoubleQuote == quotationMarks(QuoteStyle::german).openDouble) {
    return QuoteStyle::german;
  }
  if (automatic.openDoubleQuote == quotationMarks(QuoteStyle::french).openDouble) {
    return QuoteStyle::french;
  }
  return QuoteStyle::english;
}

// Takes the marks from the resolved style, not from the fallback locale directly, so all four
// belong to one style even when the separators come from the locale.
formatting::TypographyLocale LocaleSettings::makeTypographyLocale() const {
  const QuotationMarks marks = quotationMarks(resolvedQuoteStyle());
  return formatting::TypographyLocale{
      .openDoubleQuote = marks.openDouble,
      .closeDoubleQuote = marks.closeDouble,
      .openSingleQuote = marks.openSingle,
      .closeSingleQuote = marks.closeSingle,
      .groupingSeparator = effectiveGroupingSeparator(),
      .decimalSeparator = effectiveDecimalSeparator(),
  };
}

kf::DateStyle LocaleSettings::dateStyle() const {
  const std::string& raw = dateStyleRaw.get();
  if (raw == "short") return kf::DateStyle::shortStyle;
  if (raw == "long") return kf::DateStyle::longStyle;
  return kf::DateStyle::mediumStyle;
}

// The clock is chosen by naming a locale that uses it, not by a pattern, so the override also
// governs everything else formatted with it.
std::optional<std::string> LocaleSettings::timeFormatLocale() const {
  const std::string& raw = timeStyleRaw.get();
  if (raw == "12h") return "en_US";
  if (raw == "24h") return "en_GB";
  return std::nullopt;
}

kf::Text LocaleSettings::formatTimeOfDay(kf::Date date, const kf::TimeZone& zone) const {
  kf::Text text = kf::formatDateStyles(date, kf::DateStyle::none, kf::DateStyle::shortStyle,
                                       timeFormatLocale().value_or(formattingLocale()), zone);
  // U+202F is a single UTF-16 unit, so it can be replaced in place without changing the length.
  for (char16_t& unit : text) {
    if (unit == u'\u202F') unit = u' ';
  }
  return text;
}

// With "24h" and a German fallback locale, the date is written by en_GB rules too, because one
// locale serves both parts.
kf::Text LocaleSettings::formatDateTime(kf::Date date, const kf::TimeZone& zone) const {
  return kf::formatDateStyles(date, dateStyle(), kf::DateStyle::shortStyle,
                              timeFormatLocale().value_or(formattingLocale()), zone);
}

}  // namespace kestrow::rendered
