/*
 * Checks that quote marks follow a locale's language while the grouping and decimal separators
 * follow its number format. `resolve` is tried with locale ids and with ready-made facts, and its
 * answers then serve as the yardstick for `from` and for `current`, which depends on the locale a
 * `ScopedCurrentLocale` sets for its scope.
 */
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/formatting/TypographyLocale.h"
#include "platform/base/CurrentLocale.h"

namespace {

using kestrow::formatting::TypographyLocale;

TEST(TypographyLocale, resolvesQuotesByLanguageAndSeparatorsByNumberFormat) {
  struct Case {
    std::string localeId;
    std::u16string quotes;  // open double, close double, open single, close single
    std::u16string grouping;
    std::u16string decimal;
  };
  // de_CH tells the two sources apart: it has the quotes of de_DE, but groups with U+2019 and uses
  // a point for decimals. ja_JP and the empty id end up with the same values as en_US.
  const Case cases[] = {
      {"de_DE", u"\u201E\u201C\u201A\u2018", u".", u","},
      {"fr_FR", u"\u00AB\u00BB\u2039\u203A", u"\u202F", u","},
      {"en_US", u"\u201C\u201D\u2018\u2019", u",", u"."},
      {"de_CH", u"\u201E\u201C\u201A\u2018", u"\u2019", u"."},
      {"ja_JP", u"\u201C\u201D\u2018\u2019", u",", u"."},
      {"", u"\u201C\u201D\u2018\u2019", u",", u"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.localeId);
    const TypographyLocale locale = TypographyLocale::resolve(c.localeId);
    EXPECT_EQ(std::u16string({locale.openDoubleQuote, locale.closeDoubleQuote,
                              locale.openSingleQuote, locale.closeSingleQuote}),
              c.quotes);
    EXPECT_EQ(locale.groupingSeparator, c.grouping);
    EXPECT_EQ(locale.decimalSeparator, c.decimal);
    EXPECT_EQ(TypographyLocale::from(c.localeId), locale);
  }
}

TEST(TypographyLocale, missingSeparatorsTakeTheDefaults) {
  // The language still decides the quotes when both separators are absent, so this gives French
  // guillemets beside the default "," and ".".
  const TypographyLocale locale = TypographyLocale::resolve(TypographyLocale::LocaleFacts{
      .languageCode = "fr", .groupingSeparator = std::nullopt, .decimalSeparator = std::nullopt});
  EXPECT_EQ(locale.groupingSeparator, u",");
  EXPECT_EQ(locale.decimalSeparator, u".");
  EXPECT_EQ(locale.openDoubleQuote, u'\u00AB');
}

TEST(TypographyLocale, currentFollowsTheFormattingLocale) {
  const kf::ScopedCurrentLocale german("de_AT");
  EXPECT_EQ(TypographyLocale::current(), TypographyLocale::resolve("de_AT"));
  EXPECT_EQ(TypographyLocale::current().openDoubleQuote, u'\u201E');
}

TEST(TypographyLocale, currentFollowsEachChangeOfTheFormattingLocale) {
  // Asked twice under each locale, so that a kept answer is read as well as made.
  for (const char* localeId : {"de_DE", "fr_FR", "de_DE", "de_CH", "en_US"}) {
    SCOPED_TRACE(localeId);
    // de_DE returns after fr_FR, so an answer kept too long would show. de_DE to de_CH changes the
    // separators but not the quotes, which catches an answer kept by language alone.
    const kf::ScopedCurrentLocale scoped(localeId);
    EXPECT_EQ(TypographyLocale::current(), TypographyLocale::resolve(localeId));
    EXPECT_EQ(TypographyLocale::current(), TypographyLocale::resolve(localeId));
  }
}

TEST(TypographyLocale, hashesAllFields) {
  // Five values go in, en_US twice, so four must remain. de_DE and de_CH share their quotes and
  // stay apart by their separators.
  const std::unordered_set<TypographyLocale> locales = {
      TypographyLocale::resolve("de_DE"), TypographyLocale::resolve("de_CH"),
      TypographyLocale::resolve("fr_FR"), TypographyLocale::resolve("en_US"),
      TypographyLocale::resolve("en_US")};
  EXPECT_EQ(locales.size(), 4u);
}

}  // namespace
