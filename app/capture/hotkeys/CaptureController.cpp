/*
 * Chooses the key combination for the two capture actions, hands it to the hot key manager and
 * turns a press into calls on the capture bar. Both registrations go through one method that reads
 * the user's bindings when it runs, so a changed binding takes effect with the next registration
 * and not before. A press comes back through a callback that the manager keeps.
 */
#include "app/capture/hotkeys/CaptureController.h"

#include <string>

#include "app/capture/hotkeys/GlobalHotKeyManager.h"
#include "app/shortcuts/ShortcutStore.h"
#include "platform/base/Log.h"

namespace kestrow::capture::hotkeys {

using shortcuts::AppAction;

CaptureController::CaptureController(shortcuts::ShortcutStore& shortcutStore,
                                     GlobalHotKeyManager& hotKeys, CaptureBar& bar,
                                     bool isBackground, bool registersAtConstruction)
    : shortcutStore_(shortcutStore), hotKeys_(hotKeys), bar_(bar), isBackground_(isBackground) {
  if (registersAtConstruction && !isBackground_) {
    registerTextCaptureHotKey();
    registerClipboardCaptureHotKey();
  }
}

void CaptureController::setUp() {
  if (isBackground_) return;
  registerTextCaptureHotKey();
  registerClipboardCaptureHotKey();
}

void CaptureController::registerTextCaptureHotKey() {
  registerAction(AppAction::textCapture, textCaptureCombo, textCaptureFailure,
                 &CaptureController::toggleTextCaptureBar);
}

void CaptureController::registerClipboardCaptureHotKey() {
  registerAction(AppAction::clipboardCapture, clipboardCaptureCombo, clipboardCaptureFailure,
                 &CaptureController::captureClipboardFromHotKey);
}

void CaptureController::registerAction(AppAction action, shortcuts::KeyCombo builtIn,
                                       std::string_view failure, void (CaptureController::*run)()) {
  shortcuts::KeyCombo combo = builtIn;
  const auto& bindings = shortcutStore_.customBindings().get();
  if (const auto entry = bindings.find(action); entry != bindings.end()) {
    // An entry without a combination means no hot key at all: with no entry text capture gets
    // option+space, with a filled entry that combination, with an empty one nothing.
    if (!entry->second) {
      hotKeys_.unregister(action);
      return;
    }
    combo = *entry->second;
  }
  // The manager keeps this callback, so the weak pointer makes a press that comes after the
  // controller's end do nothing.
  const bool active = hotKeys_.registerHotKey(action, combo.keyCode, combo.modifiers,
                                              [this, run, alive = std::weak_ptr<bool>(alive_)] {
                                                if (alive.lock()) (this->*run)();
                                              });
  // The manager drops the action's earlier hot key before it tries the new one, so after a failure
  // the action has none.
  if (!active) kf::Logger("CaptureController").error("{}", kf::pub(std::string(failure)));
}

void CaptureController::toggleTextCaptureBar() {
  if (!bar_.hasPanel()) return;
  if (bar_.isVisible()) {
    bar_.hideBar();
  } else {
    bar_.showBar();
  }
}

void CaptureController::captureClipboardFromHotKey() { bar_.captureClipboard(); }

}  // namespace kestrow::capture::hotkeys
