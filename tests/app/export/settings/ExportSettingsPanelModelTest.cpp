/*
 * Runs the export settings panel's model against a real Defaults object and an ActionFeedback that
 * the tests also write to directly. A change made behind the model's back, such as a shorter
 * stored list or a new export error, can so be seen to reach its navigation. The fixture's helpers
 * go through ExportDestinationStore and bypass the model. Tests that compare motions connect to
 * navChanged before the first navigation, because the recorded sequence is part of what they
 * check.
 */
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/settings/ExportSettingsPanelModel.h"
#include "app/export/urls/URLTemplates.h"
#include "platform/base/Defaults.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;
using Motion = ExportSettingsPanelModel::Motion;

class ExportSettingsPanelModelTest : public ::testing::Test {
 protected:
  // Loads afresh from defaults_ on each call, so assertions see what was really saved and not a
  // list the model holds in memory.
  std::vector<ExportDestination> stored() {
    return ExportDestinationStore::load(defaults_).destinations();
  }
  // Replaces the whole stored list. Called while a model is alive, it plays the part of a change
  // made elsewhere.
  void store(std::vector<ExportDestination> destinations) {
    ExportDestinationStore(std::move(destinations)).save(defaults_);
  }

  // Models are locals of the test bodies and are handed these two members, which outlive them
  // because the fixture is destroyed after the body returns.
  kf::Defaults defaults_{"export-panel", std::filesystem::temp_directory_path() / "kestrow-none"};
  ActionFeedback feedback_;
};

TEST(NewDestination, takesThePresetsDefaults) {
  const kf::Uuid uuid = kf::Uuid::random();
  const ExportDestination obsidian = newDestination(ExportPreset::obsidian, uuid);
  EXPECT_EQ(obsidian.uuid, uuid);
  EXPECT_EQ(obsidian.presetId, u"obsidian");
  EXPECT_EQ(obsidian.displayName, u"Obsidian");
  EXPECT_EQ(obsidian.transport, ExportTransport::urlScheme);
  EXPECT_TRUE(obsidian.appendToDailyNote);
  // The expected template is computed with the same two inputs a new destination should start
  // with, so this ties the stored template to appendToDailyNote being true without pinning the URL
  // text.
  EXPECT_EQ(obsidian.urlSchemeTemplate,
            urlTemplateForPreset({.appendToDailyNote = true, .dailyNotePeriod = kf::Text(u"daily")},
                                 ExportPreset::obsidian));
  EXPECT_EQ(obsidian.fileExtension, u"md");
  EXPECT_TRUE(obsidian.includeMedia && obsidian.emitMetadata && obsidian.groupBySection &&
              obsidian.includeBacklink && obsidian.autoAlarmOnDue);
  EXPECT_FALSE(obsidian.includeCompletedTasks);
  // None of the four may hold a value: a new destination starts with no place or tags chosen.
  EXPECT_FALSE(obsidian.folderBookmark || obsidian.vault || obsidian.folder || obsidian.tags);

  // One preset for each of five transports. The things row shares urlScheme with obsidian yet
  // expects no daily-note appending, so that default belongs to the preset and not to the
  // transport.
  const struct {
    ExportPreset preset;
    ExportTransport transport;
  } cases[] = {{ExportPreset::customFolder, ExportTransport::folder},
               {ExportPreset::appleNotesShortcut, ExportTransport::shortcut},
               {ExportPreset::appleNotes, ExportTransport::clipboard},
               {ExportPreset::todoist, ExportTransport::api},
               {ExportPreset::things, ExportTransport::urlScheme}};
  for (const auto& entry : cases) {
    const ExportDestination made = newDestination(entry.preset, uuid);
    EXPECT_EQ(made.transport, entry.transport);
    EXPECT_FALSE(made.appendToDailyNote);
    // The date format is filled in even though appending to a daily note is off for these presets.
    EXPECT_EQ(made.dailyNoteFormat, u"YYYY-MM-DD");
  }
}

TEST_F(ExportSettingsPanelModelTest, choosingAPresetAppendsOneDestinationAndOpensItsSetup) {
  ExportSettingsPanelModel model(defaults_, feedback_);
  std::vector<Motion> moves;
  model.navChanged.connect([&](Motion motion) { moves.push_back(motion); });
  EXPECT_TRUE(model.nav().isList());
  EXPECT_FALSE(model.isDrilledIn());

  model.showChooser();
  EXPECT_EQ(model.nav(), ExportNav::chooser());
  EXPECT_TRUE(model.isDrilledIn());
  const kf::Uuid first = model.choose(ExportPreset::customFolder);
  // The focus is nullopt because choose() names no step, unlike showSetup(), which is given one.
  EXPECT_EQ(model.nav(), ExportNav::setup(first, std::nullopt));
  model.showChooser();
  const kf::Uuid second = model.choose(ExportPreset::customFolder);
  // Choosing the same preset twice makes two separate destinations; nothing is merged by preset.
  EXPECT_NE(first, second);
  // Two rounds of showChooser() and choose() give 2 x 2 = 4 motions, so choose() emits one move
  // even though it also changes the store.
  EXPECT_EQ(moves, (std::vector<Motion>(4, Motion::animated)));
  // Every preset opens its setup.
  model.showChooser();
  const kf::Uuid third = model.choose(ExportPreset::notion);
  EXPECT_EQ(model.nav(), ExportNav::setup(third, std::nullopt));

  // Additions go to the end, so the stored order is the order of choosing.
  const std::vector<ExportDestination> list = stored();
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[0].uuid, first);
  EXPECT_EQ(list[1].uuid, second);
  EXPECT_EQ(list[0].presetId, u"customFolder");
  EXPECT_EQ(list[0].displayName, u"Custom Folder");
}

TEST_F(ExportSettingsPanelModelTest, aSetupOfADestinationThatIsGoneFallsBackToTheList) {
  const ExportDestination kept = newDestination(ExportPreset::bear, kf::Uuid::random());
  store({kept});
  ExportSettingsPanelModel model(defaults_, feedback_);
  std::vector<Motion> moves;
  model.navChanged.connect([&](Motion motion) { moves.push_back(motion); });

  model.showSetup(kf::Uuid::random(), SetupFocus::firstIncomplete());
  EXPECT_TRUE(model.nav().isList());
  // An unknown uuid still produces two emissions: the animated move to the setup, then an
  // immediate one back to the list.
  EXPECT_EQ(moves, (std::vector<Motion>{Motion::animated, Motion::immediate}));

  model.showSetup(kept.uuid, SetupFocus::onStep(SetupStepID::location));
  EXPECT_EQ(model.nav(), ExportNav::setup(kept.uuid, SetupFocus::onStep(SetupStepID::location)));
  ASSERT_TRUE(model.setupDestination().has_value());
  EXPECT_EQ(model.setupDestination()->uuid, kept.uuid);
  // Removed from elsewhere while its setup is open.
  store({});
  // No main loop turn is needed between the save and this check, so the model reacts within the
  // store change itself.
  EXPECT_TRUE(model.nav().isList());
  EXPECT_EQ(moves.back(), Motion::immediate);
}

TEST_F(ExportSettingsPanelModelTest, exportErrorsAppearingBringTheListBackOnce) {
  ExportSettingsPanelModel model(defaults_, feedback_);
  std::vector<Motion> moves;
  model.navChanged.connect([&](Motion motion) { moves.push_back(motion); });
  model.showChooser();
  feedback_.setExportError(kf::Uuid::random(), u"Bear: not installed");
  // The step from no errors to one error is what closes the chooser.
  EXPECT_TRUE(model.nav().isList());
  EXPECT_EQ(moves.back(), Motion::immediate);

  // While errors are recorded, another one does not move the panel.
  model.showChooser();
  // This is a second uuid, so the recorded errors grow from one to two, but they were not empty
  // before and the chooser stays.
  feedback_.setExportError(kf::Uuid::random(), u"Bear: not installed");
  EXPECT_EQ(model.nav(), ExportNav::chooser());

  // Errors already there when the panel is made trigger nothing.
  ExportSettingsPanelModel later(defaults_, feedback_);
  later.showChooser();
  feedback_.setExportError(kf::Uuid::random(), u"Bear: not installed");
  EXPECT_EQ(later.nav(), ExportNav::chooser());
}

TEST_F(ExportSettingsPanelModelTest, theBindingWritesByUuidAndDropsADestinationNoLongerStored) {
  ExportDestination first = newDestination(ExportPreset::bear, kf::Uuid::random());
  const ExportDestination second = newDestination(ExportPreset::things, kf::Uuid::random());
  store({first, second});
  ExportSettingsPanelModel model(defaults_, feedback_);
  int changes = 0;
  model.storeChanged.connect([&] { ++changes; });

  // Changes just the local copy; nothing is stored until write() is called.
  first.tags = u"work";
  EXPECT_TRUE(model.binding().write(first));
  // The entry is replaced in place: the order holds and the second destination is untouched.
  EXPECT_EQ(stored(), (std::vector<ExportDestination>{first, second}));
  EXPECT_EQ(changes, 1);

  // Same preset as the first destination but another uuid, which shows that the preset plays no
  // part in the match.
  const ExportDestination stranger = newDestination(ExportPreset::bear, kf::Uuid::random());
  EXPECT_FALSE(model.binding().write(stranger));
  EXPECT_EQ(stored(), (std::vector<ExportDestination>{first, second}));
  // A refused write leaves the list alone and emits no storeChanged, so the count stays at 1.
  EXPECT_EQ(changes, 1);
}

TEST_F(ExportSettingsPanelModelTest, anUnreadableStoredListShowsAsEmpty) {
  // Puts raw text under the store's own key, going round save(), to get a value that does not
  // parse as a list.
  defaults_.set(std::string(ExportDestinationStore::defaultsKey), kf::PlistValue("{not a list"));
  ExportSettingsPanelModel model(defaults_, feedback_);
  EXPECT_TRUE(model.store().destinations().empty());
}

TEST_F(ExportSettingsPanelModelTest, anUnreadableStoredListIsKeptAsideBeforeTheFirstAddition) {
  defaults_.set(std::string(ExportDestinationStore::defaultsKey), kf::PlistValue("{not a list"));
  ExportSettingsPanelModel model(defaults_, feedback_);
  // Making the model reads the bad value but copies nothing; the copy waits for the first write
  // that would replace it.
  EXPECT_FALSE(defaults_.object("exportDestinations.unreadable"));
  (void)model.choose(ExportPreset::bear);
  EXPECT_EQ(defaults_.stringForKey("exportDestinations.unreadable"), "{not a list");
  // The new list starts from empty, so it holds just the destination that was chosen.
  EXPECT_EQ(stored().size(), 1u);
  // A readable list is never copied, so the kept text stays what the user had.
  (void)model.choose(ExportPreset::obsidian);
  EXPECT_EQ(defaults_.stringForKey("exportDestinations.unreadable"), "{not a list");
  EXPECT_EQ(stored().size(), 2u);
}

}  // namespace
}  // namespace kestrow::exporting
