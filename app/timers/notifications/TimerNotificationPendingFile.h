#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/timers/notifications/TimerNotificationRequest.h"
#include "platform/base/Date.h"

namespace kestrow::timers {

// A request the desktop cannot hold for the program: it waits in "timer-notifications.json"
// until `nextFireDate` (for a daily alarm, its next occurrence).
struct PendingTimerNotification {
  TimerNotificationRequest request;
  kf::Date nextFireDate;
  bool operator==(const PendingTimerNotification&) const = default;
};

inline constexpr std::string_view pendingTimerNotificationsFileName = "timer-notifications.json";

// The file's text: {"version":1,"requests":[…]}, user-info values tagged by kind so that a
// whole-numbered "fireDate" stays a float.
[[nodiscard]] std::string encodePendingTimerNotifications(
    const std::vector<PendingTimerNotification>& pending);
// The requests of a file's text; none when the text is not such a file (malformed JSON, another
// version, a request without identifier or date, a value of an unknown kind).
[[nodiscard]] std::optional<std::vector<PendingTimerNotification>> decodePendingTimerNotifications(
    std::string_view text);

}  // namespace kestrow::timers
