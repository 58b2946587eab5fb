/*
 * Checks the registry that maps actions to palette entries, then the model that lists, filters and
 * runs them. The registry counts its changes in generation(). The model reads the entries when it
 * opens, narrows them by the query, and on execute closes at once but leaves the handler to a
 * later main loop turn. The fixture's handlers only note their action in ran_, so a test has to
 * call settle() before it looks there.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/palette/CommandPaletteModel.h"
#include "app/palette/PaletteActionRegistry.h"
#include "platform/base/MainLoop.h"

namespace kestrow::palette {
namespace {

using shortcuts::AppAction;

TEST(PaletteActionRegistry, countsRegistrationsAndRemovalsThatFoundAnEntry) {
  PaletteActionRegistry registry;
  int ran = 0;
  registry.registerAction(AppAction::newNote, {.handler = [&] { ran = 1; }});
  // A second registration replaces the entry and still counts as a change.
  registry.registerAction(AppAction::newNote, {.handler = [&] { ran = 2; }});
  EXPECT_EQ(registry.generation().get(), 2);
  registry.entries().at(AppAction::newNote).handler();
  EXPECT_EQ(ran, 2);
  // deleteNote was never registered, so the count stays at 2.
  registry.unregisterAction(AppAction::deleteNote);
  EXPECT_EQ(registry.generation().get(), 2);

  const std::vector<AppAction> bulk = {AppAction::zoomIn, AppAction::zoomOut, AppAction::pinNote};
  registry.registerActions(bulk, [](AppAction) { return PaletteEntry{}; });
  EXPECT_EQ(registry.generation().get(), 5);
  registry.unregisterAction(AppAction::zoomOut);
  // zoomOut is already gone, so only zoomIn and pinNote count: 5 + 1 for the single removal + 2
  // here = 8. newNote is the one entry left.
  registry.unregisterActions(bulk);
  EXPECT_EQ(registry.generation().get(), 8);
  EXPECT_EQ(registry.entries().size(), 1U);
}

class CommandPaletteModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_ = std::make_shared<PaletteActionRegistry>();
    model_ = CommandPaletteModel::create();
    model_->setRegistry(registry_);
    // Only newNote gets a shortcut, so rows with and without one can be told apart.
    model_->setShortcutProvider([](AppAction action) -> std::optional<shortcuts::KeyCombo> {
      if (action == AppAction::newNote) return shortcuts::KeyCombo{.keyCode = 0x2D};
      return std::nullopt;
    });
  }
  // A null `enabled` means the action can always run. Otherwise the flag is read anew on each
  // isEnabled call, so a test can flip it later, and it must live as long as the entry is used.
  void offer(AppAction action, bool* enabled = nullptr,
             std::optional<kf::Text> title = std::nullopt) {
    registry_->registerAction(action,
                              {.handler = [this, action] { ran_.push_back(action); },
                               .isEnabled = [enabled] { return enabled == nullptr || *enabled; },
                               .titleOverride = [title] { return title; }});
  }
  [[nodiscard]] std::vector<AppAction> rows() const {
    std::vector<AppAction> actions;
    for (const auto& item : model_->results().get()) actions.push_back(item.action);
    return actions;
  }

  // The fixture holds the owning pointer: resetting it makes the registry go away for the model
  // too.
  std::shared_ptr<PaletteActionRegistry> registry_;
  std::shared_ptr<CommandPaletteModel> model_;
  std::vector<AppAction> ran_;
};

TEST_F(CommandPaletteModelTest, listsTheEnabledOfferedCommandsInPaletteOrder) {
  bool disabled = false;
  // browseNotes is registered before newNote but listed after it, so registration order doesn't
  // decide. The other four are enabled and still left out of the list.
  for (const AppAction action :
       {AppAction::browseNotes, AppAction::newNote, AppAction::showCommandPalette,
        AppAction::showMainWindow, AppAction::textCapture, AppAction::clipboardCapture}) {
    offer(action);
  }
  offer(AppAction::deleteNote, &disabled);
  model_->open();
  EXPECT_TRUE(model_->isOpen().get());
  EXPECT_EQ(rows(), (std::vector<AppAction>{AppAction::newNote, AppAction::browseNotes}));
  EXPECT_TRUE(model_->results().get().front().shortcut.has_value());
  EXPECT_FALSE(model_->results().get().back().shortcut.has_value());
}

TEST_F(CommandPaletteModelTest, matchesTheShownTitleAndRanksByScore) {
  offer(AppAction::newNote);
  offer(AppAction::nextNote);
  offer(AppAction::renameNote, nullptr, kf::Text(u"Retitle"));
  model_->open();
  model_->setQuery(u"new");
  EXPECT_EQ(rows(), std::vector<AppAction>{AppAction::newNote});
  // The override replaces the built-in title for matching as well, so the old name finds nothing.
  model_->setQuery(u"rename");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(model_->selectedItem(), std::nullopt);
  model_->setQuery(u"retit");
  EXPECT_EQ(rows(), std::vector<AppAction>{AppAction::renameNote});
  // Only "Next Note" holds an x after "ne".
  model_->setQuery(u"nex");
  EXPECT_EQ(rows(), std::vector<AppAction>{AppAction::nextNote});
}

TEST_F(CommandPaletteModelTest, selectionWrapsAndRunningClosesFirst) {
  bool enabled = true;
  offer(AppAction::newNote);
  offer(AppAction::renameNote);
  offer(AppAction::deleteNote, &enabled);
  model_->open();
  // Selection starts at row 0 of three, so one step back wraps to row 2 and one step forward wraps
  // to 0 again.
  model_->moveSelection(-1);
  EXPECT_EQ(model_->selectionIndex().get(), 2);
  model_->moveSelection(1);
  EXPECT_EQ(model_->selectionIndex().get(), 0);

  model_->execute(*model_->selectedItem());
  EXPECT_FALSE(model_->isOpen().get());
  // The palette is closed already while the handler still waits for the next turn.
  EXPECT_TRUE(ran_.empty());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(ran_, std::vector<AppAction>{AppAction::newNote});

  // Closed: nothing runs.
  model_->execute({.action = AppAction::renameNote});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(ran_.size(), 1U);

  // Disabled by the time it runs: nothing runs.
  model_->open();
  model_->execute({.action = AppAction::deleteNote});
  // The flag drops after execute() but before the turn, so isEnabled has to be asked again right
  // before the handler runs.
  enabled = false;
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(ran_.size(), 1U);

  // A registry gone before the next turn runs nothing.
  model_->open();
  model_->execute({.action = AppAction::newNote});
  registry_.reset();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(ran_.size(), 1U);
  model_->open();
  // Reopening without a registry gives an empty list, not the rows of the last opening.
  EXPECT_TRUE(model_->results().get().empty());
}

}  // namespace
}  // namespace kestrow::palette
