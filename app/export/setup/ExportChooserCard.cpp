/*
 * Holds the fixed data behind the destination chooser: the cards on offer, and the glyph and
 * colour of a preset's tile. The catalog and the tile functions are linked only by the preset, so
 * a new application needs a card here and a case in both switches. The tile functions also cover
 * craftAPI and appleNotes, which have no card.
 */
#include "app/export/setup/ExportChooserCard.h"

namespace kestrow::exporting {

using interchange::ExportPreset;

// Built on the first call and shared afterwards, so the returned reference stays valid while the
// program runs. The order of the entries is the display order, with the notes group ahead of the
// tasks group.
const std::vector<ExportChooserCard>& ExportChooserCard::catalog() {
  using enum SetupEffort;
  static const std::vector<ExportChooserCard> cards{
      {ExportPreset::obsidian, u"Obsidian",
       u"New notes, or append to a daily, weekly, or monthly note.", none, Group::notes},
      {ExportPreset::appleNotesShortcut, u"Apple Notes",
       u"Sends notes to Apple Notes, including images.", quick, Group::notes},
      {ExportPreset::bear, u"Bear", u"Creates a new note in Bear with your tags.", none,
       Group::notes},
      {ExportPreset::notion, u"Notion", u"Adds pages to a Notion page or database.", guided,
       Group::notes},
      {ExportPreset::craft, u"Craft", u"Creates a document in a Craft folder.", quick,
       Group::notes},
      {ExportPreset::ulysses, u"Ulysses", u"Adds a new sheet to your Ulysses library.", none,
       Group::notes},
      {ExportPreset::iaWriter, u"iA Writer", u"Saves Markdown files into your library.", none,
       Group::notes},
      {ExportPreset::customFolder, u"Folder", u"Writes Markdown files to any folder you choose.",
       quick, Group::notes},
      {ExportPreset::reminders, u"Reminders", u"Creates reminders with due dates.", none,
       Group::tasks},
      {ExportPreset::things, u"Things", u"Sends tasks to a Things list.", none, Group::tasks},
      {ExportPreset::todoist, u"Todoist", u"Sends tasks to a Todoist project.", signIn,
       Group::tasks},
  };
  return cards;
}

// The flag tells the caller how to read the glyph: false means text to draw, true means the name
// of a symbol.
TileGlyph tileGlyph(ExportPreset preset) {
  switch (preset) {
    case ExportPreset::obsidian:
      return {u"O", false};
    case ExportPreset::iaWriter:
      return {u"iA", false};
    case ExportPreset::bear:
      return {u"B", false};
    case ExportPreset::ulysses:
      return {u"U", false};
    case ExportPreset::craft:
    case ExportPreset::craftAPI:
      return {u"C", false};
    case ExportPreset::appleNotes:
    case ExportPreset::appleNotesShortcut:
    // Notion shares its letter with Apple Notes; only the colours from tileColor tell the two
    // tiles apart.
    case ExportPreset::notion:
      return {u"N", false};
    case ExportPreset::customFolder:
      return {u"folder", true};
    case ExportPreset::todoist:
    case ExportPreset::things:
      return {u"checkmark", true};
    case ExportPreset::reminders:
      return {u"list.bullet", true};
  }
  // Reached only by a value without a case above. The switch has no default, which lets a compiler
  // warn when a new preset is not handled.
  return {u"", false};
}

TileColor tileColor(ExportPreset preset) {
  switch (preset) {
    case ExportPreset::obsidian:
      return {124, 92, 255};
    case ExportPreset::iaWriter:
      return {74, 144, 217};
    case ExportPreset::bear:
      return {201, 65, 47};
    case ExportPreset::ulysses:
      return {43, 179, 163};
    case ExportPreset::craft:
    case ExportPreset::craftAPI:
      return {58, 131, 247};
    case ExportPreset::appleNotes:
    case ExportPreset::appleNotesShortcut:
      return {247, 198, 72};
    // The folder tile uses the same grey, 142, 142, 147, as the fallback after the switch.
    case ExportPreset::customFolder:
      return noPresetTileColor;
    case ExportPreset::notion:
      return {17, 17, 17};
    case ExportPreset::todoist:
      return {228, 67, 50};
    case ExportPreset::things:
      return {58, 123, 253};
    case ExportPreset::reminders:
      return {255, 149, 0};
  }
  return noPresetTileColor;
}

}  // namespace kestrow::exporting
