/*
 * Tests the note switcher without any view: opening it, filtering by a query, moving the selection
 * and choosing a note. The fixture connects the model to an environment in temporary folders, a
 * clock that stands still, and two callbacks that record opened notes and supply the current one.
 * Rows come from the environment's note list and are ordered by the window's history, the vault's
 * history and note dates, or by match score once there is a query.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/AppEnvironment.h"
#include "app/switcher/NoteAliasIndex.h"
#include "app/switcher/NoteMRUStore.h"
#include "app/switcher/model/NoteSwitcherModel.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Clock.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::switcher {
namespace {

using Item = NoteSwitcherModel::Item;

// Time stands still unless a test assigns now_, so the results do not depend on when the tests
// run.
class FixedClock final : public kf::Clock {
 public:
  [[nodiscard]] kf::Date now() const override { return now_; }
  kf::Date now_{.secondsSinceReference = 1000};
};

class NoteSwitcherModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_unique<kf::Defaults>("switcher-test", folders_.root() / "config");
    environment_ = folders_.environment();
    model_ = NoteSwitcherModel::create(settings_.get(), &clock_);
    configure(environment_);
  }
  // Both callbacks look at the fixture when they are called, so a test may change current_ after
  // configuring. Tests call this again to connect the model to another environment.
  void configure(const std::shared_ptr<shell::AppEnvironment>& environment) {
    model_->configure(
        environment, [this](const kf::Text& path) { opened_.push_back(kf::toUtf8(path)); },
        [this] { return current_; });
  }
  // Lists a note (no file) with `date`.
  void note(const std::string& path, double date) const {
    // Splits at the last slash into folder and title; a path without one has no folder.
    const auto slash = path.rfind('/');
    environment_->vaultStore().upsert(vault::NoteRef{
        .vaultPath = kf::toUtf16(path),
        .title = kf::toUtf16(slash == std::string::npos ? path : path.substr(slash + 1)),
        .relativePath = slash == std::string::npos
                            ? std::nullopt
                            : std::optional<kf::Text>(kf::toUtf16(path.substr(0, slash))),
        .updatedAt = kf::Date{.secondsSinceReference = date}});
  }
  // Reads the result paths in display order, so comparisons check the ranking as well as the
  // content.
  [[nodiscard]] std::vector<std::string> rows() const {
    std::vector<std::string> paths;
    for (const Item& item : model_->results().get()) paths.push_back(kf::toUtf8(item.vaultPath));
    return paths;
  }

  shell::testing::ShellFolders folders_;
  std::unique_ptr<kf::Defaults> settings_;
  FixedClock clock_;
  std::shared_ptr<shell::AppEnvironment> environment_;
  std::shared_ptr<NoteSwitcherModel> model_;
  std::optional<kf::Text> current_;
  std::vector<std::string> opened_;
};

TEST_F(NoteSwitcherModelTest, anEmptyQueryListsThisWindowThenTheVaultThenTheNewest) {
  for (const auto& [path, date] : std::vector<std::pair<std::string, double>>{
           {"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"Current", 5}}) {
    note(path, date);
  }
  // Added straight to the vault's list, as if another window had opened it, so A is missing from
  // this window's own history.
  environment_->noteMRUStore()->list.record(u"A");
  model_->recordOpened(u"C");
  EXPECT_EQ(environment_->noteMRUStore()->list.entries, (std::vector<kf::Text>{u"C", u"A"}));
  current_ = u"Current";
  model_->open();
  EXPECT_TRUE(model_->isOpen().get());
  // C comes from this window and A from the vault's list; D (4) and B (2) follow by date. Current
  // is left out of the empty query although it is the newest, but typing "cur" still finds it.
  EXPECT_EQ(rows(), (std::vector<std::string>{"C", "A", "D", "B"}));
  model_->setQuery(u"cur");
  EXPECT_EQ(rows(), std::vector<std::string>{"Current"});
  // The vault's list was saved at once (its write queued then lands).
  NoteMRUStore::waitForSaves();
  EXPECT_EQ(NoteMRUStore(environment_->vaultManager()->vaultURL()).list.entries,
            (std::vector<kf::Text>{u"C", u"A"}));
}

TEST_F(NoteSwitcherModelTest, keepsTheFirstHundredMatches) {
  {
    // The block ends the batch before the switcher opens, so the model sees all 150 notes.
    vault::VaultStore::Batch batch(environment_->vaultStore());
    for (int index = 0; index < 150; ++index) note("Note " + std::to_string(index), index);
  }
  model_->open();
  model_->setQuery(u"note");
  EXPECT_EQ(model_->results().get().size(), 100U);
  // All titles match "note" equally well, so the date decides, and the note with the highest index
  // is the newest.
  EXPECT_EQ(rows().front(), "Note 149");
}

TEST_F(NoteSwitcherModelTest, selectionWrapsAndChoosingClosesBeforeTheNoteOpens) {
  note("One", 1);
  note("Two", 2);
  note("Three", 3);
  model_->open();
  // The rows are Three, Two, One with the first selected. One step back wraps to index 2, and one
  // step forward returns to 0.
  model_->moveSelection(-1);
  EXPECT_EQ(model_->selectionIndex().get(), 2);
  model_->moveSelection(1);
  EXPECT_EQ(model_->selectionIndex().get(), 0);
  ASSERT_TRUE(model_->selectedItem());
  EXPECT_EQ(model_->selectedItem()->vaultPath, u"Three");

  // A row whose note is gone leaves the switcher open.
  model_->openItem({.vaultPath = u"Gone", .title = u"Gone", .hint = {}});
  EXPECT_TRUE(model_->isOpen().get());

  model_->openItem(*model_->selectedItem());
  EXPECT_FALSE(model_->isOpen().get());
  // The switcher closes immediately, but the open callback waits for the main loop, so the note
  // opens only after closing is complete.
  EXPECT_TRUE(opened_.empty());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(opened_, std::vector<std::string>{"Three"});

  // Closed: choosing does nothing.
  model_->openItem({.vaultPath = u"One", .title = u"One", .hint = {}});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(opened_.size(), 1U);

  model_->setQuery(u"nothing matches");
  // With no rows there is nothing to wrap around, and the selection must stay empty rather than
  // point at an index.
  model_->moveSelection(1);
  EXPECT_EQ(model_->selectedItem(), std::nullopt);
}

TEST_F(NoteSwitcherModelTest, hintsShowTheFolderAndAPresentOrPastDate) {
  const kf::Date now{.secondsSinceReference = 5000};
  const auto ref = [](std::optional<kf::Text> folder, double date) {
    return vault::NoteRef{.vaultPath = u"x",
                          .title = u"x",
                          .relativePath = std::move(folder),
                          .updatedAt = kf::Date{.secondsSinceReference = date}};
  };
  const kf::Text present =
      kf::formatRelative(now, now, kf::RelativeUnitsStyle::abbreviated, "en_US");
  const kf::Text hourAgo = kf::formatRelative(now.addingSeconds(-3600), now,
                                              kf::RelativeUnitsStyle::abbreviated, "en_US");
  // A date later than now, 9000 against 5000, is shown as the present instead of a time in the
  // future.
  EXPECT_EQ(NoteSwitcherModel::hint(ref(std::nullopt, 9000), now, "en_US"), present);
  // 5000 - 1400 is 3600 seconds, one hour. An empty folder name counts as no folder, so no
  // separator appears before the date.
  EXPECT_EQ(NoteSwitcherModel::hint(ref(kf::Text(u""), 1400), now, "en_US"), hourAgo);
  EXPECT_EQ(NoteSwitcherModel::hint(ref(kf::Text(u"Projects"), 1400), now, "en_US"),
            u"Projects \u00B7 " + hourAgo);
  // The other expectations are built with the same formatter, so this one pins the actual wording.
  EXPECT_EQ(hourAgo, u"1 hr. ago");
}

TEST_F(NoteSwitcherModelTest, findsNotesByAliasUnlessMetadataLinesAreOff) {
  {
    std::ofstream(environment_->vaultManager()->vaultURL() / "Plan.kestrow", std::ios::binary)
        << "Plan\n$ aliases=Roadmap\n";
  }
  // The note was written to disk without note(), so the environment has to take up its vault again
  // to list it, and the model is then configured anew.
  environment_->adoptVaultManager(environment_->vaultManager());
  configure(environment_);
  model_->open();
  // Aliases are read in the background; a query made before the load ends could miss them.
  EXPECT_TRUE(kf::turnMainLoopUntil(
      [this] { return !environment_->noteAliasIndex()->isBuilding(); }, 30.0));
  kf::FakeMainLoopClock::settle();
  model_->setQuery(u"roadmap");
  EXPECT_EQ(rows(), std::vector<std::string>{"Plan"});

  // The setting is a string that holds a JSON array. The title Plan does not match "roadmap", so
  // once metadata lines are disabled the row has nothing left to match.
  settings_->set("disabledPrefixes", kf::PlistValue(std::string(R"(["metadata"])")));
  model_->refresh(true);
  EXPECT_TRUE(rows().empty());
}

TEST_F(NoteSwitcherModelTest, followsRenamesAndForgetsHistoryOnlyForAnotherVault) {
  model_->recordOpened(u"A");
  model_->recordOpened(u"B");
  model_->noteDidRename(u"A", u"Renamed");
  // The renamed note keeps its place behind B; a rename does not count as opening it.
  EXPECT_EQ(model_->windowMRU().entries, (std::vector<kf::Text>{u"B", u"Renamed"}));

  // Configuring again with the same vault keeps the window's history, even when a new environment
  // reaches that vault through a symbolic link. Only a different folder clears it.
  configure(environment_);
  EXPECT_EQ(model_->windowMRU().entries.size(), 2U);
  const auto vaultURL = environment_->vaultManager()->vaultURL();
  std::filesystem::create_directory_symlink(vaultURL, folders_.root() / "Link");
  auto linked = shell::AppEnvironment::create(
      std::make_shared<vault::VaultManager>(folders_.root() / "Link",
                                            std::make_shared<vault::WriteEchoTracker>()),
      markup::PrefixMapping::defaultMapping());
  configure(linked);
  EXPECT_EQ(model_->windowMRU().entries.size(), 2U);
  configure(folders_.environment("Other"));
  EXPECT_TRUE(model_->windowMRU().entries.empty());
}

TEST_F(NoteSwitcherModelTest, withoutAnEnvironmentListsNothing) {
  // This model is never configured, so it has no notes and no vault history. It must still open
  // and remember what this window opened.
  auto lone = NoteSwitcherModel::create(settings_.get(), &clock_);
  lone->recordOpened(u"A");
  lone->open();
  EXPECT_TRUE(lone->isOpen().get());
  EXPECT_TRUE(lone->results().get().empty());
  EXPECT_EQ(lone->windowMRU().entries, std::vector<kf::Text>{u"A"});
}

}  // namespace
}  // namespace kestrow::switcher
