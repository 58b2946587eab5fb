/*
 * Tests how stored locale choices combine with an automatic locale to give separators, quotation
 * marks, and date and time formats. Raw texts go into the fixture's store, a LocaleSettings is
 * built over it, and the resolved values are read back; absent, "auto" or unknown texts fall back
 * to the automatic choice. Order matters: a mirror that already exists shows a later store change
 * only after settle().
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/rendered/settings/LocaleSettings.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/settings/SettingsStoreFixture.h"

namespace kestrow::rendered {
namespace {

using formatting::TypographyLocale;

class LocaleSettingsTest : public SettingsStoreFixture {
 protected:
  // A mirror whose automatic choices follow `localeId`.
  [[nodiscard]] LocaleSettings settingsIn(std::string localeId) {
    // Captures by copy because the parameter is gone once this returns, while the callback can
    // still be called.
    return LocaleSettings(store_, [localeId] { return localeId; });
  }

  // nullopt removes the key, so a row without a value does not inherit the one the previous row
  // stored.
  void store(const char* key, std::optional<std::string> value) {
    if (value) {
      store_.set(key, *value);
    } else {
      store_.remove(key);
    }
  }
};

// 2026-05-15 09:05:00 UTC.
constexpr kf::Date morning = kf::Date::fromUnix(1778835900);

TEST_F(LocaleSettingsTest, anEmptyStoreReadsAutoEverywhere) {
  // An absent key reads as the text "auto", not as an empty string.
  const LocaleSettings settings(store_);
  for (const auto* property :
       {&settings.decimalSeparatorRaw, &settings.groupingSeparatorRaw, &settings.quoteStyleRaw,
        &settings.dateStyleRaw, &settings.timeStyleRaw}) {
    EXPECT_EQ(property->get(), "auto");
  }
}

TEST_F(LocaleSettingsTest, automaticTypographyFollowsTheFallbackLocale) {
  struct Case {
    const char* locale;
    TypographyLocale expected;
  };
  // The expected values run: opening and closing double quote, opening and closing single quote,
  // grouping separator, decimal separator. French groups digits with U+202F, a narrow no-break
  // space, and ja_JP expects the same set as en_US.
  const Case cases[] = {
      {.locale = "de_DE", .expected = {u'\u201E', u'\u201C', u'\u201A', u'\u2018', u".", u","}},
      {.locale = "fr_FR",
       .expected = {u'\u00AB', u'\u00BB', u'\u2039', u'\u203A', u"\u202F", u","}},
      {.locale = "en_US", .expected = {u'\u201C', u'\u201D', u'\u2018', u'\u2019', u",", u"."}},
      {.locale = "ja_JP", .expected = {u'\u201C', u'\u201D', u'\u2018', u'\u2019', u",", u"."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(settingsIn(c.locale).makeTypographyLocale(), c.expected);
  }
}

TEST_F(LocaleSettingsTest, chosenSeparatorsAndQuotesOverrideTheLocale) {
  struct Case {
    std::optional<std::string> decimal;
    std::optional<std::string> grouping;
    std::optional<std::string> quotes;
    kf::Text expectedDecimal;
    kf::Text expectedGrouping;
    QuoteStyle expectedQuotes;
  };
  // Under de_DE the automatic choices are ",", "." and German quotes.
  const Case cases[] = {
      {".", ",", "english", u".", u",", QuoteStyle::english},
      {",", ".", "french", u",", u".", QuoteStyle::french},
      {",", ",", "straight", u",", u",", QuoteStyle::straight},  // not kept apart
      {std::nullopt, "thin", "german", u",", u"\u2009", QuoteStyle::german},
      {"auto", "none", "auto", u",", u"", QuoteStyle::german},
      {"comma", "space", "English", u",", u".", QuoteStyle::german},  // unknown: automatic
  };
  // In the last row "comma" and "space" are not accepted spellings and "English" fails on its
  // capital, so all three fall back to de_DE. "none" differs from automatic: it gives an empty
  // grouping separator, where the fallback would give ".".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grouping.value_or("(absent)"));
    store("localeDecimalSeparator", c.decimal);
    store("localeGroupingSeparator", c.grouping);
    store("localeQuoteStyle", c.quotes);
    // Built anew after the three writes, since an older mirror would still show the previous row.
    const LocaleSettings settings = settingsIn("de_DE");
    EXPECT_EQ(settings.effectiveDecimalSeparator(), c.expectedDecimal);
    EXPECT_EQ(settings.effectiveGroupingSeparator(), c.expectedGrouping);
    EXPECT_EQ(settings.resolvedQuoteStyle(), c.expectedQuotes);
    // The assembled locale has to agree with the separate getters, so both paths must resolve the
    // stored texts alike.
    const TypographyLocale typography = settings.makeTypographyLocale();
    EXPECT_EQ(typography.openDoubleQuote, quotationMarks(c.expectedQuotes).openDouble);
    EXPECT_EQ(typography.closeSingleQuote, quotationMarks(c.expectedQuotes).closeSingle);
    EXPECT_EQ(typography.groupingSeparator, c.expectedGrouping);
    EXPECT_EQ(typography.decimalSeparator, c.expectedDecimal);
  }
}

TEST_F(LocaleSettingsTest, dateAndTimeStylesMapTheirTexts) {
  // Each text goes into both keys, so a valid value for one also serves as an unknown value for
  // the other. "short" gives a short date but no time locale; "12h" gives en_US times and the
  // medium date. "24H" matches neither, as case counts.
  const struct {
    const char* stored;
    kf::DateStyle dateStyle;
    std::optional<std::string> timeLocale;
  } cases[] = {
      {"short", kf::DateStyle::shortStyle, std::nullopt},
      {"long", kf::DateStyle::longStyle, std::nullopt},
      {"full", kf::DateStyle::mediumStyle, std::nullopt},
      {"12h", kf::DateStyle::mediumStyle, "en_US"},
      {"24h", kf::DateStyle::mediumStyle, "en_GB"},
      {"24H", kf::DateStyle::mediumStyle, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    store_.set("localeDateStyle", std::string(c.stored));
    store_.set("localeTimeStyle", std::string(c.stored));
    const LocaleSettings settings = settingsIn("de_DE");
    EXPECT_EQ(settings.dateStyle(), c.dateStyle);
    EXPECT_EQ(settings.timeFormatLocale(), c.timeLocale);
  }
}

TEST_F(LocaleSettingsTest, timeOfDayTakesAPlainSpaceWhereDateAndTimeKeepTheNarrowOne) {
  const kf::TimeZone utc = kf::TimeZone::utc();
  store_.set("localeTimeStyle", std::string("12h"));
  const LocaleSettings twelveHour = settingsIn("de_DE");
  // The 12-hour style formats with en_US, whose text has U+202F before AM. The time alone must
  // come out with an ordinary space, while the combined form below keeps the narrow one.
  EXPECT_EQ(twelveHour.formatTimeOfDay(morning, utc), u"9:05 AM");
  const kf::Text dateTime = twelveHour.formatDateTime(morning, utc);
  EXPECT_NE(dateTime.find(u"9:05\u202FAM"), kf::Text::npos) << kf::toUtf8(dateTime);

  store_.set("localeTimeStyle", std::string("24h"));
  store_.set("localeDateStyle", std::string("short"));
  const LocaleSettings twentyFourHour = settingsIn("en_US");
  EXPECT_EQ(twentyFourHour.formatTimeOfDay(morning, utc), u"09:05");
  // The day-first date shows that "24h" brings in en_GB for the date as well, although the
  // automatic locale is en_US.
  EXPECT_EQ(twentyFourHour.formatDateTime(morning, utc), u"15/05/2026, 09:05");

  store_.remove("localeTimeStyle");
  // With no stored style the automatic locale picks the clock, and de_DE gives 24 hours with a
  // leading zero.
  EXPECT_EQ(settingsIn("de_DE").formatTimeOfDay(morning, utc), u"09:05");
}

TEST_F(LocaleSettingsTest, aChangedQuoteStyleShowsAfterTheReloadTurn) {
  LocaleSettings settings = settingsIn("en_US");
  int notifications = 0;
  settings.quoteStyleRaw.changed().connect([&notifications] { ++notifications; });
  store_.set("localeQuoteStyle", std::string("german"));
  // The store already holds "german", but the mirror has not reloaded, so the en_US mark is still
  // expected.
  EXPECT_EQ(settings.makeTypographyLocale().openDoubleQuote, u'\u201C');
  settle();
  EXPECT_EQ(settings.makeTypographyLocale().openDoubleQuote, u'\u201E');
  store_.set("localeDateStyle", std::string("auto"));
  settle();
  // The one notification comes from the quote style; writing the date style must not signal
  // listeners of quoteStyleRaw.
  EXPECT_EQ(notifications, 1);
}

}  // namespace
}  // namespace kestrow::rendered
