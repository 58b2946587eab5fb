#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/editor/NoteSessionState.h"
#include "core/markup/TimerInstantSpec.h"
#include "platform/base/Calendar.h"
#include "platform/base/Date.h"

namespace kestrow::timers {

// One value of a notification's user info: text, a whole number or a 64-bit float.
using NotificationValue = std::variant<std::string, int64_t, double>;
using NotificationUserInfo = std::map<std::string, NotificationValue>;

// When a request fires: once at `fireDate`, or every day at `dailyTime` (hour and minute only).
struct TimerNotificationTrigger {
  std::optional<kf::Date> fireDate;
  std::optional<markup::TimerInstantSpec::Time> dailyTime;

  [[nodiscard]] bool repeats() const { return dailyTime.has_value(); }
  bool operator==(const TimerNotificationTrigger&) const = default;
};

struct TimerNotificationContent {
  std::string title;
  std::string body;
  std::optional<std::string> subtitle;
  // Every timer notification plays the desktop's default sound.
  bool playsDefaultSound = true;
  std::string categoryIdentifier;
  NotificationUserInfo userInfo;
  bool operator==(const TimerNotificationContent&) const = default;
};

struct TimerNotificationRequest {
  std::string identifier;
  TimerNotificationContent content;
  TimerNotificationTrigger trigger;
  bool operator==(const TimerNotificationRequest&) const = default;
};

struct TimerNotificationAction {
  std::string identifier;
  std::string title;
  // Choosing it brings the application forward.
  bool foreground = false;
  bool operator==(const TimerNotificationAction&) const = default;
};

struct TimerNotificationCategory {
  std::string identifier;
  std::vector<TimerNotificationAction> actions;
  bool operator==(const TimerNotificationCategory&) const = default;
};

inline constexpr std::string_view timerNotificationPrefix = "kestrow.timer.";
inline constexpr std::string_view timerCategoryIdentifier = "timer";
inline constexpr std::string_view alarmCategoryIdentifier = "alarm";
inline constexpr std::string_view restartActionIdentifier = "restart";
inline constexpr std::string_view openActionIdentifier = "open";

// The digest's bytes as two-digit lower-case hexadecimal strings, in byte order.
[[nodiscard]] std::vector<std::string> hexDigestString(std::string_view digest);

// "kestrow.timer." and the SHA-256 of the vault path, NUL, the decimal line, NUL, the content:
// the same in every launch, for a timer and an alarm of one key alike.
[[nodiscard]] std::string timerNotificationIdentifier(
    const editor::NoteSessionState::TimerKey& key);

// A finished duration timer: titled "Timer finished", the label as body (the note title as
// subtitle) or, without a label, the note title as body; fires once at `fireDate`.
[[nodiscard]] TimerNotificationRequest makeTimerNotificationRequest(
    const editor::NoteSessionState::TimerKey& key, const std::optional<std::string>& label,
    const std::string& noteTitle, kf::Date fireDate);

// A due alarm: titled "Alarm", the instant's name or the note title as body; a time of day
// repeats daily at its hour and minute, a date fires once at `fireDate`.
[[nodiscard]] TimerNotificationRequest makeAlarmNotificationRequest(
    const editor::NoteSessionState::TimerKey& key, const markup::TimerInstantSpec& instant,
    const std::string& noteTitle, kf::Date fireDate);

// The two categories: "timer" with "restart" and "open", "alarm" with "open".
[[nodiscard]] std::vector<TimerNotificationCategory> timerNotificationCategories();

// The request's identifier when it carries the timer prefix and its "vaultPath" is the text
// `vaultPath`; otherwise none.
[[nodiscard]] std::optional<std::string> ownedTimerIdentifier(
    const TimerNotificationRequest& request, std::string_view vaultPath);
// The note a request of the timers belongs to: its "vaultPath" text when the identifier carries
// the timer prefix.
[[nodiscard]] std::optional<std::string> timerRequestVaultPath(
    const TimerNotificationRequest& request);

// The first instant after `after` at `time` (second 0) in `calendar`: a wall time a
// daylight-saving change repeats takes its first occurrence, one it skips the next valid instant.
[[nodiscard]] std::optional<kf::Date> nextDailyOccurrence(markup::TimerInstantSpec::Time time,
                                                          kf::Date after,
                                                          const kf::Calendar& calendar);

// The "fireDate" entry as a number, when it is one.
[[nodiscard]] std::optional<double> requestFireDate(const TimerNotificationRequest& request);

}  // namespace kestrow::timers
