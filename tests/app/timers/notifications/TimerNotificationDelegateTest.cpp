/*
 * Covers the two ways back from a shown notification: how it is presented while a note is open,
 * and how a response is read from user info or from an action's GVariant target. Both readers must
 * yield complete data or nothing, so the tests start from a complete set of values and spoil one
 * thing at a time. The tests share no state beyond `completeInfo`, which builds a new map for each
 * call.
 */
#include <gtest/gtest.h>

#include "app/timers/notifications/TimerNotificationDelegate.h"

namespace kestrow::timers {
namespace {

// The value types matter as much as the keys: text for the path, content and kind, a 64-bit
// integer for the line and a double for the date.
NotificationUserInfo completeInfo() {
  return {{"vaultPath", std::string("Plan")},
          {"line", int64_t{4}},
          {"content", std::string("5m")},
          {"kind", std::string("timer")},
          {"fireDate", 1.0}};
}

TEST(TimerPresentationOptions, onlyATimerOfTheOpenNoteJustChimes) {
  struct Case {
    std::optional<std::string> kind;
    std::optional<std::string> path;
    std::optional<std::string> open;
    TimerPresentationOptions expected;
  };
  // The first row is the one that gives sound alone. Each later row changes a single input of it,
  // so each condition is shown to be needed: the kind, the note's path and the open note.
  const std::vector<Case> cases{
      {"timer", "Plan", "Plan", soundOnly},
      {"timer", "Plan", "Other", bannerListAndSound},
      {"timer", "Plan", std::nullopt, bannerListAndSound},
      {"timer", std::nullopt, "Plan", bannerListAndSound},
      {"alarm", "Plan", "Plan", bannerListAndSound},
      {std::nullopt, "Plan", "Plan", bannerListAndSound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timerPresentationOptions(c.kind, c.path, c.open), c.expected)
        << c.kind.value_or("-") << " " << c.open.value_or("-");
  }
}

TEST(TimerNotificationResponseData, readsCompleteUserInfoAndDropsBadOnes) {
  const auto data = timerNotificationResponseDataFrom(completeInfo(), "restart");
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, (shell::TimerNotificationResponseData{.actionIdentifier = "restart",
                                                         .vaultPath = u"Plan",
                                                         .lineNumber = 4,
                                                         .content = "5m",
                                                         .kind = "timer"}));
  // An empty optional means that the key is removed, a filled one that its value is replaced.
  // "line" as the text "4" is refused, not parsed.
  const std::vector<std::pair<std::string, std::optional<NotificationValue>>> spoilers{
      {"kind", std::string("other")}, {"line", std::string("4")}, {"vaultPath", int64_t{1}},
      {"content", std::nullopt},      {"line", std::nullopt},     {"kind", std::nullopt},
  };
  for (const auto& [key, value] : spoilers) {
    NotificationUserInfo info = completeInfo();
    if (value) {
      info[key] = *value;
    } else {
      info.erase(key);
    }
    EXPECT_FALSE(timerNotificationResponseDataFrom(info, "open")) << key;
  }
  // User info may carry the line as a double, and 7.0 reads as 7. The action target below is
  // stricter and refuses 4.0.
  NotificationUserInfo floatLine = completeInfo();
  floatLine["line"] = 7.0;
  EXPECT_EQ(timerNotificationResponseDataFrom(floatLine, "open")->lineNumber, 7);
}

TEST(TimerResponseActionTarget, roundTripsAndRefusesWhatThisProgramNeverSends) {
  // Sinking turns a floating reference into one that the test holds until the unref below.
  GVariant* target = g_variant_ref_sink(timerResponseActionTarget(completeInfo(), "open"));
  const auto data = timerResponseFromActionTarget(target);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->actionIdentifier, "open");
  EXPECT_EQ(data->vaultPath, u"Plan");
  EXPECT_EQ(data->lineNumber, 4);
  g_variant_unref(target);

  // In order: a bare string in place of a dictionary, the action alone, everything but the action,
  // the line as text, the line as a double, an unknown kind and an action that is a number.
  const std::vector<const char*> refused{
      "'open'",
      "{'action': <'open'>}",
      "{'vaultPath': <'Plan'>, 'line': <int64 4>, 'content': <'5m'>, 'kind': <'timer'>}",
      "{'action': <'open'>, 'vaultPath': <'Plan'>, 'line': <'4'>, 'content': <'5m'>, "
      "'kind': <'timer'>}",
      "{'action': <'open'>, 'vaultPath': <'Plan'>, 'line': <4.0>, 'content': <'5m'>, "
      "'kind': <'timer'>}",
      "{'action': <'open'>, 'vaultPath': <'Plan'>, 'line': <int64 4>, 'content': <'5m'>, "
      "'kind': <'other'>}",
      "{'action': <7>, 'vaultPath': <'Plan'>, 'line': <int64 4>, 'content': <'5m'>, "
      "'kind': <'timer'>}",
  };
  for (const char* text : refused) {
    // No expected type is given, so the text itself sets each value's type: `<int64 4>` is a
    // 64-bit integer and `<4.0>` a double.
    GVariant* value = g_variant_ref_sink(g_variant_parse(nullptr, text, nullptr, nullptr, nullptr));
    ASSERT_NE(value, nullptr) << text;
    EXPECT_FALSE(timerResponseFromActionTarget(value)) << text;
    g_variant_unref(value);
  }
  // A null target counts as no response, so callers need not test for it first.
  EXPECT_FALSE(timerResponseFromActionTarget(nullptr));
}

}  // namespace
}  // namespace kestrow::timers
