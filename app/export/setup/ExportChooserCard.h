#pragma once

#include <array>
#include <vector>

#include "core/interchange/ExportPreset.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// How much setup a preset takes before its first export.
enum class SetupEffort { none, quick, signIn, guided };

// One application the destination chooser offers.
struct ExportChooserCard {
  // Note applications receive whole notes; task applications the note's tasks.
  enum class Group { notes, tasks };

  interchange::ExportPreset preset = interchange::ExportPreset::obsidian;
  kf::Text title;
  kf::Text description;
  SetupEffort effort = SetupEffort::none;
  Group group = Group::notes;

  // The preset's raw value.
  [[nodiscard]] kf::TextView id() const { return interchange::rawValue(preset); }
  bool operator==(const ExportChooserCard&) const = default;

  // The eleven cards in display order: the note applications, then the task applications.
  [[nodiscard]] static const std::vector<ExportChooserCard>& catalog();
};

// What a preset's tile shows: a short text, or the name of a symbol icon.
struct TileGlyph {
  kf::Text glyph;
  bool isSystemSymbol = false;

  bool operator==(const TileGlyph&) const = default;
};

// Opaque sRGB, each component 0–255.
using TileColor = std::array<int, 3>;

inline constexpr TileColor noPresetTileColor{142, 142, 147};

[[nodiscard]] TileGlyph tileGlyph(interchange::ExportPreset preset);
[[nodiscard]] TileColor tileColor(interchange::ExportPreset preset);

}  // namespace kestrow::exporting
