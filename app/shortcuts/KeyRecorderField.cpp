/*
 * Runs a shortcut field that is either idle or recording, and turns raw key presses into a stored
 * combination. A click, or Space while idle, starts recording; a valid combination, plain Escape,
 * Tab or loss of focus ends it. `changed_` announces a new state or value for display, while
 * `onChange_` reports only what the user recorded or cleared. The text methods are worked out from
 * the same state on each call.
 */
#include "app/shortcuts/KeyRecorderField.h"

#include <utility>

#include "app/shortcuts/KeyPositions.h"
#include "platform/base/L10n.h"

namespace kestrow::shortcuts {

namespace {

// The display server numbers keys as the kernel does, offset by 8.
constexpr uint32_t evdevOffset = 8;

constexpr uint32_t allModifiers =
    modifier::command | modifier::shift | modifier::option | modifier::control;

}  // namespace

bool mayFormShortcut(uint16_t keyCode, uint32_t modifiers, KeyRequirement requirement) {
  // Other bits are dropped first, so that they cannot count as a held modifier. Shift alone is
  // enough for an ordinary shortcut but not for a system-wide one.
  modifiers &= allModifiers;
  if (requirement == KeyRequirement::systemWide) {
    return (modifiers & (modifier::command | modifier::option | modifier::control)) != 0;
  }
  if (modifiers != 0) return true;
  return (keyCode >= 96 && keyCode <= 111) || (keyCode >= 122 && keyCode <= 127);
}

KeyRecorderField::KeyRecorderField(KeyRequirement requirement) : requirement_(requirement) {}

bool KeyRecorderField::update(std::optional<KeyCombo> combo) {
  // A value from outside is turned away during recording. An accepted one does not reach
  // `onChange_`, so the owner gets no echo of its own update.
  if (isRecording_ || combo == keyCombo_) return false;
  keyCombo_ = combo;
  changed_.emit();
  return true;
}

bool KeyRecorderField::click() {
  if (isRecording_) return false;
  isRecording_ = true;
  changed_.emit();
  return true;
}

RecorderKeyResult KeyRecorderField::keyPressed(const RecorderKeyPress& press) {
  // The check keeps the unsigned subtraction from wrapping. Hardware code 36 becomes evdev 28,
  // which is Return (0x24); an unmapped key leaves this empty, and empty equals none of the key
  // codes compared below.
  const std::optional<uint16_t> keyCode =
      press.hardwareKeycode >= evdevOffset
          ? keyCodeForEvdev(static_cast<uint16_t>(press.hardwareKeycode - evdevOffset))
          : std::nullopt;
  const uint32_t modifiers = press.modifiers & allModifiers;
  if (!isRecording_) {
    // Passed on with any modifiers, so Tab can still move the focus away from an idle field.
    if (keyCode == keycode::tab) return RecorderKeyResult::passedOn;
    if (keyCode == keycode::space && modifiers == 0) {
      (void)click();
      return RecorderKeyResult::started;
    }
    return RecorderKeyResult::swallowed;
  }
  // Holding a modifier down is the start of a combination, not one.
  if (press.isModifierKey) return RecorderKeyResult::swallowed;
  // Only Tab and Shift+Tab leave, with the old combination kept; Ctrl+Tab goes on and can be
  // recorded.
  if (keyCode == keycode::tab && (modifiers & ~modifier::shift) == 0) {
    endRecording();
    return RecorderKeyResult::left;
  }
  if (keyCode == keycode::escape && modifiers == 0) {
    keyCombo_.reset();
    endRecording();
    if (onChange_) onChange_(std::nullopt);
    return RecorderKeyResult::cleared;
  }
  // Recording stays on after a refusal, so the user can try another combination at once.
  if (!keyCode || !mayFormShortcut(*keyCode, modifiers, requirement_)) {
    if (onInvalidCombo_) onInvalidCombo_();
    return RecorderKeyResult::refused;
  }
  const KeyCombo combo{.keyCode = *keyCode, .modifiers = modifiers};
  // The value is stored and recording ended before `onChange_` runs, so the callback finds the
  // field idle and already holding the new combination.
  keyCombo_ = combo;
  endRecording();
  if (onChange_) onChange_(combo);
  return RecorderKeyResult::recorded;
}

void KeyRecorderField::focusLost() {
  // The combination from before the recording stays, and `onChange_` is not called.
  if (isRecording_) endRecording();
}

void KeyRecorderField::endRecording() {
  isRecording_ = false;
  changed_.emit();
}

std::string KeyRecorderField::displayText(const KeyLayout& layout) const {
  if (isRecording_) return kf::toUtf8(kf::tr("Press shortcut…", "Key recorder while recording"));
  if (!keyCombo_) return kf::toUtf8(kf::tr("None", "Key recorder without a shortcut"));
  return keyCombo_->displayString(layout);
}

std::string KeyRecorderField::accessibilityLabel(const KeyLayout& layout) const {
  if (isRecording_) {
    return kf::toUtf8(kf::tr("Recording shortcut", "Accessibility label of a key recorder"));
  }
  if (!keyCombo_) {
    return kf::toUtf8(kf::tr("Record shortcut", "Accessibility label of a key recorder"));
  }
  return kf::toUtf8(kf::trf("Shortcut: %@", "Accessibility label of a key recorder",
                            keyCombo_->displayString(layout)));
}

std::string KeyRecorderField::accessibilityValue(const KeyLayout& layout) const {
  // Unlike `displayText`, this keeps giving the stored combination during recording.
  if (!keyCombo_) return kf::toUtf8(kf::tr("None", "Key recorder without a shortcut"));
  return keyCombo_->displayString(layout);
}

kf::Text KeyRecorderField::invalidComboHint(KeyRequirement requirement) {
  if (requirement == KeyRequirement::systemWide) {
    return kf::tr("Global shortcuts require Ctrl, Alt or Super",
                  "Hint under a key recorder of a system-wide shortcut");
  }
  return kf::tr("Shortcuts require Ctrl, Alt, Shift or Super", "Hint under a key recorder");
}

}  // namespace kestrow::shortcuts
