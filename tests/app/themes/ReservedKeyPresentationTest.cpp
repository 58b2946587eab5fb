/*
 * Checks how a metadata key and value become a chip's text, colour and symbol. The colour is
 * tested in two steps: the theme field that is picked, then the colour a theme holds in that
 * field, with distinctTheme giving each of those fields a value of its own. The chip tests also
 * set the locale, a fixed clock and a calendar zone before the call, so the dates they expect
 * don't follow the machine or the day.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/themes/ReservedKeyPresentation.h"
#include "platform/base/Clock.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/TimeZone.h"

namespace kestrow::themes {
namespace {

using Semantic = markup::ReservedMetadataKey::Semantic;

// The fallback theme with the seven chip colours made distinct, so a chip that picks the
// wrong field cannot pass by two fields happening to share a colour.
Theme distinctTheme() {
  // Only the fields assigned here are replaced; the rest keep their fallback values. A new
  // ThemeColorField needs its own grey level too, or a chip that wrongly picks it might match
  // another field's colour.
  Theme theme = Theme::fallback();
  const auto grey = [](double level) {
    return PlatformColor(kf::Rgba{.red = level, .green = level, .blue = level, .alpha = 1.0});
  };
  theme.task = grey(0.1);
  theme.highlight = grey(0.2);
  theme.find = grey(0.3);
  theme.completionSuccess = grey(0.4);
  theme.completionFailure = grey(0.5);
  theme.secondary = grey(0.6);
  theme.tertiary = grey(0.7);
  return theme;
}

// 2025-03-01T12:00:00Z.
constexpr kf::Date march1Noon = kf::Date::fromUnix(1740830400.0);

TEST(ReservedKeyPresentation, statusWordsPickTheirColourByWholeLowerCasedValue) {
  struct Case {
    kf::Text value;
    ThemeColorField expected;
  };
  // The value is lower-cased but not trimmed: "DONE" becomes "done" and matches, while " done"
  // keeps its space, matches no word and falls to secondary. The hyphen counts as well, so
  // "in-progress" gives task but "in progress" gives secondary.
  const std::vector<Case> cases{
      {.value = u"Done", .expected = ThemeColorField::completionSuccess},
      {.value = u"DONE", .expected = ThemeColorField::completionSuccess},
      {.value = u"shipped", .expected = ThemeColorField::completionSuccess},
      {.value = u" done", .expected = ThemeColorField::secondary},
      {.value = u"done ", .expected = ThemeColorField::secondary},
      {.value = u"WIP", .expected = ThemeColorField::highlight},
      {.value = u"Draft", .expected = ThemeColorField::highlight},
      {.value = u"in-progress", .expected = ThemeColorField::task},
      {.value = u"in progress", .expected = ThemeColorField::secondary},
      {.value = u"Doing", .expected = ThemeColorField::task},
      {.value = u"Blocked", .expected = ThemeColorField::find},
      {.value = u"waiting", .expected = ThemeColorField::find},
      {.value = u"Canceled", .expected = ThemeColorField::completionFailure},
      {.value = u"cancelled", .expected = ThemeColorField::completionFailure},
      {.value = u"DROPPED", .expected = ThemeColorField::completionFailure},
      {.value = u"", .expected = ThemeColorField::secondary},
      {.value = u"later", .expected = ThemeColorField::secondary},
  };
  const Theme theme = distinctTheme();
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.value));
    EXPECT_EQ(ReservedKeyPresentation::statusColorField(c.value), c.expected);
    // Both entry points must agree: the field expected on the line above, looked up in the theme,
    // is the colour expected here.
    EXPECT_EQ(ReservedKeyPresentation::statusColor(c.value, theme), themeColor(theme, c.expected));
  }
}

TEST(ReservedKeyPresentation, themeColorReadsTheNamedField) {
  const Theme theme = distinctTheme();
  // Here themeColor is checked against the theme's own members. Other tests use it to work out
  // their expected colours, so a wrong mapping could go unseen there.
  EXPECT_EQ(themeColor(theme, ThemeColorField::task), theme.task);
  EXPECT_EQ(themeColor(theme, ThemeColorField::highlight), theme.highlight);
  EXPECT_EQ(themeColor(theme, ThemeColorField::find), theme.find);
  EXPECT_EQ(themeColor(theme, ThemeColorField::completionSuccess), theme.completionSuccess);
  EXPECT_EQ(themeColor(theme, ThemeColorField::completionFailure), theme.completionFailure);
  EXPECT_EQ(themeColor(theme, ThemeColorField::secondary), theme.secondary);
  EXPECT_EQ(themeColor(theme, ThemeColorField::tertiary), theme.tertiary);
}

TEST(ReservedKeyPresentation, chipsShowTheKeyAsWrittenWithTheirMeaningsForm) {
  struct Case {
    kf::Text key;
    kf::Text value;
    kf::Text text;
    ThemeColorField color;
  };
  // Unlike a status word, a priority is read without its surrounding whitespace: " low\t" gives
  // P3. An empty value depends on the meaning: status gives an empty text, priority and deadline
  // keep the space after the key, and project and tags show the key alone.
  const std::vector<Case> cases{
      // Status shows the value alone.
      {.key = u"status", .value = u"Blocked", .text = u"Blocked", .color = ThemeColorField::find},
      {.key = u"Status",
       .value = u"Done",
       .text = u"Done",
       .color = ThemeColorField::completionSuccess},
      {.key = u"status", .value = u"", .text = u"", .color = ThemeColorField::secondary},
      // Priority: parsed levels, else the pair as written.
      {.key = u"priority", .value = u"high", .text = u"P1", .color = ThemeColorField::highlight},
      {.key = u"priority", .value = u"2", .text = u"P2", .color = ThemeColorField::secondary},
      {.key = u"PRIORITY", .value = u" low\t", .text = u"P3", .color = ThemeColorField::tertiary},
      {.key = u"priority",
       .value = u"urgent",
       .text = u"priority urgent",
       .color = ThemeColorField::secondary},
      {.key = u"priority", .value = u"", .text = u"priority ", .color = ThemeColorField::secondary},
      // Dates: the medium date in the context's zone, else the value as written.
      {.key = u"due",
       .value = u"2025-03-01",
       .text = u"due Mar 1, 2025",
       .color = ThemeColorField::secondary},
      {.key = u"due",
       .value = u"someday",
       .text = u"due someday",
       .color = ThemeColorField::secondary},
      {.key = u"Due",
       .value = u"someday",
       .text = u"Due someday",
       .color = ThemeColorField::secondary},
      {.key = u"deadline", .value = u"", .text = u"deadline ", .color = ThemeColorField::secondary},
      {.key = u"Deadline",
       .value = u"tomorrow",
       .text = u"Deadline Mar 2, 2025",
       .color = ThemeColorField::secondary},
      // An alias is its key's meaning, shown as written: "start" stands for "when".
      {.key = u"Start",
       .value = u"2025-12-24",
       .text = u"Start Dec 24, 2025",
       .color = ThemeColorField::secondary},
      // Other reserved meanings and plain keys: "key value", or the key alone.
      {.key = u"colour",
       .value = u"blue",
       .text = u"colour blue",
       .color = ThemeColorField::secondary},
      {.key = u"project", .value = u"", .text = u"project", .color = ThemeColorField::secondary},
      {.key = u"Tags", .value = u"", .text = u"Tags", .color = ThemeColorField::secondary},
      {.key = u"tags", .value = u"a, b", .text = u"tags a, b", .color = ThemeColorField::secondary},
      // Not a status key, so no status colour for a status word.
      {.key = u"state",
       .value = u"done",
       .text = u"state done",
       .color = ThemeColorField::secondary},
  };

  // Must stay in scope through the loop, since the month names and the order of the medium date
  // follow the current locale.
  const kf::ScopedCurrentLocale english("en_US");
  const kf::FakeClock clock(march1Noon);
  // The context holds the clock's address, so the clock is declared first and outlives it.
  // "tomorrow" is counted from this clock: noon on March 1 in UTC leads to "Mar 2, 2025".
  const markup::MetadataDateContext context{
      .clock = &clock, .calendar = kf::Calendar::gregorian(kf::TimeZone::utc())};
  const Theme theme = distinctTheme();
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.key) + ": " + kf::toUtf8(c.value));
    EXPECT_EQ(ReservedKeyPresentation::chip(c.key, c.value, context),
              (MetadataChip{.text = c.text, .color = c.color}));
    // The same text as the chip's, but with the field already turned into the theme's colour.
    EXPECT_EQ(ReservedKeyPresentation::presentation(c.key, c.value, theme, context),
              (ChipPresentation{.text = c.text, .color = themeColor(theme, c.color)}));
  }
}

TEST(ReservedKeyPresentation, datesFollowTheLocaleAndShowTheWrittenDayInFarZones) {
  // This one instant falls on different local days: 12:00 UTC is 02:00 on March 2 at UTC+14 and
  // 01:00 on March 1 at UTC-11. The rows still expect March 1, because the day comes from the
  // written value, not from the clock.
  const kf::FakeClock clock(march1Noon);
  struct Case {
    std::string locale;
    std::string zone;
    kf::Text text;
  };
  // A bare day is noon of that day in the reading zone; formatted in another zone it could
  // turn into the day before or after (UTC+14, UTC-11).
  const std::vector<Case> cases{
      {.locale = "en_US", .zone = "Pacific/Kiritimati", .text = u"due Mar 1, 2025"},
      {.locale = "en_US", .zone = "Pacific/Pago_Pago", .text = u"due Mar 1, 2025"},
      {.locale = "de_DE", .zone = "Europe/Berlin", .text = u"due 01.03.2025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale + " " + c.zone);
    const kf::ScopedCurrentLocale locale(c.locale);
    const std::optional<kf::TimeZone> zone = kf::TimeZone::named(c.zone);
    // The zone is dereferenced just below, so an unknown name must end the test here.
    ASSERT_TRUE(zone);
    // The scoped locale and zone last for one pass of the loop, so a row's settings don't outlive
    // it.
    const kf::ScopedCurrentTimeZone current(*zone);
    const markup::MetadataDateContext context{.clock = &clock,
                                              .calendar = kf::Calendar::gregorian(*zone)};
    EXPECT_EQ(ReservedKeyPresentation::chip(u"due", u"2025-03-01", context).text, c.text);
  }
}

TEST(ReservedKeyPresentation, everyMeaningHasASymbolAndOnlyTextMeaningsShareOne) {
  EXPECT_EQ(ReservedKeyPresentation::icon(Semantic::tags), u"tag");
  EXPECT_EQ(ReservedKeyPresentation::icon(Semantic::aliases), u"text.alignleft");
  EXPECT_EQ(ReservedKeyPresentation::icon(Semantic::description), u"text.alignleft");
  EXPECT_EQ(ReservedKeyPresentation::icon(Semantic::deadline), u"hourglass.bottomhalf.filled");

  std::set<kf::Text> distinct;
  for (const Semantic semantic : markup::ReservedMetadataKey::allSemantics()) {
    const kf::TextView symbol = ReservedKeyPresentation::icon(semantic);
    EXPECT_FALSE(symbol.empty());
    distinct.emplace(symbol);
  }
  // One less than the number of meanings, because aliases and description share "text.alignleft"
  // and no other symbol may repeat. With 10 meanings, 9 symbols are expected; an eleventh that
  // reused a symbol would leave 9 where 10 are wanted.
  EXPECT_EQ(distinct.size(), markup::ReservedMetadataKey::allSemantics().size() - 1);
}

}  // namespace
}  // namespace kestrow::themes
