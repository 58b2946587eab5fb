/*
 * Finds the colour for an item type in two steps: the type is mapped to a slot id, and the palette
 * turns that id into a colour. Each step has a built-in table behind it, used only when the
 * theme's own data has no entry. The slots and tables are function-local statics, built on first
 * use, so the tables can refer to the slots without depending on initialisation order.
 */
#include "core/themes/Palette.h"

namespace kestrow::themes {

using markup::ItemType;

// The reference stays valid for the life of the program; this holds for the other slots below too.
const PaletteSlot& PaletteSlot::accentPrimary() {
  static const PaletteSlot slot{.id = u"accent.primary"};
  return slot;
}

const PaletteSlot& PaletteSlot::accentWarm() {
  static const PaletteSlot slot{.id = u"accent.warm"};
  return slot;
}

const PaletteSlot& PaletteSlot::accentCool() {
  static const PaletteSlot slot{.id = u"accent.cool"};
  return slot;
}

const PaletteSlot& PaletteSlot::accentAlt() {
  static const PaletteSlot slot{.id = u"accent.alt"};
  return slot;
}

const PaletteSlot& PaletteSlot::accentSupport() {
  static const PaletteSlot slot{.id = u"accent.support"};
  return slot;
}

const PaletteSlot& PaletteSlot::accentSignal() {
  static const PaletteSlot slot{.id = u"accent.signal"};
  return slot;
}

const PaletteSlot& PaletteSlot::neutralStrong() {
  static const PaletteSlot slot{.id = u"neutral.strong"};
  return slot;
}

const PaletteSlot& PaletteSlot::neutralMuted() {
  static const PaletteSlot slot{.id = u"neutral.muted"};
  return slot;
}

const PaletteSlot& PaletteSlot::neutralAnnotation() {
  static const PaletteSlot slot{.id = u"neutral.annotation"};
  return slot;
}

// No slot on the right also appears as a key on the left, so following the table ends after one
// step. An entry that closed a circle would make `Palette::color` loop forever when none of its
// slots has a colour.
const std::unordered_map<kf::Text, kf::Text>& PaletteSlot::fallbacks() {
  static const std::unordered_map<kf::Text, kf::Text> table{
      {accentSignal().id, accentWarm().id},        {accentAlt().id, accentPrimary().id},
      {accentSupport().id, accentCool().id},       {neutralStrong().id, neutralMuted().id},
      {neutralAnnotation().id, neutralMuted().id},
  };
  return table;
}

std::optional<PlatformColor> Palette::color(kf::TextView slotId) const {
  // The fixed table has no chains longer than one step, but following it in a loop keeps
  // the lookup right if one is added; a slot never falls back to itself there.
  kf::Text id(slotId);
  for (;;) {
    // For "accent.signal" in a palette that holds only "accent.warm", the first pass finds nothing
    // and moves to the fallback id, and the second pass returns the warm colour.
    if (auto own = colors.find(PaletteSlot{.id = id}); own != colors.end()) return own->second;
    const auto& table = PaletteSlot::fallbacks();
    const auto next = table.find(id);
    // An id unknown to the table ends here as well, so custom slots simply have no substitute.
    if (next == table.end()) return std::nullopt;
    id = next->second;
  }
}

std::optional<kf::Text> ItemTypeMapping::slotId(ItemType type) const {
  // The theme's own assignment is returned without asking whether any palette has that slot; a
  // missing colour shows up only in the later palette lookup.
  if (auto own = assignments.find(type); own != assignments.end()) return own->second.id;
  const auto& defaults = defaultAssignments();
  if (auto builtIn = defaults.find(type); builtIn != defaults.end()) return builtIn->second.id;
  return std::nullopt;
}

// Types that share a slot change colour together: a new "accent.warm" recolours both tasks and
// highlights. Timers follow it too when the palette has no "accent.signal".
const std::unordered_map<ItemType, PaletteSlot>& ItemTypeMapping::defaultAssignments() {
  static const std::unordered_map<ItemType, PaletteSlot> table{
      {ItemType::task, PaletteSlot::accentWarm()},
      {ItemType::highlight, PaletteSlot::accentWarm()},
      {ItemType::quotation, PaletteSlot::accentCool()},
      {ItemType::code, PaletteSlot::accentCool()},
      {ItemType::math, PaletteSlot::accentCool()},
      {ItemType::table, PaletteSlot::accentCool()},
      {ItemType::media, PaletteSlot::accentSupport()},
      {ItemType::timer, PaletteSlot::accentSignal()},
      {ItemType::move, PaletteSlot::accentPrimary()},
      {ItemType::writeTo, PaletteSlot::accentPrimary()},
      {ItemType::find, PaletteSlot::accentAlt()},
      {ItemType::bullet, PaletteSlot::neutralStrong()},
      {ItemType::numbered, PaletteSlot::neutralStrong()},
      {ItemType::metadata, PaletteSlot::neutralAnnotation()},
      {ItemType::footnoteDefinition, PaletteSlot::neutralAnnotation()},
      {ItemType::comment, PaletteSlot::neutralMuted()},
  };
  return table;
}

}  // namespace kestrow::themes
