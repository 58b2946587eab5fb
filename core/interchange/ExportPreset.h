#pragma once

#include <array>
#include <optional>

#include "platform/base/Text.h"

namespace kestrow::interchange {

// The kinds of export destination. Every configured destination is made from one, and stores
// it by its raw value (the case name). Never reorder: `allExportPresets` lists them in this
// order.
enum class ExportPreset {
  obsidian,
  iaWriter,
  bear,
  ulysses,
  craft,
  craftAPI,
  appleNotes,
  appleNotesShortcut,
  customFolder,
  notion,
  todoist,
  things,
  reminders,
};

const std::array<ExportPreset, 13>& allExportPresets();
// The case name: "iaWriter", "appleNotesShortcut".
kf::TextView rawValue(ExportPreset preset);
// Exact, case-sensitive: a stored identifier that names no preset ("IAWriter", "") is nothing.
std::optional<ExportPreset> exportPresetFromRawValue(kf::TextView raw);
// The name shown to the user: "iA Writer", "Craft (API)".
kf::TextView displayName(ExportPreset preset);

}  // namespace kestrow::interchange
