#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gio/gio.h>

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::shell {
class AppEnvironment;
}  // namespace kestrow::shell

namespace kestrow::timers {
class TimerNotificationScheduler;
}  // namespace kestrow::timers

namespace kestrow::platform {

struct TimerNotificationHooks {
  // The vault path of the note open in the active window's editor, if any.
  std::function<std::optional<std::string>()> activeNoteVaultPath;
  // Brings a main window forward (a notification's "Open note").
  std::function<void()> bringForward;
};

// Makes the process's timer notification scheduler over the desktop's notification centre
// (pending requests in "timer-notifications.json" of the application support folder), keeps it
// in `environment`, makes it follow "timerNotifications" of `settings` and the vault's note list,
// and starts it. Adds "timer-response" to `application`: the answers of the notifications, which
// any program on the session bus can send, so a target that is not one this program sends, or
// names a note the open vault does not list, is ignored. `application` and `settings` must
// outlive the scheduler.
std::shared_ptr<timers::TimerNotificationScheduler> installTimerNotifications(
    GApplication* application, const std::shared_ptr<shell::AppEnvironment>& environment,
    kf::Defaults& settings, TimerNotificationHooks hooks);

}  // namespace kestrow::platform
