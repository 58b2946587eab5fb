#include "app/shortcuts/linux/DesktopGlobalHotKeys.h"

#include "app/capture/hotkeys/GlobalHotKeyManager.h"

namespace kestrow::platform {

using capture::hotkeys::GlobalHotKeyManager;

DesktopGlobalHotKeys::DesktopGlobalHotKeys(GdkDisplay* display) : display_(display) {}

bool DesktopGlobalHotKeys::isAvailable() const {
  // Looked up by name: the X11 headers' macros stay out of the program's sources.
  const GType x11Display = g_type_from_name("GdkX11Display");
  return display_ != nullptr && x11Display != 0 &&
         G_TYPE_CHECK_INSTANCE_TYPE(display_, x11Display) &&
         GlobalHotKeyManager::shared() != nullptr;
}

bool DesktopGlobalHotKeys::registerHotKey(shortcuts::AppAction action, shortcuts::KeyCombo) {
  // The store's change has already had the capture controller register the new binding with
  // the capture bar's handlers (a background run registers none).
  return isRegistered(action);
}

void DesktopGlobalHotKeys::unregister(shortcuts::AppAction action) {
  if (GlobalHotKeyManager* manager = GlobalHotKeyManager::shared()) manager->unregister(action);
}

bool DesktopGlobalHotKeys::isRegistered(shortcuts::AppAction action) const {
  const GlobalHotKeyManager* manager = GlobalHotKeyManager::shared();
  return manager != nullptr && manager->registrations().contains(action);
}

}  // namespace kestrow::platform
