#pragma once

#include <optional>

#include <gio/gio.h>

#include "app/themes/SystemAppearance.h"

namespace kestrow::platform {

// The desktop's colour scheme as the settings portal states it: "color-scheme" of the namespace
// "org.freedesktop.appearance" (0 no preference, 1 dark, 2 light), read once at construction and
// followed through the portal's SettingChanged signal. No portal, no answer within the time-out,
// or any value but 1 reads as light.
//
// Main thread: the signal is delivered in the main context of the constructing thread.
class PortalSystemAppearance final : public themes::SystemAppearance {
 public:
  // Waits at most `readTimeoutMs` for the portal's first answer.
  explicit PortalSystemAppearance(int readTimeoutMs = 1000);
  ~PortalSystemAppearance() override;
  PortalSystemAppearance(const PortalSystemAppearance&) = delete;
  PortalSystemAppearance& operator=(const PortalSystemAppearance&) = delete;

  [[nodiscard]] bool isDark() const override { return dark_; }
  // Whether a portal answered the first read.
  [[nodiscard]] bool hasPortal() const { return hasPortal_; }

 private:
  static void onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, gpointer self);
  void update(bool dark);

  GDBusConnection* bus_ = nullptr;  // owned
  unsigned subscription_ = 0;
  bool dark_ = false;
  bool hasPortal_ = false;
};

// Whether a portal value of "color-scheme" means dark: a 32-bit unsigned 1, also when wrapped in
// one or more variants (older portals answer Read with a variant inside the variant); anything
// else, null included, is light.
[[nodiscard]] bool colorSchemeIsDark(GVariant* value);

}  // namespace kestrow::platform
