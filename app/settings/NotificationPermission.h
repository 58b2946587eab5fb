#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrow::settings {

// Whether the desktop will show timer notifications, and where the user turns them on. Linux
// has no permission query: notifications count as refused while no process owns the desktop's
// notification service on the session bus.
class NotificationPermission {
 public:
  virtual ~NotificationPermission() = default;
  // Answers on the main thread, later: `denied` true when notifications would not show.
  virtual void checkDenied(std::function<void(bool denied)> answer) = 0;
  // The command that opens the desktop's notification settings; none when there is none.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> settingsCommand() const = 0;
  // Runs `settingsCommand`; false when it could not be started.
  virtual bool openSettings() = 0;
};

// The "Notifications are off" row shows exactly while timer notifications are on and the
// desktop refuses them.
[[nodiscard]] inline bool showsNotificationsOffRow(bool timerNotificationsOn, bool denied) {
  return timerNotificationsOn && denied;
}

}  // namespace kestrow::settings
