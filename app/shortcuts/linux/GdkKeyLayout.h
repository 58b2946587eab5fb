#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <gdk/gdk.h>

#include "app/shortcuts/KeyLayout.h"

namespace kestrow::platform {

// The keyboard layout of a GDK display: a stored key position becomes its evdev key, then the
// display's keycode (evdev + 8), then the keyval the first layout group gives it with no
// modifiers. Asked on every call, so a change of layout shows at the next rendering.
// Main thread only; borrows the display, which must outlive it.
class GdkKeyLayout final : public shortcuts::KeyLayout {
 public:
  explicit GdkKeyLayout(GdkDisplay* display);

  [[nodiscard]] std::optional<std::string> translatedKeyName(uint16_t keyCode) const override;
  [[nodiscard]] std::optional<std::string> acceleratorKeyName(uint16_t keyCode) const override;
  // gtk_accelerator_get_label of the key and modifiers: "Ctrl+Z", "Shift+Alt+Space".
  [[nodiscard]] std::optional<std::string> shortcutLabel(uint16_t keyCode,
                                                         uint32_t modifiers) const override;

  // The keyval at the position with no modifiers; nullopt when the position has no key.
  [[nodiscard]] std::optional<guint> keyval(uint16_t keyCode) const;

 private:
  GdkDisplay* display_;
};

// Stored modifier flags from a key event's state: Ctrl is command, Shift shift, Alt option,
// Super control; Caps Lock and every other bit are ignored.
[[nodiscard]] uint32_t carbonModifiers(GdkModifierType state);
// The reverse, for accelerators and labels.
[[nodiscard]] GdkModifierType gdkModifiers(uint32_t modifiers);

}  // namespace kestrow::platform
