#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sigc++/signal.h>

#include "app/shortcuts/KeyCombo.h"
#include "app/shortcuts/KeyLayout.h"
#include "platform/base/Text.h"

namespace kestrow::shortcuts {

// The style class a recorder's widget carries while it records: the window's Escape handling
// leaves Escape to it.
inline constexpr std::string_view recordingKeysStyleClass = "kestrow-recording-keys";

// Which combinations a recorder takes.
enum class KeyRequirement {
  // A modifier (Ctrl, Alt, Shift or Super), or a function or arrow key alone.
  shortcut,
  // Ctrl, Alt or Super: a system-wide grab of a bare key, or of Shift and a key, would take
  // that key from every application on the desktop.
  systemWide,
};

// Whether `keyCode` with `modifiers` may be recorded. Without modifiers only the positions
// 96 to 111 and 122 to 127 qualify (F1, F3, F5 to F14, F16, the arrows and a few codes that
// no key types); F2, F4, F15, Home, End, Page Up, Page Down and Forward Delete need one.
[[nodiscard]] bool mayFormShortcut(uint16_t keyCode, uint32_t modifiers,
                                   KeyRequirement requirement);

// One key press as the recorder gets it from the toolkit.
struct RecorderKeyPress {
  // The display server's keycode: the evdev code plus 8.
  uint32_t hardwareKeycode = 0;
  // Stored modifier flags (KeyCombo.h) held with the key; Caps Lock, Num Lock and the like
  // never count.
  uint32_t modifiers = 0;
  // The key is itself a modifier (Shift, Ctrl, Alt, Super, Caps Lock, ...).
  bool isModifierKey = false;
};

// What a key press did.
enum class RecorderKeyResult {
  // Idle: the key goes on to the window (Tab moves the focus on).
  passedOn,
  // Nothing happened and nobody else sees the key.
  swallowed,
  // Idle Space: a recording started.
  started,
  // A combination was recorded and reported; the recording ended.
  recorded,
  // Escape alone: the binding was cleared and reported; the recording ended.
  cleared,
  // The key cannot form a shortcut: the invalid-combination handler ran, recording goes on.
  refused,
  // Tab or Shift+Tab while recording: the recording ended without a report, as when the focus
  // goes elsewhere, and the key goes on to the window to move the focus. They are the keys
  // that move the focus between controls, so binding them would take that from the whole
  // window, and a keyboard user needs a way out of a recording that keeps the old binding.
  left,
};

// The state of one key recorder: the combination it shows and whether it is recording, and
// what clicks, key presses and the loss of the focus do to them. The recorder stores nothing:
// it reports to its caller, who stores what it accepts and hands its value back through
// `update`. Main thread.
class KeyRecorderField {
 public:
  using ChangeHandler = std::function<void(std::optional<KeyCombo>)>;

  explicit KeyRecorderField(KeyRequirement requirement = KeyRequirement::shortcut);
  KeyRecorderField(const KeyRecorderField&) = delete;
  KeyRecorderField& operator=(const KeyRecorderField&) = delete;

  [[nodiscard]] const std::optional<KeyCombo>& keyCombo() const { return keyCombo_; }
  [[nodiscard]] bool isRecording() const { return isRecording_; }
  [[nodiscard]] KeyRequirement requirement() const { return requirement_; }

  // The caller's value; dropped while recording (the field keeps showing "Press shortcut…").
  // Returns whether the shown value changed.
  bool update(std::optional<KeyCombo> combo);
  // Told of a recorded combination, or of a clear (nullopt).
  void setOnChange(ChangeHandler handler) { onChange_ = std::move(handler); }
  // Told of a key that cannot form a shortcut.
  void setOnInvalidCombo(std::function<void()> handler) { onInvalidCombo_ = std::move(handler); }

  // A click: starts a recording; a click while recording changes nothing. Returns whether a
  // recording started.
  bool click();
  [[nodiscard]] RecorderKeyResult keyPressed(const RecorderKeyPress& press);
  // The focus went elsewhere: a recording ends without a report, the old value still shown.
  void focusLost();

  // What the field shows: "Press shortcut…" while recording, "None" without a combination,
  // else the combination as the desktop writes it.
  [[nodiscard]] std::string displayText(const KeyLayout& layout = currentKeyLayout()) const;
  [[nodiscard]] std::string accessibilityLabel(const KeyLayout& layout = currentKeyLayout()) const;
  [[nodiscard]] std::string accessibilityValue(const KeyLayout& layout = currentKeyLayout()) const;
  // The line shown under the field once a key was refused.
  [[nodiscard]] static kf::Text invalidComboHint(KeyRequirement requirement);

  // Emitted when a recording starts or ends, and when the shown combination changes.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  void endRecording();

  KeyRequirement requirement_;
  std::optional<KeyCombo> keyCombo_;
  bool isRecording_ = false;
  ChangeHandler onChange_;
  std::function<void()> onInvalidCombo_;
  sigc::signal<void()> changed_;
};

}  // namespace kestrow::shortcuts
