#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/shortcuts/KeyLayout.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"

namespace kestrow::shortcuts {

// Modifier flags of a stored combination. The values are part of the stored form and never
// change. On Linux `command` is the primary modifier Ctrl, `option` is Alt and `control` is
// Super; the names stay those of the stored form.
namespace modifier {
inline constexpr uint32_t command = 0x100;
inline constexpr uint32_t shift = 0x200;
inline constexpr uint32_t option = 0x800;
inline constexpr uint32_t control = 0x1000;
}  // namespace modifier

// Layout-independent key position codes used in stored bindings (the physical key, not the
// character it types). Only the ones the code names; KeyPositions.cpp maps them all.
namespace keycode {
inline constexpr uint16_t a = 0x00;
inline constexpr uint16_t z = 0x06;
inline constexpr uint16_t c = 0x08;
inline constexpr uint16_t v = 0x09;
inline constexpr uint16_t b = 0x0B;
inline constexpr uint16_t returnKey = 0x24;
inline constexpr uint16_t slash = 0x2C;
inline constexpr uint16_t tab = 0x30;
inline constexpr uint16_t space = 0x31;
inline constexpr uint16_t deleteKey = 0x33;
inline constexpr uint16_t escape = 0x35;
inline constexpr uint16_t keypadEnter = 0x4C;
inline constexpr uint16_t f5 = 0x60;
inline constexpr uint16_t home = 0x73;
inline constexpr uint16_t pageUp = 0x74;
inline constexpr uint16_t forwardDelete = 0x75;
inline constexpr uint16_t end = 0x77;
inline constexpr uint16_t pageDown = 0x79;
inline constexpr uint16_t leftArrow = 0x7B;
inline constexpr uint16_t rightArrow = 0x7C;
inline constexpr uint16_t downArrow = 0x7D;
inline constexpr uint16_t upArrow = 0x7E;
}  // namespace keycode

// One key together with the modifiers held with it: the value every shortcut is expressed in.
struct KeyCombo {
  uint16_t keyCode = 0;
  uint32_t modifiers = 0;

  bool operator==(const KeyCombo&) const = default;

  // The combination as the desktop shows it ("Ctrl+Z", "Alt+Shift+Space"); when the layout
  // has no key at the position, the modifiers followed by "Key" and the decimal code.
  [[nodiscard]] std::string displayString(const KeyLayout& layout = currentKeyLayout()) const;
  // The editor page's key notation ("Mod-Enter", "Meta-Mod-ArrowLeft", "Alt-ArrowUp"), with
  // Super written "Meta"; nullopt when the key has no name on the layout.
  [[nodiscard]] std::optional<std::string> editorKeySpec(
      const KeyLayout& layout = currentKeyLayout()) const;
  // The key part of an accelerator string ("Return", "z"); the menu builder adds the
  // modifiers. nullopt when the key has none: the item is shown without a shortcut.
  [[nodiscard]] std::optional<std::string> keyEquivalent(
      const KeyLayout& layout = currentKeyLayout()) const;

  // {"keyCode": 8, "modifiers": 256}
  [[nodiscard]] kf::Json toJson() const;
};

// One 64-bit word: the key code in the low 32 bits, the modifiers in the high 32.
[[nodiscard]] constexpr uint64_t packKeyCombo(KeyCombo combo) {
  return uint64_t{combo.keyCode} | (uint64_t{combo.modifiers} << 32);
}
[[nodiscard]] constexpr KeyCombo unpackKeyCombo(uint64_t word) {
  return {.keyCode = static_cast<uint16_t>(word & 0xFFFF),
          .modifiers = static_cast<uint32_t>(word >> 32)};
}

// What the key types on the current layout with no modifiers.
[[nodiscard]] std::optional<std::string> translatedKeyName(
    uint16_t keyCode, const KeyLayout& layout = currentKeyLayout());

struct KeyComboHash {
  [[nodiscard]] size_t operator()(const KeyCombo& combo) const noexcept;
};

}  // namespace kestrow::shortcuts

// Both keys are required and must fit their widths; other keys are ignored.
template <>
struct kf::JsonDecode<kestrow::shortcuts::KeyCombo> {
  static kf::JsonResult<kestrow::shortcuts::KeyCombo> decode(const kf::Json& value,
                                                             const std::string& path);
};
