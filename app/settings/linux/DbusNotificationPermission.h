#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/NotificationPermission.h"

namespace kestrow::platform {

// Asks the session bus whether "org.freedesktop.Notifications" has an owner; the desktop's
// notification settings open through "gnome-control-center notifications" when that program is
// on the PATH (run directly, never through a shell). Main thread.
class DbusNotificationPermission final : public settings::NotificationPermission {
 public:
  DbusNotificationPermission();
  ~DbusNotificationPermission() override;
  void checkDenied(std::function<void(bool denied)> answer) override;
  [[nodiscard]] std::optional<std::vector<std::string>> settingsCommand() const override;
  bool openSettings() override;

 private:
  // Answers that arrive after the adapter is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::platform
