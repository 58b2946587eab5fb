/*
 * Checks the small functions that supply the texts, colours and column counts of the export
 * settings, the app chooser and the welcome screen. They are called directly with plain values,
 * without a main loop, ports or shared state. Several tests pin pairs that have to agree, such as
 * the result message and the tone derived from it, or the app list and the sentence that names
 * every app.
 */
#include <gtest/gtest.h>

#include "app/export/model/ExportDestination.h"
#include "app/export/settings/ExportChooserPresentation.h"
#include "app/export/settings/ExportDestinationFields.h"
#include "app/export/setup/ExportErrorMessage.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;

// The UUID is random because none of the checks here depend on it; only the preset and the name
// matter.
ExportDestination destinationOf(kf::TextView presetId, kf::TextView displayName) {
  ExportDestination destination;
  destination.uuid = kf::Uuid::random();
  destination.presetId = kf::Text(presetId);
  destination.displayName = kf::Text(displayName);
  return destination;
}

TEST(UserFacingName, namesTheShortcutAndCraftAPIPresetsByTheirApp) {
  const struct {
    kf::TextView presetId;
    kf::TextView expected;
  } cases[] = {
      {u"appleNotesShortcut", u"Apple Notes"},
      {u"craftAPI", u"Craft"},
      {u"obsidian", u"My Vault"},
      {u"someFuturePreset", u"My Vault"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(kf::toUtf8(entry.presetId));
    EXPECT_EQ(userFacingName(destinationOf(entry.presetId, u"My Vault")), entry.expected);
  }
}

TEST(ExportResultMessage, turnsEachOutcomeIntoOneLine) {
  const ExportDestination notes = destinationOf(u"appleNotesShortcut", u"Apple Notes (Shortcut)");
  const ExportDestination tasks = destinationOf(u"todoist", u"Todoist");
  const ExportDestination craft = destinationOf(u"craftAPI", u"Craft (API)");
  EXPECT_EQ(exportResultMessage(ExportFailure{}, notes), u"Export failed.");
  // A failure with a message goes through exportErrorMessage with the preset's id, so the expected
  // text is computed the same way instead of being spelled out.
  EXPECT_EQ(exportResultMessage(ExportFailure{u"Todoist: offline"}, tasks),
            exportErrorMessage(u"todoist", u"Todoist: offline").message);
  EXPECT_EQ(
      exportResultMessage(ExportPartial{.succeeded = 3, .failed = 2, .firstError = u"e"}, tasks),
      exportErrorMessage(u"todoist", u"3 of 5 tasks exported. e").message);
  EXPECT_EQ(exportResultMessage(ExportSuccess{}, notes), u"Sent. Check Apple Notes.");
  // An upload handed on to the service reads as sent, under the app's name.
  EXPECT_EQ(exportResultMessage(ExportStarted{}, craft), u"Sent. Check Craft.");
}

TEST(TestResultTone, isGreenOnlyForSent) {
  // The tone is read from the text alone, so rewording the "Sent." that exportResultMessage
  // produces would turn successes red unless testResultTone changes with it.
  EXPECT_EQ(testResultTone(u"Sent. Check Bear."), TestResultTone::sent);
  EXPECT_EQ(testResultTone(u"Export failed."), TestResultTone::failed);
  // A failure message that merely mentions sending is still red.
  EXPECT_EQ(testResultTone(u"Not sent. Check Craft."), TestResultTone::failed);
  EXPECT_EQ(testResultTone(u""), TestResultTone::failed);
}

TEST(ReadinessPill, readsItsStateAfterStatus) {
  using Kind = DestinationReadiness::Kind;
  const struct {
    Kind kind;
    kf::TextView text;
    kf::Rgba color;
  } cases[] = {
      {Kind::needsSetup, u"Finish setup", opaqueColor(184, 134, 11)},
      {Kind::exportFailed, u"Last export failed", opaqueColor(214, 59, 59)},
      {Kind::ready, u"Ready", opaqueColor(40, 167, 69)},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(kf::toUtf8(entry.text));
    EXPECT_EQ(readinessPillText(entry.kind), entry.text);
    EXPECT_EQ(readinessPillColor(entry.kind), entry.color);
    // The spoken label is built from the visible pill text, so the two can't drift apart.
    EXPECT_EQ(readinessAccessibleLabel(entry.kind), u"Status: " + kf::Text(entry.text));
  }
}

TEST(ExportAppTileLook, scalesWithTheSideAndColoursTheNotesLettersBrown) {
  const ExportAppTileLook none = exportAppTileLook(std::nullopt, 40);
  EXPECT_EQ(none.tileColor, (TileColor{142, 142, 147}));
  EXPECT_EQ(none.glyph, (TileGlyph{u"square.and.arrow.up", true}));
  EXPECT_EQ(none.glyphColor, opaqueColor(255, 255, 255));
  // Sizes are fractions of the side: for 40 the corner is 40 × 0.25 = 10, the symbol 40 × 0.38 =
  // 15.2 and the letter further down 40 × 0.4 = 16.
  EXPECT_DOUBLE_EQ(none.cornerRadius, 10);
  EXPECT_DOUBLE_EQ(none.glyphSize, 15.2);

  const ExportAppTileLook notes = exportAppTileLook(ExportPreset::appleNotesShortcut, 40);
  EXPECT_EQ(notes.glyph, (TileGlyph{u"N", false}));
  EXPECT_EQ(notes.glyphColor, opaqueColor(122, 91, 0));
  EXPECT_DOUBLE_EQ(notes.glyphSize, 16);
  // Both ways of reaching the same app must look the same, which is checked for Apple Notes here
  // and for Craft below.
  EXPECT_EQ(exportAppTileLook(ExportPreset::appleNotes, 40), notes);
  EXPECT_EQ(exportAppTileLook(ExportPreset::craft, 28),
            exportAppTileLook(ExportPreset::craftAPI, 28));
  EXPECT_EQ(exportAppTileLook(ExportPreset::notion, 40).glyphColor, opaqueColor(255, 255, 255));
}

TEST(AdaptiveColumnCount, fitsAsManyMinimumColumnsAsTheWidthHolds) {
  const struct {
    double width;
    // Two columns first fit at 348 and three at 526, so each further column costs 178: a minimum
    // of 170 and a gap of 8. At 347 the second is one short. Zero and negative widths still give
    // one column.
    int columns;
  } chooser[] = {{0, 1}, {169, 1}, {347, 1}, {348, 2}, {525, 2}, {526, 3}, {-5, 1}};
  for (const auto& entry : chooser) {
    SCOPED_TRACE(entry.width);
    EXPECT_EQ(adaptiveColumnCount(entry.width, chooserColumnMinimum, chooserColumnSpacing),
              entry.columns);
  }
  // The welcome grid: the largest n with 76n + 8(n − 1) ≤ W.
  for (int width = 0; width <= 700; ++width) {
    // Starting at 1 keeps one column even when nothing fits. For example, 160 holds two, since 2 ×
    // 76 + 8 = 160, but 159 holds one.
    int largest = 1;
    for (int n = 1; 76 * n + 8 * (n - 1) <= width; ++n) largest = n;
    ASSERT_EQ(adaptiveColumnCount(width, worksWithColumnMinimum, worksWithColumnSpacing), largest)
        << width;
  }
}

TEST(FitsInOneRow, countsTheGapsBetweenItems) {
  // Three items have two gaps: 3 × 130 + 2 × 8 = 406, so an exact fit counts and 405 is too
  // narrow. No items need no room, not even a gap.
  EXPECT_TRUE(fitsInOneRow({130, 130, 130}, 8, 406));
  EXPECT_FALSE(fitsInOneRow({130, 130, 130}, 8, 405));
  EXPECT_TRUE(fitsInOneRow({}, 8, 0));
}

TEST(ChooserCards, listsEightNoteAppsThenThreeTaskApps) {
  std::vector<kf::Text> notes;
  for (const ExportChooserCard& card : chooserCards(ExportChooserCard::Group::notes)) {
    notes.push_back(card.title);
  }
  EXPECT_EQ(notes, (std::vector<kf::Text>{u"Obsidian", u"Apple Notes", u"Bear", u"Notion", u"Craft",
                                          u"Ulysses", u"iA Writer", u"Folder"}));
  std::vector<kf::Text> tasks;
  for (const ExportChooserCard& card : chooserCards(ExportChooserCard::Group::tasks)) {
    tasks.push_back(chooserCardAccessibleLabel(card));
  }
  EXPECT_EQ(tasks, (std::vector<kf::Text>{u"Reminders, No setup", u"Things, No setup",
                                          u"Todoist, Sign-in required"}));
  // The title "Apple Notes" doesn't tell which of the two Apple Notes presets the card sets up, so
  // the preset is checked as well.
  EXPECT_EQ(chooserCards(ExportChooserCard::Group::notes)[1].preset,
            ExportPreset::appleNotesShortcut);
}

TEST(ChooserLabels, nameTheEffortAndHowImagesTravel) {
  EXPECT_EQ(effortColor(SetupEffort::none), opaqueColor(40, 167, 69));
  EXPECT_EQ(effortColor(SetupEffort::signIn), opaqueColor(26, 86, 196));
  EXPECT_EQ(effortColor(SetupEffort::guided), opaqueColor(184, 134, 11));
  EXPECT_EQ(effortLabel(SetupEffort::guided), u"Guided setup");
  const struct {
    ExportPreset preset;
    kf::TextView label;
  } cases[] = {
      {ExportPreset::craft, u"Images: optional setup"},
      {ExportPreset::craftAPI, u"Images: automatic"},
      {ExportPreset::iaWriter, u"Images: one extra step"},
      {ExportPreset::reminders, u"Text only"},
      {ExportPreset::customFolder, u"Images: automatic"},
  };
  for (const auto& entry : cases) EXPECT_EQ(imagesLabel(entry.preset), entry.label);
}

TEST(WelcomeTexts, nameTheExportShortcutAndEveryApp) {
  const std::vector<WelcomeStep> steps = welcomeSteps(u"Ctrl+E");
  ASSERT_EQ(steps.size(), 3U);
  EXPECT_EQ(steps[1].title, u"Press Ctrl+E in any note");
  EXPECT_EQ(steps[2].number, 3);
  EXPECT_EQ(welcomeDescription(u"Ctrl+E"),
            u"Press Ctrl+E to send a copy of the current note to the apps you pick below. The "
            u"original stays in Kestrow.");
  EXPECT_EQ(destinationListExplanation(u"Ctrl+E"),
            u"Pressing Ctrl+E sends the current note to every destination in this list.");
  // The names follow the order of the chooser, the eight note apps and then the three task apps,
  // so adding or moving a card changes this sentence too.
  EXPECT_EQ(worksWithAccessibleLabel(),
            u"Works with Obsidian, Apple Notes, Bear, Notion, Craft, Ulysses, iA Writer, Folder, "
            u"Reminders, Things, Todoist");
}

}  // namespace
}  // namespace kestrow::exporting
