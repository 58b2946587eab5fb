/*
 * A real restore section is shown in a GTK window and driven by emitting button clicks and dialog
 * responses, while a fake port stands in for the snapshot store. Tests fill the port's list before
 * showing the section, then read labels, buttons and the port's record of restored notes. Restores
 * and picker loads finish on the main loop, so their results are awaited by pumping it until a
 * condition holds.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include "app/snapshots/ui/SnapshotNotePickerSheet.h"
#include "app/snapshots/ui/SnapshotRestoreSection.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::snapshots::ui {
namespace {

using rendered::test::pumpUntil;
using rendered::test::settle;

// Walks the widget tree depth first and adds label texts in tree order. A hidden child is skipped
// with its whole subtree, but the visibility of the widget passed in is not checked.
void collectLabels(Gtk::Widget& widget, std::vector<std::string>& texts) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
  for (Gtk::Widget* child = widget.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    if (child->get_visible()) collectLabels(*child, texts);
  }
}

// Counts labels whose whole text equals the argument, so "Projects/2024" is not counted for
// "Projects".
int countShown(Gtk::Widget& widget, const std::string& text) {
  std::vector<std::string> texts;
  collectLabels(widget, texts);
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Every snapshot made here shares one set of metadata, which is why one status text can be counted
// once per row: 42 notes, 12300000 bytes shown as 12.3 MB, and three skipped paths shown as 3
// files not downloaded. Only the stem and the label vary.
VaultSnapshotInfo snapshot(const std::string& stem, std::optional<std::string> label = {}) {
  return {.zipURL = "/snapshots/" + stem + ".zip",
          .metadata = {.createdAt = kf::Date{.secondsSinceReference = 731340429},
                       .noteCount = 42,
                       .skippedDatalessPaths = {"a", "b", "c"},
                       .zipBytes = 12300000,
                       .label = std::move(label)}};
}

// Restores succeed at once with fixed results and touch no files. The section's messages follow
// from those results, so changing a value here changes the text the tests wait for.
class FakeRestorePort final : public SnapshotRestorePort {
 public:
  std::vector<VaultSnapshotInfo> listed;
  std::vector<std::string> restoredNotes;

  // An empty list is still returned as a present value, so the section sees that there are no
  // snapshots rather than that no list was available.
  [[nodiscard]] std::optional<std::vector<VaultSnapshotInfo>> listSnapshots() const override {
    return listed;
  }
  [[nodiscard]] bool canRestore() const override { return true; }
  kf::Task<kf::Expected<shell::InPlaceRestoreResult, shell::RestoreFailure>> restoreInPlace(
      std::filesystem::path) override {
    // This count is the 2 in "Restored 2 notes from the snapshot."
    co_return shell::InPlaceRestoreResult{.notesRestored = 2};
  }
  kf::Task<kf::Expected<shell::SingleNoteRestoreOutcome, shell::RestoreFailure>> restoreNote(
      std::filesystem::path, std::string logicalPath) override {
    // The path is recorded before the coroutine returns, so a test that has seen the status
    // message can rely on finding it here.
    restoredNotes.push_back(logicalPath);
    co_return shell::SingleNoteRestoreOutcome::recreated;
  }
};

// Builds a reader that ignores the archive path and gives back the prepared paths or the prepared
// error. The paths are captured by value because the reader is called long after this function's
// argument is gone.
SnapshotNotePickerModel::EntryReader reading(
    kf::Expected<std::vector<std::string>, std::string> paths) {
  return [paths](const std::filesystem::path&)
             -> kf::Expected<std::vector<SnapshotNotePickerModel::Entry>, std::string> {
    if (!paths) return kf::unexpected(paths.error());
    std::vector<SnapshotNotePickerModel::Entry> entries;
    for (const std::string& path : *paths) entries.push_back({.logicalPath = path});
    return entries;
  };
}

class SnapshotRestoreSectionTest : public ::testing::Test {
 protected:
  // There is no Gtk::Application to set the toolkit up, so GTK and then gtkmm's own type wrappers
  // are initialised by hand, once for the suite and before any fixture creates its window.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // Replaces the current section with a new one and returns once it has been laid out; a width
  // above zero shows that it has been given its size. The returned reference is valid until the
  // next call or TearDown.
  SnapshotRestoreSection& show(SnapshotNotePickerModel::EntryReader read = {}) {
    section_ =
        std::make_unique<SnapshotRestoreSection>(themes::Theme::fallback(), port_, std::move(read));
    window_.set_child(*section_);
    window_.set_default_size(600, 400);
    window_.present();
    EXPECT_TRUE(pumpUntil([&] { return section_->get_width() > 0; }, 20));
    settle();
    return *section_;
  }

  void TearDown() override {
    // The window must let go of its child before the section is destroyed, since the section is
    // owned by the fixture and not by the window. Settling afterwards runs what the destruction
    // left queued.
    window_.unset_child();
    section_.reset();
    settle();
  }

  std::shared_ptr<FakeRestorePort> port_ = std::make_shared<FakeRestorePort>();
  Gtk::Window window_;
  std::unique_ptr<SnapshotRestoreSection> section_;
};

TEST_F(SnapshotRestoreSectionTest, withoutSnapshotsItSaysSoAndShowsNoStatus) {
  SnapshotRestoreSection& section = show();
  EXPECT_TRUE(section.emptyLabel().get_visible());
  EXPECT_EQ(section.emptyLabel().get_text(), "No snapshots yet.");
  EXPECT_FALSE(section.statusLabel().get_visible());
  EXPECT_TRUE(section.restoreButtons().empty());
  EXPECT_EQ(countShown(section,
                       "Kestrow saves a snapshot of your notes shortly after launch. Snapshots are "
                       "stored on this computer, outside the vault, and older ones are thinned "
                       "out over time."),
            1);
}

TEST_F(SnapshotRestoreSectionTest, listsEachSnapshotWithItsCountsAndBadgesOnlyTheSafetyOne) {
  // Two of the three carry a label, but only "before-restore" earns the badge; "nightly" must show
  // none.
  port_->listed = {snapshot("b", "before-restore"), snapshot("a"), snapshot("c", "nightly")};
  SnapshotRestoreSection& section = show();
  EXPECT_FALSE(section.emptyLabel().get_visible());
  EXPECT_EQ(section.restoreButtons().size(), 3u);
  EXPECT_EQ(section.restoreNoteButtons().size(), 3u);
  EXPECT_EQ(countShown(section, "Before restore"), 1);
  EXPECT_EQ(countShown(section, "42 notes · 12.3 MB · 3 files not downloaded"), 3);
}

TEST_F(SnapshotRestoreSectionTest, theAlertRestoresTheVaultAndCancelLeavesItAlone) {
  port_->listed = {snapshot("a")};
  SnapshotRestoreSection& section = show();
  // The count is taken before the alert exists, so finding the same number after Cancel proves
  // that the alert's window was removed from the toolkit's live list.
  GListModel* toplevels = gtk_window_get_toplevels();
  const guint windows = g_list_model_get_n_items(toplevels);
  g_signal_emit_by_name(section.restoreButtons()[0]->gobj(), "clicked");
  ASSERT_NE(section.alert(), nullptr);
  section.alert()->response(Gtk::ResponseType::CANCEL);
  // Its window is gone from the toolkit's in the same turn, not left hidden.
  EXPECT_EQ(g_list_model_get_n_items(toplevels), windows);
  // The section gives up its pointer to the alert only once the loop has run, so this check has to
  // follow settle().
  settle();
  EXPECT_EQ(section.alert(), nullptr);
  EXPECT_FALSE(section.statusLabel().get_visible());

  // The same button must be able to raise a second alert after the first was cancelled.
  g_signal_emit_by_name(section.restoreButtons()[0]->gobj(), "clicked");
  ASSERT_NE(section.alert(), nullptr);
  section.alert()->response(Gtk::ResponseType::ACCEPT);
  EXPECT_TRUE(pumpUntil(
      [&] { return section.statusLabel().get_text() == "Restored 2 notes from the snapshot."; },
      20));
}

TEST_F(SnapshotRestoreSectionTest, thePickerListsFiltersAndHandsTheChosenNoteToTheSection) {
  port_->listed = {snapshot("a")};
  // Two notes share the title Plan in different folders, so the picker has to show the folder to
  // tell them apart: "Plan" appears twice and "Projects/2024" once.
  SnapshotRestoreSection& section = show(reading(std::vector<std::string>{
      "Plan.kestrow", "Projects/2024/Plan.kestrow", "Projects/Roadmap.kestrow"}));
  g_signal_emit_by_name(section.restoreNoteButtons()[0]->gobj(), "clicked");
  SnapshotNotePickerSheet* picker = section.notePicker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return picker->model().isLoaded(); }, 20));
  EXPECT_EQ(picker->restoreButtons().size(), 3u);
  EXPECT_EQ(countShown(*picker, "Plan"), 2);
  EXPECT_EQ(countShown(*picker, "Projects/2024"), 1);

  picker->filterField().set_text("nothing like it");
  EXPECT_TRUE(picker->restoreButtons().empty());
  EXPECT_FALSE(picker->bodyLabel().get_visible()) << "an empty result is not an empty snapshot";
  // Lower-case text finds "Roadmap", so the filter ignores case, and the buttons are rebuilt
  // before set_text() returns.
  picker->filterField().set_text("roadmap");
  ASSERT_EQ(picker->restoreButtons().size(), 1u);
  g_signal_emit_by_name(picker->restoreButtons()[0]->gobj(), "clicked");
  EXPECT_TRUE(pumpUntil([&] { return section.notePicker() == nullptr; }, 20));
  EXPECT_TRUE(pumpUntil(
      [&] { return section.statusLabel().get_text() == "Created “Roadmap” from the snapshot."; },
      20));
  // The port receives the full logical path, while the status message shows only the title taken
  // from it.
  EXPECT_EQ(port_->restoredNotes, std::vector<std::string>{"Projects/Roadmap.kestrow"});
}

TEST_F(SnapshotRestoreSectionTest, thePickerSaysWhenTheArchiveHasNoNotesOrCannotBeRead) {
  struct Case {
    kf::Expected<std::vector<std::string>, std::string> paths;
    const char* body;
  };
  // An empty archive and an unreadable one both leave the picker without rows and are told apart
  // only by the body text. The reader's own words, "not a zip archive", do not appear in it.
  const std::vector<Case> cases{
      {std::vector<std::string>{}, "No notes in this snapshot."},
      {kf::unexpected(std::string("not a zip archive")),
       "Restore failed: The snapshot could not be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    port_->listed = {snapshot("a")};
    SnapshotRestoreSection& section = show(reading(c.paths));
    g_signal_emit_by_name(section.restoreNoteButtons()[0]->gobj(), "clicked");
    SnapshotNotePickerSheet* picker = section.notePicker();
    ASSERT_NE(picker, nullptr);
    // Loading counts as finished after a failed read too, otherwise the second case would wait
    // here until the limit.
    ASSERT_TRUE(pumpUntil([&] { return picker->model().isLoaded(); }, 20));
    EXPECT_TRUE(picker->bodyLabel().get_visible());
    EXPECT_EQ(picker->bodyLabel().get_text(), c.body);
    // Cancel closes the picker without a restore.
    g_signal_emit_by_name(picker->cancelButton().gobj(), "clicked");
    EXPECT_TRUE(pumpUntil([&] { return section.notePicker() == nullptr; }, 20));
    // The port is shared by both passes, so an entry added in the first would still be seen in the
    // second.
    EXPECT_TRUE(port_->restoredNotes.empty());
  }
}

}  // namespace
}  // namespace kestrow::snapshots::ui
