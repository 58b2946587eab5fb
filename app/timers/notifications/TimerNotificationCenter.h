#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/timers/notifications/TimerNotificationRequest.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"

namespace kestrow::timers {

// Whether the desktop shows the application's notifications, in the raw values the scheduler
// stores.
enum class TimerNotificationAuthorization : int {
  notDetermined = 0,
  denied = 1,
  authorized = 2,
  provisional = 3,
  ephemeral = 4,
};

// Authorization options, as flags: alert 4, sound 2.
inline constexpr unsigned timerNotificationAlertOption = 4;
inline constexpr unsigned timerNotificationSoundOption = 2;

struct TimerNotificationError {
  std::string message;
  bool operator==(const TimerNotificationError&) const = default;
};

// The notification facility as the timer scheduler sees it: pending requests it can add, list and
// remove, the categories of their buttons and the authorization to show them. Every operation
// runs on the main thread; the scheduler awaits them one at a time.
class TimerNotificationCenter {
 public:
  virtual ~TimerNotificationCenter() = default;

  // Stores `request` in place of any pending request of the same identifier.
  virtual kf::Task<kf::Expected<void, TimerNotificationError>> add(
      TimerNotificationRequest request) = 0;
  // Removes the listed requests (identifiers not pending are ignored); an empty list does
  // nothing.
  virtual kf::Task<void> removePendingNotificationRequests(
      std::vector<std::string> identifiers) = 0;
  virtual kf::Task<void> removeAllPendingNotificationRequests() = 0;
  virtual kf::Task<std::vector<TimerNotificationRequest>> pendingNotificationRequests() = 0;
  virtual kf::Task<TimerNotificationAuthorization> authorizationStatus() = 0;
  // Whether alerts (and sounds) are granted; a failure is the facility's error.
  virtual kf::Task<kf::Expected<bool, TimerNotificationError>> requestAuthorization(
      unsigned options) = 0;
  virtual kf::Task<void> setNotificationCategories(
      std::vector<TimerNotificationCategory> categories) = 0;
};

}  // namespace kestrow::timers
