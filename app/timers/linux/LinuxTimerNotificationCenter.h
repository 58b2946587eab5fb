#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "app/timers/notifications/TimerNotificationCenter.h"
#include "app/timers/notifications/TimerNotificationDelegate.h"
#include "app/timers/notifications/TimerNotificationPendingFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"

namespace kestrow::platform {

// Wakes the program at a wall-clock instant, also when the machine slept through it or the clock
// was set meanwhile (then it wakes at once, and the owner looks at what is due).
class WallClockAlarm {
 public:
  virtual ~WallClockAlarm() = default;
  // Replaces any earlier instant; none disarms.
  virtual void arm(std::optional<kf::Date> at) = 0;
  std::function<void()> onFire;
};

// One timerfd on CLOCK_REALTIME, armed absolute with TFD_TIMER_CANCEL_ON_SET, watched on the main
// loop.
class TimerfdWallClockAlarm final : public WallClockAlarm {
 public:
  TimerfdWallClockAlarm();
  ~TimerfdWallClockAlarm() override;
  TimerfdWallClockAlarm(const TimerfdWallClockAlarm&) = delete;
  TimerfdWallClockAlarm& operator=(const TimerfdWallClockAlarm&) = delete;
  void arm(std::optional<kf::Date> at) override;

 private:
  static gboolean onReady(int fd, GIOCondition condition, gpointer self);
  int fd_ = -1;
  guint source_ = 0;
};

// The desktop holds no delayed notifications, so this centre keeps the pending requests itself,
// in "timer-notifications.json" (written atomically), and wakes for the earliest. At its time a
// request is shown as a desktop notification with the buttons of its category, each activating
// "app.timer-response" with the request's user info and the action as target; a daily alarm then
// waits for its next day, anything else is done. A request whose time passed while the program
// was not running comes once at the next start. Authorized while a program owns the bus name
// "org.freedesktop.Notifications". Main thread only.
class LinuxTimerNotificationCenter final
    : public timers::TimerNotificationCenter,
      public std::enable_shared_from_this<LinuxTimerNotificationCenter> {
 public:
  static constexpr const char* responseActionName = "timer-response";
  static constexpr const char* notificationServerName = "org.freedesktop.Notifications";

  struct Options {
    std::filesystem::path pendingFile;
    // Sends the notifications; none sends nothing.
    GApplication* application = nullptr;
    // Where the notification server is looked for; none counts as denied.
    GDBusConnection* bus = nullptr;
    const kf::Clock* clock = &kf::systemClock();
    std::unique_ptr<WallClockAlarm> alarm;
    // Decided when a request comes due.
    std::function<timers::TimerPresentationOptions(const timers::TimerNotificationRequest&)>
        presentation;
    std::function<void()> playSound;
    std::function<kf::Calendar()> calendar = &kf::Calendar::current;
  };

  // Reads the pending file (an unreadable one is set aside and counts as empty) and waits for
  // the earliest request.
  [[nodiscard]] static std::shared_ptr<LinuxTimerNotificationCenter> create(Options options);
  ~LinuxTimerNotificationCenter() override;

  kf::Task<kf::Expected<void, timers::TimerNotificationError>> add(
      timers::TimerNotificationRequest request) override;
  kf::Task<void> removePendingNotificationRequests(std::vector<std::string> identifiers) override;
  kf::Task<void> removeAllPendingNotificationRequests() override;
  kf::Task<std::vector<timers::TimerNotificationRequest>> pendingNotificationRequests() override;
  kf::Task<timers::TimerNotificationAuthorization> authorizationStatus() override;
  kf::Task<kf::Expected<bool, timers::TimerNotificationError>> requestAuthorization(
      unsigned options) override;
  kf::Task<void> setNotificationCategories(
      std::vector<timers::TimerNotificationCategory> categories) override;

  // Shows every request whose time has come, then waits for the next one.
  void deliverDue();
  [[nodiscard]] const std::map<std::string, timers::PendingTimerNotification>& pending() const {
    return pending_;
  }

 private:
  explicit LinuxTimerNotificationCenter(Options options);
  void load();
  void save();
  void rearm();
  void present(const timers::TimerNotificationRequest& request);
  [[nodiscard]] std::optional<kf::Date> firstFireDate(
      const timers::TimerNotificationRequest& request) const;
  kf::Task<bool> serverIsPresent();

  Options options_;
  std::map<std::string, timers::PendingTimerNotification> pending_;
  std::vector<timers::TimerNotificationCategory> categories_;
  kf::Logger logger_{"TimerNotifications"};
};

// The sound a notification makes: "complete.oga" of the freedesktop sound theme, played through
// GStreamer; nothing (logged once) where it is missing or cannot play.
void playTimerCompletionSound();
// Starts GStreamer in the background, so that the first sound does not wait for it.
void prepareTimerCompletionSound();

}  // namespace kestrow::platform
