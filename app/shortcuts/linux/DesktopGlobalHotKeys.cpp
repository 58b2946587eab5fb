#include "app/shortcuts/linux/DesktopGlobalHotKeys.h"

#include "app/capture/hotkeys/GlobalHotKeyManager.h"

namespace kestrow::platform {

using capture::hotkeys::GlobalHotKeyManager;

DesktopGlobalHotKeys::DesktopGlobalHotKeys() {
  if (GlobalHotKeyManager* manager = GlobalHotKeyManager::shared()) {
    managerRefusals_ = manager->hotKeyRefused().connect(
        [this](shortcuts::AppAction action) { hotKeyRefused_.emit(action); });
  }
}

DesktopGlobalHotKeys::~DesktopGlobalHotKeys() { managerRefusals_.disconnect(); }

bool DesktopGlobalHotKeys::isAvailable() const {
  GlobalHotKeyManager* manager = GlobalHotKeyManager::shared();
  return manager != nullptr && manager->canRegister();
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
