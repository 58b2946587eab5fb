#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyCombo.h"

namespace kestrow::shortcuts {
class ShortcutStore;
}

namespace kestrow::capture::hotkeys {

class GlobalHotKeyManager;

// What the controller needs of the capture bar: its panel's presence and visibility, showing
// and hiding it, and opening it with the clipboard's content.
class CaptureBar {
 public:
  virtual ~CaptureBar() = default;
  [[nodiscard]] virtual bool hasPanel() const = 0;
  [[nodiscard]] virtual bool isVisible() const = 0;
  virtual void showBar() = 0;
  virtual void hideBar() = 0;
  virtual void captureClipboard() = 0;
};

// Binds text capture and clipboard capture to system-wide hot keys with the user's bindings or
// their built-in combinations, and runs them on the capture bar. One per process, kept until
// it ends. Main thread.
class CaptureController {
 public:
  static constexpr shortcuts::KeyCombo textCaptureCombo{.keyCode = shortcuts::keycode::space,
                                                        .modifiers = shortcuts::modifier::option};
  static constexpr shortcuts::KeyCombo clipboardCaptureCombo{
      .keyCode = shortcuts::keycode::space,
      .modifiers = shortcuts::modifier::option | shortcuts::modifier::shift};
  static constexpr std::string_view textCaptureFailure =
      "Text Capture global hotkey could not be registered (likely claimed by another app). "
      "Rebind it in Settings → Shortcuts → Global.";
  static constexpr std::string_view clipboardCaptureFailure =
      "Clipboard Capture global hotkey could not be registered (likely claimed by another app). "
      "Rebind it in Settings → Shortcuts → Global.";

  // All borrowed; they outlive the controller. Registers both hot keys at once unless
  // `registersAtConstruction` is false (a background run, a run under the test harness).
  // `isBackground` keeps `setUp` from registering anything.
  CaptureController(shortcuts::ShortcutStore& shortcutStore, GlobalHotKeyManager& hotKeys,
                    CaptureBar& bar, bool isBackground, bool registersAtConstruction);
  CaptureController(const CaptureController&) = delete;
  CaptureController& operator=(const CaptureController&) = delete;

  // Registers both hot keys again with the current bindings, unless this is a background run.
  void setUp();
  void registerTextCaptureHotKey();
  void registerClipboardCaptureHotKey();

  void toggleTextCaptureBar();
  void captureClipboardFromHotKey();

 private:
  void registerAction(shortcuts::AppAction action, shortcuts::KeyCombo builtIn,
                      std::string_view failure, void (CaptureController::*run)());

  shortcuts::ShortcutStore& shortcutStore_;
  GlobalHotKeyManager& hotKeys_;
  CaptureBar& bar_;
  bool isBackground_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::capture::hotkeys
