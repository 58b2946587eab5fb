/*
 * Pins down the card catalog of the export chooser and the tile glyphs and colors of the presets.
 * The first test walks the catalog once, gathering presets and ids as it checks each card's group,
 * then compares the whole order and spot-checks single cards. The second compares tiles directly,
 * including presets that have no card of their own.
 */
#include <set>

#include <gtest/gtest.h>

#include "app/export/setup/ExportChooserCard.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;

TEST(ExportChooserCard, CatalogListsNotesThenTasks) {
  const auto& cards = ExportChooserCard::catalog();
  // The fatal assertion ends the test on a wrong size, so the fixed indexes below, up to 10, stay
  // in range.
  ASSERT_EQ(cards.size(), 11u);
  std::vector<ExportPreset> presets;
  std::set<kf::Text> ids;
  for (size_t index = 0; index < cards.size(); ++index) {
    // Indexes 0 to 7 must be notes and 8 to 10 tasks, so a new notes card moves this boundary.
    EXPECT_EQ(cards[index].group,
              index < 8 ? ExportChooserCard::Group::notes : ExportChooserCard::Group::tasks);
    presets.push_back(cards[index].preset);
    ids.insert(kf::Text(cards[index].id()));
  }
  // A set drops duplicates, so equal sizes prove that no two cards share an id.
  EXPECT_EQ(ids.size(), cards.size());
  EXPECT_EQ(presets, (std::vector<ExportPreset>{
                         ExportPreset::obsidian, ExportPreset::appleNotesShortcut,
                         ExportPreset::bear, ExportPreset::notion, ExportPreset::craft,
                         ExportPreset::ulysses, ExportPreset::iaWriter, ExportPreset::customFolder,
                         ExportPreset::reminders, ExportPreset::things, ExportPreset::todoist}));
  EXPECT_EQ(cards[1].title, u"Apple Notes");
  EXPECT_EQ(cards[1].id(), u"appleNotesShortcut");
  EXPECT_EQ(cards[3].effort, SetupEffort::guided);
  EXPECT_EQ(cards[10].effort, SetupEffort::signIn);
  EXPECT_EQ(cards[7].description, u"Writes Markdown files to any folder you choose.");
}

TEST(ExportChooserCard, TilesOfRelatedPresetsMatch) {
  EXPECT_EQ(tileGlyph(ExportPreset::craft), (TileGlyph{u"C", false}));
  // craftAPI is absent from the catalog above yet still needs a tile, the same one as craft.
  EXPECT_EQ(tileGlyph(ExportPreset::craftAPI), tileGlyph(ExportPreset::craft));
  EXPECT_EQ(tileColor(ExportPreset::craftAPI), (TileColor{58, 131, 247}));
  EXPECT_EQ(tileColor(ExportPreset::craft), tileColor(ExportPreset::craftAPI));
  EXPECT_EQ(tileGlyph(ExportPreset::appleNotes), tileGlyph(ExportPreset::appleNotesShortcut));
  EXPECT_EQ(tileColor(ExportPreset::appleNotes), tileColor(ExportPreset::appleNotesShortcut));
  EXPECT_EQ(tileGlyph(ExportPreset::reminders), (TileGlyph{u"list.bullet", true}));
  EXPECT_EQ(tileColor(ExportPreset::notion), (TileColor{17, 17, 17}));
  EXPECT_EQ(noPresetTileColor, (TileColor{142, 142, 147}));
}

}  // namespace
}  // namespace kestrow::exporting
