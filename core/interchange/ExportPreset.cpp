/*
 * Translates export presets to and from text through tables indexed by the enumerator's numeric
 * value. Both names are plain array reads, while the reverse lookup scans the presets in
 * declaration order and compares stored names.
 */
#include "core/interchange/ExportPreset.h"

#include <cstddef>

namespace kestrow::interchange {
namespace {

// Row n belongs to the enumerator of value n: bear is 2 and reads the third entry here and in the
// shown names. An entry missing from a table would still compile, shifting the later names and
// leaving an empty one last.
constexpr std::array<kf::TextView, 13> presetNames{
    u"obsidian",   u"iaWriter",           u"bear",         u"ulysses", u"craft",   u"craftAPI",
    u"appleNotes", u"appleNotesShortcut", u"customFolder", u"notion",  u"todoist", u"things",
    u"reminders"};

constexpr std::array<kf::TextView, 13> shownNames{
    u"Obsidian",      u"iA Writer",   u"Bear",        u"Ulysses",
    u"Craft",         u"Craft (API)", u"Apple Notes", u"Apple Notes (Shortcut)",
    u"Custom Folder", u"Notion",      u"Todoist",     u"Things",
    u"Reminders"};

}  // namespace

const std::array<ExportPreset, 13>& allExportPresets() {
  static constexpr std::array<ExportPreset, 13> presets{
      ExportPreset::obsidian,     ExportPreset::iaWriter,
      ExportPreset::bear,         ExportPreset::ulysses,
      ExportPreset::craft,        ExportPreset::craftAPI,
      ExportPreset::appleNotes,   ExportPreset::appleNotesShortcut,
      ExportPreset::customFolder, ExportPreset::notion,
      ExportPreset::todoist,      ExportPreset::things,
      ExportPreset::reminders};
  return presets;
}

kf::TextView rawValue(ExportPreset preset) { return presetNames[std::size_t(preset)]; }

kf::TextView displayName(ExportPreset preset) { return shownNames[std::size_t(preset)]; }

std::optional<ExportPreset> exportPresetFromRawValue(kf::TextView raw) {
  for (const ExportPreset preset : allExportPresets()) {
    if (rawValue(preset) == raw) return preset;
  }
  return std::nullopt;
}

}  // namespace kestrow::interchange
