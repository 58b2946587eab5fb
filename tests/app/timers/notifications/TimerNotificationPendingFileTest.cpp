/*
 * Checks the text form in which pending notifications are stored: what is encoded must decode to
 * equal values, and text of another shape must decode to nothing. The refusals cover the outer
 * object, its version and the single requests, where one bad request makes the whole text fail.
 */
#include <gtest/gtest.h>

#include "app/timers/notifications/TimerNotificationPendingFile.h"

namespace kestrow::timers {
namespace {

const kf::Date storedFire = kf::Date::fromUnix(1'800'000'000);

TEST(TimerNotificationPendingFile, roundTripsRequestsWithTheirValueKinds) {
  // One request fires once and the other daily, so both kinds of trigger are stored. The alarm's
  // own next date lies a day after the date in its user info, which shows that the two are kept
  // apart.
  std::vector<PendingTimerNotification> pending{
      {makeTimerNotificationRequest({"Plan", 4, "5m Tea"}, "Tea", "Plan", storedFire), storedFire},
      {makeAlarmNotificationRequest(
           {"Notes/Day", 1, "07:30"},
           markup::TimerInstantSpec{.shape = markup::TimerInstantSpec::Time{7, 30}, .name = {}},
           "Day", storedFire),
       storedFire.addingSeconds(86400)},
  };
  const std::string text = encodePendingTimerNotifications(pending);
  const auto decoded = decodePendingTimerNotifications(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, pending);
  // 1'800'000'000 is a whole number, yet it must come back as a double and not as an integer.
  EXPECT_TRUE(
      std::holds_alternative<double>((*decoded)[0].request.content.userInfo.at("fireDate")));
  // No requests is a valid file and decodes to an empty list, unlike the empty text below.
  EXPECT_EQ(decodePendingTimerNotifications(encodePendingTimerNotifications({})),
            std::vector<PendingTimerNotification>{});
}

TEST(TimerNotificationPendingFile, refusesWhatIsNoPendingFile) {
  // A valid beginning that the rows complete, so that what follows it decides.
  const std::string request =
      R"({"identifier":"kestrow.timer.a","title":"Alarm","body":"Plan","category":"alarm",)";
  // The last three rows lack a trigger, hold a user info value of kind "bool" and name hour 24,
  // one past the last hour of a day.
  for (const std::string& text : std::vector<std::string>{
           "",
           "[]",
           R"({"version":2,"requests":[]})",
           R"({"version":1})",
           R"({"version":1,"requests":[{}]})",
           R"({"version":1,"requests":[)" + request + R"("nextFireDate":1}]})",
           R"({"version":1,"requests":[)" + request +
               R"("fireDate":1,"nextFireDate":1,"userInfo":{"line":{"bool":true}}}]})",
           R"({"version":1,"requests":[)" + request +
               R"("dailyHour":24,"dailyMinute":0,"nextFireDate":1}]})",
       }) {
    EXPECT_FALSE(decodePendingTimerNotifications(text)) << text;
  }
  // The same beginning with a valid daily time is accepted, so it is not what fails the rows
  // above.
  EXPECT_TRUE(
      decodePendingTimerNotifications(R"({"version":1,"requests":[)" + request +
                                      R"("dailyHour":7,"dailyMinute":30,"nextFireDate":1}]})"));
}

}  // namespace
}  // namespace kestrow::timers
