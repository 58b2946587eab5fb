#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrow::shortcuts {

// What the current keyboard layout makes of a physical key position. Key positions are the
// layout-independent codes bindings are stored with (KeyCombo::keyCode); modifiers are the
// stored modifier flags. The desktop adapter asks the display server on every call, so a
// change of layout shows at the next rendering; tests use a fake.
class KeyLayout {
 public:
  virtual ~KeyLayout() = default;

  // What the key types with no modifiers held, as UTF-8; nullopt when the key types nothing
  // or the layout cannot say.
  [[nodiscard]] virtual std::optional<std::string> translatedKeyName(uint16_t keyCode) const = 0;
  // The name of the key in an accelerator string ("z", "slash", "Return"); nullopt when the
  // position has no key on this layout.
  [[nodiscard]] virtual std::optional<std::string> acceleratorKeyName(uint16_t keyCode) const = 0;
  // The shortcut as the desktop shows it ("Ctrl+Z"); nullopt when the position has no key.
  [[nodiscard]] virtual std::optional<std::string> shortcutLabel(uint16_t keyCode,
                                                                 uint32_t modifiers) const = 0;
};

// A layout that translates nothing: what renderings see before an adapter is installed, and
// when the display has no keyboard layout.
class NoKeyLayout final : public KeyLayout {
 public:
  [[nodiscard]] std::optional<std::string> translatedKeyName(uint16_t) const override {
    return std::nullopt;
  }
  [[nodiscard]] std::optional<std::string> acceleratorKeyName(uint16_t) const override {
    return std::nullopt;
  }
  [[nodiscard]] std::optional<std::string> shortcutLabel(uint16_t, uint32_t) const override {
    return std::nullopt;
  }
};

// The layout the renderings use by default. Main thread only.
[[nodiscard]] const KeyLayout& currentKeyLayout();
// Installs `layout` (borrowed: it must outlive its use) as the current one; nullptr goes back
// to NoKeyLayout.
void setCurrentKeyLayout(const KeyLayout* layout);

}  // namespace kestrow::shortcuts
