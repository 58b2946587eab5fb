#pragma once

#include "app/shortcuts/ShortcutRowModel.h"

namespace kestrow::platform {

// The capture actions' hot keys on this desktop, as the shortcut rows see them: the process's
// global hot-key manager, whose backend (key grabs on X11, the desktop portal's global
// shortcuts on Wayland) says whether this desktop lets the application hold keys for the whole
// desktop. A changed binding reaches the manager through the capture controller, which
// registers both capture actions with their handlers whenever the shortcuts change; this port
// then reads whether the hot key took. Main thread.
class DesktopGlobalHotKeys final : public shortcuts::GlobalHotKeyPort {
 public:
  // Passes on the manager's later refusals, when the manager is installed by then.
  DesktopGlobalHotKeys();
  ~DesktopGlobalHotKeys() override;
  DesktopGlobalHotKeys(const DesktopGlobalHotKeys&) = delete;
  DesktopGlobalHotKeys& operator=(const DesktopGlobalHotKeys&) = delete;

  [[nodiscard]] bool isAvailable() const override;
  bool registerHotKey(shortcuts::AppAction action, shortcuts::KeyCombo combo) override;
  void unregister(shortcuts::AppAction action) override;
  [[nodiscard]] bool isRegistered(shortcuts::AppAction action) const override;
  [[nodiscard]] sigc::signal<void(shortcuts::AppAction)>& hotKeyRefused() override {
    return hotKeyRefused_;
  }

 private:
  sigc::signal<void(shortcuts::AppAction)> hotKeyRefused_;
  sigc::connection managerRefusals_;
};

}  // namespace kestrow::platform
