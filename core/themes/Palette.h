#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>

#include "core/markup/ItemType.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// A named palette colour that many item kinds and code tokens share. Any id is a valid slot;
// only the nine below have fallbacks and default users.
struct PaletteSlot {
  kf::Text id;

  bool operator==(const PaletteSlot&) const = default;

  static const PaletteSlot& accentPrimary();      // "accent.primary"
  static const PaletteSlot& accentWarm();         // "accent.warm"
  static const PaletteSlot& accentCool();         // "accent.cool"
  static const PaletteSlot& accentAlt();          // "accent.alt"
  static const PaletteSlot& accentSupport();      // "accent.support"
  static const PaletteSlot& accentSignal();       // "accent.signal"
  static const PaletteSlot& neutralStrong();      // "neutral.strong"
  static const PaletteSlot& neutralMuted();       // "neutral.muted"
  static const PaletteSlot& neutralAnnotation();  // "neutral.annotation"

  // Slot id → the id of the slot that stands in when a palette lacks it. Five entries; the
  // primary, warm, cool and muted slots have none. Built once, never changed.
  static const std::unordered_map<kf::Text, kf::Text>& fallbacks();
};

}  // namespace kestrow::themes

template <>
struct std::hash<kestrow::themes::PaletteSlot> {
  std::size_t operator()(const kestrow::themes::PaletteSlot& slot) const noexcept {
    return std::hash<kf::Text>{}(slot.id);
  }
};

namespace kestrow::themes {

// The colours a theme gives its slots; it need not cover every slot.
struct Palette {
  std::unordered_map<PaletteSlot, PlatformColor> colors;

  bool operator==(const Palette&) const = default;

  // The slot's own colour, else its fallback's; none when neither has one. A slot with a
  // colour of its own always wins over its fallback.
  [[nodiscard]] std::optional<PlatformColor> color(kf::TextView slotId) const;
};

// Which palette slot colours each item type.
struct ItemTypeMapping {
  std::unordered_map<markup::ItemType, PaletteSlot> assignments;

  bool operator==(const ItemTypeMapping&) const = default;

  // The mapping's own slot for `type` (even one the palette lacks), else the default one,
  // else none (headings, completions and five more types have no default).
  [[nodiscard]] std::optional<kf::Text> slotId(markup::ItemType type) const;

  // The 16 built-in assignments. Built once, never changed.
  static const std::unordered_map<markup::ItemType, PaletteSlot>& defaultAssignments();
};

}  // namespace kestrow::themes
