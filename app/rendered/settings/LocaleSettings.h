#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/rendered/settings/DefaultsMirror.h"
#include "core/formatting/TypographyLocale.h"
#include "platform/base/Date.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"
#include "platform/base/TimeZone.h"

namespace kf {
class Defaults;
}

namespace kestrow::rendered {

// The quotation marks a note's smart typography uses.
enum class QuoteStyle : uint8_t { english, german, french, straight };

// The user's number separators, quotation marks, date style and clock, read through from the
// application's settings store and never written back (the locale rows of the display settings
// write it). Each key holds "auto" unless the user chose otherwise; "auto" and any text not
// recognised defer to the current formatting locale, except the date style, where they mean
// medium. Matching is exact and case-sensitive. Like `RenderSettings`, every change of the
// store reloads the mirror on a later main-loop turn and only changed properties notify; a
// value set directly lasts until the next reload.
//
// Main thread only; borrows the store, which must outlive the mirror.
class LocaleSettings {
 public:
  // `fallbackLocale` names the locale every automatic choice follows; it is asked on each use,
  // so a change of the user's locale shows without a reload. By default the current
  // formatting locale.
  explicit LocaleSettings(kf::Defaults& store,
                          std::function<std::string()> fallbackLocale = kf::currentLocaleId);
  LocaleSettings(const LocaleSettings&) = delete;
  LocaleSettings& operator=(const LocaleSettings&) = delete;

  // The one instance the application makes, over `appUserDefaults()`; created on first use.
  // Code outside the views reaches the settings through it.
  static LocaleSettings& shared();

  kf::Property<std::string> decimalSeparatorRaw{"auto"};   // "localeDecimalSeparator"
  kf::Property<std::string> groupingSeparatorRaw{"auto"};  // "localeGroupingSeparator"
  kf::Property<std::string> quoteStyleRaw{"auto"};         // "localeQuoteStyle"
  kf::Property<std::string> dateStyleRaw{"auto"};          // "localeDateStyle"
  kf::Property<std::string> timeStyleRaw{"auto"};          // "localeTimeStyle"

  // Re-reads the five keys; only the properties whose value changed notify.
  void reload();

  // "." or ","; otherwise the fallback locale's decimal separator ("." when it has none).
  [[nodiscard]] kf::Text effectiveDecimalSeparator() const;
  // ",", ".", "thin" (U+2009) or "none" (empty); otherwise the fallback locale's grouping
  // separator ("," when it has none).
  [[nodiscard]] kf::Text effectiveGroupingSeparator() const;
  // The chosen style; otherwise by the fallback locale's language: German for "de", French for
  // "fr", English for every other language and for none.
  [[nodiscard]] QuoteStyle resolvedQuoteStyle() const;
  // Quotes and separators to build text with; built afresh on each call, never cached. The two
  // separators are not kept apart: "," for both is what the user gets when they ask for it.
  [[nodiscard]] formatting::TypographyLocale makeTypographyLocale() const;

  // "short", "medium", "long"; anything else medium.
  [[nodiscard]] kf::DateStyle dateStyle() const;
  // The locale automatic choices and absolute dates follow, asked now.
  [[nodiscard]] std::string fallbackLocaleId() const { return fallbackLocale_(); }
  // "12h" gives "en_US", "24h" "en_GB", anything else none (the fallback locale's own clock).
  [[nodiscard]] std::optional<std::string> timeFormatLocale() const;
  // The short time of day in the clock's locale; a narrow no-break space (before AM/PM) becomes
  // a plain space, as users type it.
  [[nodiscard]] kf::Text formatTimeOfDay(kf::Date date,
                                         const kf::TimeZone& zone = kf::TimeZone::current()) const;
  // The date in `dateStyle()` and the short time, in the same locale, as the formatter writes
  // them (narrow no-break spaces stay).
  [[nodiscard]] kf::Text formatDateTime(kf::Date date,
                                        const kf::TimeZone& zone = kf::TimeZone::current()) const;

 private:
  [[nodiscard]] std::string formattingLocale() const;

  std::function<std::string()> fallbackLocale_;
  DefaultsMirror mirror_;
};

// The locale settings a view reads when none was handed to it: the shared instance.
struct LocaleSettingsKey {
  static LocaleSettings& defaultValue() { return LocaleSettings::shared(); }
};

// The four marks of a quote style: open double, close double, open single, close single.
struct QuotationMarks {
  char16_t openDouble;
  char16_t closeDouble;
  char16_t openSingle;
  char16_t closeSingle;

  bool operator==(const QuotationMarks&) const = default;
};
[[nodiscard]] QuotationMarks quotationMarks(QuoteStyle style);

}  // namespace kestrow::rendered
