#include "core/formatting/TypographyLocale.h"

#include <optional>
#include <string>
#include <utility>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

#include "platform/base/CurrentLocale.h"

namespace kestrow::formatting {

namespace {

// The symbol of the locale's number formatting, or nothing when ICU gives none.
std::optional<kf::Text> numberSymbol(const icu::DecimalFormatSymbols& symbols,
                                     icu::DecimalFormatSymbols::ENumberFormatSymbol symbol) {
  const icu::UnicodeString& text = symbols.getConstSymbol(symbol);
  if (text.isEmpty()) return std::nullopt;
  return kf::Text(text.getBuffer(), static_cast<size_t>(text.length()));
}

TypographyLocale::LocaleFacts factsOf(std::string_view localeId) {
  TypographyLocale::LocaleFacts facts;
  const icu::Locale locale(std::string(localeId).c_str());
  if (locale.isBogus()) return facts;
  facts.languageCode = locale.getLanguage();
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return facts;
  facts.groupingSeparator =
      numberSymbol(symbols, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
  facts.decimalSeparator =
      numberSymbol(symbols, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
  return facts;
}

}  // namespace

TypographyLocale TypographyLocale::resolve(const LocaleFacts& facts) {
  TypographyLocale locale;  // the English marks
  if (facts.languageCode == "de") {
    locale.openDoubleQuote = u'\u201E';
    locale.closeDoubleQuote = u'\u201C';
    locale.openSingleQuote = u'\u201A';
    locale.closeSingleQuote = u'\u2018';
  } else if (facts.languageCode == "fr") {
    locale.openDoubleQuote = u'\u00AB';
    locale.closeDoubleQuote = u'\u00BB';
    locale.openSingleQuote = u'\u2039';
    locale.closeSingleQuote = u'\u203A';
  }
  locale.groupingSeparator = facts.groupingSeparator.value_or(u",");
  locale.decimalSeparator = facts.decimalSeparator.value_or(u".");
  return locale;
}

TypographyLocale TypographyLocale::resolve(std::string_view localeId) {
  // ICU builds the locale's number symbols each time, and the answer follows the id alone: the
  // last one is kept, per thread (every row the rendered pane makes asks for the same id). The
  // empty id names ICU's default locale, which may change: it is resolved every time.
  if (localeId.empty()) return resolve(factsOf(localeId));
  thread_local std::optional<std::pair<std::string, TypographyLocale>> last;
  if (!last || last->first != localeId) {
    TypographyLocale locale = resolve(factsOf(localeId));
    last.emplace(std::string(localeId), std::move(locale));
  }
  return last->second;
}

TypographyLocale TypographyLocale::from(std::string_view localeId) { return resolve(localeId); }

TypographyLocale TypographyLocale::current() {
  // Kept by `resolve` until the current locale changes.
  return resolve(kf::currentLocaleId());
}

}  // namespace kestrow::formatting

std::size_t std::hash<kestrow::formatting::TypographyLocale>::operator()(
    const kestrow::formatting::TypographyLocale& locale) const noexcept {
  std::size_t seed = 0;
  const auto mix = [&seed](std::size_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
  };
  for (const char16_t quote : {locale.openDoubleQuote, locale.closeDoubleQuote,
                               locale.openSingleQuote, locale.closeSingleQuote}) {
    mix(std::hash<char16_t>{}(quote));
  }
  mix(std::hash<kf::Text>{}(locale.groupingSeparator));
  mix(std::hash<kf::Text>{}(locale.decimalSeparator));
  return seed;
}
