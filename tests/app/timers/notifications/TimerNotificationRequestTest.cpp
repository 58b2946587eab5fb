/*
 * Checks the pure functions that turn a timer or an alarm into a notification request, and those
 * that read a request back. A request's identifier comes from the note's path, the line and the
 * content, while its user info repeats these as typed values, from which ownership and the due
 * date are later read. The last test covers the choice of the next time of day, including the two
 * days a year when the clocks change. No loop, clock or centre is needed, as each function works
 * on its arguments.
 */
#include <gtest/gtest.h>

#include "app/timers/notifications/TimerNotificationRequest.h"
#include "platform/base/Calendar.h"
#include "platform/base/TimeZone.h"

namespace kestrow::timers {
namespace {

using Key = editor::NoteSessionState::TimerKey;
using Spec = markup::TimerInstantSpec;

// 2027-01-15 08:00:00 UTC.
const kf::Date fire = kf::Date::fromUnix(1'800'000'000);

TEST(TimerNotificationIdentifier, digestsThePathTheLineAndTheContentApartByNuls) {
  // The whole digest is fixed here because identifiers are compared with those of requests already
  // pending. If the digest changed, those requests would no longer match their timers.
  EXPECT_EQ(timerNotificationIdentifier({"Plan", 4, "5m"}),
            "kestrow.timer.95a18821bb5f7f6254c68f5285f70f596947ad8293b2e872d31b05e72583beb1");
  // The same letters divided differently between path and content must not meet in one identifier.
  EXPECT_NE(timerNotificationIdentifier({"ab", 1, "c"}),
            timerNotificationIdentifier({"a", 1, "bc"}));
  EXPECT_NE(timerNotificationIdentifier({"Plan", 4, "5m"}),
            timerNotificationIdentifier({"Plan", 5, "5m"}));
  // The length is passed because the literal starts with a NUL, which would otherwise end the
  // string at once. Bytes below 16 keep their leading zero.
  EXPECT_EQ(hexDigestString(std::string("\x00\x0f\xff", 3)),
            (std::vector<std::string>{"00", "0f", "ff"}));
}

TEST(TimerNotificationRequest, timerCarriesTypedUserInfoAndFiresOnce) {
  const auto request = makeTimerNotificationRequest({"Plan", 4, "5m Tea"}, "Tea", "Plan", fire);
  EXPECT_EQ(request.identifier, timerNotificationIdentifier({"Plan", 4, "5m Tea"}));
  EXPECT_EQ(request.content.title, "Timer finished");
  EXPECT_EQ(request.content.categoryIdentifier, "timer");
  const auto& info = request.content.userInfo;
  EXPECT_EQ(info.size(), 5u);
  EXPECT_EQ(info.at("vaultPath"), NotificationValue{std::string("Plan")});
  EXPECT_EQ(info.at("line"), NotificationValue{int64_t{4}});
  EXPECT_EQ(info.at("content"), NotificationValue{std::string("5m Tea")});
  EXPECT_EQ(info.at("kind"), NotificationValue{std::string("timer")});
  // The alternative is checked first, as `std::get` throws when the variant holds another type.
  ASSERT_TRUE(std::holds_alternative<double>(info.at("fireDate")));
  EXPECT_EQ(std::get<double>(info.at("fireDate")), 1'800'000'000.0);
  EXPECT_EQ(request.trigger.fireDate, fire);
  EXPECT_FALSE(request.trigger.repeats());
}

TEST(TimerNotificationRequest, bodyIsTheLabelWithTheTitleAsSubtitleOrTheTitleAlone) {
  struct Case {
    std::optional<std::string> label;
    std::string body;
    std::optional<std::string> subtitle;
  };
  // An empty label counts as none: the title moves up into the body and no subtitle is left to
  // repeat it.
  for (const Case& c : std::vector<Case>{{"Tea", "Tea", "Plan"},
                                         {"", "Plan", std::nullopt},
                                         {std::nullopt, "Plan", std::nullopt}}) {
    const auto timer = makeTimerNotificationRequest({"Plan", 1, "5m"}, c.label, "Plan", fire);
    EXPECT_EQ(timer.content.body, c.body);
    EXPECT_EQ(timer.content.subtitle, c.subtitle);
    Spec instant{.shape = Spec::Time{7, 30}, .name = std::nullopt};
    // A missing label leaves the name unset, while an empty one becomes an empty name, so the
    // alarm meets the same three cases as the timer.
    if (c.label) instant.name = kf::toUtf16(*c.label);
    const auto alarm = makeAlarmNotificationRequest({"Plan", 1, "7:30"}, instant, "Plan", fire);
    EXPECT_EQ(alarm.content.body, c.body);
    EXPECT_EQ(alarm.content.subtitle, c.subtitle);
  }
}

TEST(TimerNotificationRequest, timeOfDayAlarmRepeatsDailyAndDatedAlarmFiresOnce) {
  // A time without a date goes into `dailyTime` and leaves the trigger's `fireDate` empty, so code
  // that needs the first due date has to take it from the user info, as `requestFireDate` does.
  const auto daily = makeAlarmNotificationRequest(
      {"Plan", 2, "07:30"}, Spec{.shape = Spec::Time{7, 30}, .name = std::nullopt}, "Plan", fire);
  EXPECT_EQ(daily.content.title, "Alarm");
  EXPECT_EQ(daily.content.categoryIdentifier, "alarm");
  EXPECT_TRUE(daily.trigger.repeats());
  EXPECT_EQ(daily.trigger.dailyTime, (Spec::Time{7, 30}));
  EXPECT_FALSE(daily.trigger.fireDate);
  EXPECT_EQ(requestFireDate(daily), 1'800'000'000.0);

  // With a date in the shape, the moment passed in becomes the trigger's date and nothing repeats.
  const auto dated = makeAlarmNotificationRequest(
      {"Plan", 2, "2027-01-15"}, Spec{.shape = Spec::Date{2027, 1, 15}, .name = std::nullopt},
      "Plan", fire);
  EXPECT_FALSE(dated.trigger.repeats());
  EXPECT_EQ(dated.trigger.fireDate, fire);
}

TEST(TimerNotificationRequest, categoriesOfferRestartAndOpenForTimersAndOpenForAlarms) {
  // The category identifiers equal the `categoryIdentifier` values of the requests, and the order
  // of the actions is part of what is checked.
  const auto categories = timerNotificationCategories();
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].identifier, "timer");
  ASSERT_EQ(categories[0].actions.size(), 2u);
  EXPECT_EQ(categories[0].actions[0], (TimerNotificationAction{"restart", "Restart", false}));
  EXPECT_EQ(categories[0].actions[1], (TimerNotificationAction{"open", "Open note", true}));
  EXPECT_EQ(categories[1].identifier, "alarm");
  EXPECT_EQ(categories[1].actions,
            (std::vector<TimerNotificationAction>{{"open", "Open note", true}}));
}

TEST(TimerNotificationRequest, ownershipNeedsThePrefixAndTheNotesPathAsText) {
  const auto request = makeTimerNotificationRequest({"Plan", 1, "5m"}, std::nullopt, "Plan", fire);
  EXPECT_EQ(ownedTimerIdentifier(request, "Plan"), request.identifier);
  EXPECT_EQ(ownedTimerIdentifier(request, "Other"), std::nullopt);
  // The path still fits, so the missing prefix alone decides.
  auto foreign = request;
  foreign.identifier = "other.95a1";
  EXPECT_EQ(ownedTimerIdentifier(foreign, "Plan"), std::nullopt);
  // The prefix fits here, but a path that is a number, or absent as in the next case, shows no
  // owner.
  auto untyped = request;
  untyped.content.userInfo["vaultPath"] = int64_t{3};
  EXPECT_EQ(ownedTimerIdentifier(untyped, "Plan"), std::nullopt);
  auto pathless = request;
  pathless.content.userInfo.erase("vaultPath");
  EXPECT_EQ(ownedTimerIdentifier(pathless, "Plan"), std::nullopt);
}

TEST(TimerNotificationRequest, fireDateIsReadOnlyAsANumber) {
  auto request = makeTimerNotificationRequest({"Plan", 1, "5m"}, std::nullopt, "Plan", fire);
  EXPECT_EQ(requestFireDate(request), 1'800'000'000.0);
  // Text in place of the number gives no date, the same as a missing entry. It is neither parsed
  // nor an error.
  request.content.userInfo["fireDate"] = std::string("soon");
  EXPECT_EQ(requestFireDate(request), std::nullopt);
  request.content.userInfo.erase("fireDate");
  EXPECT_EQ(requestFireDate(request), std::nullopt);
}

TEST(NextDailyOccurrence, takesTodayWhenAheadElseTomorrowAcrossDaylightSavingChanges) {
  const auto zone = kf::TimeZone::named("Europe/Berlin");
  ASSERT_TRUE(zone);
  const kf::Calendar calendar = kf::Calendar::gregorian(*zone);
  // Dereferences the result directly, so the tests may only name local times that the calendar can
  // resolve.
  const auto at = [&](int y, int mo, int d, int h, int mi) {
    return *calendar.date(y, mo, d, h, mi);
  };
  EXPECT_EQ(nextDailyOccurrence({7, 30}, at(2026, 6, 1, 6, 0), calendar), at(2026, 6, 1, 7, 30));
  // A time equal to now counts as past, so the alarm moves to the next day and does not fire at
  // once.
  EXPECT_EQ(nextDailyOccurrence({7, 30}, at(2026, 6, 1, 7, 30), calendar), at(2026, 6, 2, 7, 30));
  // 2026-03-29 skips 02:00-03:00: 02:30 comes as 03:30, keeping its minutes.
  const auto skipped = nextDailyOccurrence({2, 30}, at(2026, 3, 29, 0, 0), calendar);
  ASSERT_TRUE(skipped);
  // Midnight is still winter time, 23:00 UTC on the 28th. Two and a half hours on it is 01:30 UTC,
  // which summer time shows as 03:30.
  EXPECT_EQ(skipped->unixTime(), at(2026, 3, 29, 0, 0).unixTime() + 2.5 * 3600);
  // 2026-10-25 repeats 02:00-03:00: the first occurrence counts.
  const auto repeated = nextDailyOccurrence({2, 30}, at(2026, 10, 25, 0, 0), calendar);
  ASSERT_TRUE(repeated);
  // Midnight is summer time, 22:00 UTC on the 24th, so 2.5 hours lead to the first 02:30. The
  // second one would be 3.5 hours away.
  EXPECT_EQ(repeated->unixTime(), at(2026, 10, 25, 0, 0).unixTime() + 2.5 * 3600);
}

}  // namespace
}  // namespace kestrow::timers
