#pragma once

#include <gdk/gdk.h>

#include "app/shortcuts/ShortcutRowModel.h"

namespace kestrow::platform {

// The capture actions' hot keys on this desktop, as the shortcut rows see them: the process's
// global hot-key manager, on a display that lets a client grab keys for the whole desktop
// (X11; elsewhere the desktop binds the application's actions itself). A changed binding
// reaches the manager through the capture controller, which registers both capture actions
// with their handlers whenever the shortcuts change; this port then reads whether the hot key
// took. Main thread; borrows the display.
class DesktopGlobalHotKeys final : public shortcuts::GlobalHotKeyPort {
 public:
  explicit DesktopGlobalHotKeys(GdkDisplay* display);

  [[nodiscard]] bool isAvailable() const override;
  bool registerHotKey(shortcuts::AppAction action, shortcuts::KeyCombo combo) override;
  void unregister(shortcuts::AppAction action) override;
  [[nodiscard]] bool isRegistered(shortcuts::AppAction action) const override;

 private:
  GdkDisplay* display_;
};

}  // namespace kestrow::platform
