/*
 * Publishes values under typed keys in scopes and reads them along a path of scopes that runs from
 * the nearest outwards. The cases show that the nearest scope with a value answers, that a reader
 * looks the value up at each read, and that a scope signals when its contents change. The last
 * test covers a shared router flag, which signals only when its value really changes.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/FocusedValues.h"
#include "app/commands/SettingsOpenRouter.h"
#include "app/editor/Note.h"

namespace kestrow::commands {
namespace {

std::shared_ptr<FocusedValueScope> scope() { return std::make_shared<FocusedValueScope>(); }

TEST(FocusedValues, theNearestPublisherOnThePathWinsAndAnEmptyComputedValueFallsThrough) {
  auto editor = scope();
  auto pane = scope();
  auto window = scope();
  std::vector<std::string> calls;
  window->publish<CreateNoteKey>([&] { calls.push_back("window"); });
  pane->publish<CreateNoteKey>([&] { calls.push_back("pane"); });
  // The editor offers the key only while it has something to offer.
  bool editorOffers = false;
  // The computed publisher is asked at each read. While it returns nullopt the search goes on to
  // the pane; once the flag is set, the same reader gets the editor's action.
  editor->publishComputed<CreateNoteKey>([&]() -> std::optional<FocusedAction> {
    if (!editorOffers) return std::nullopt;
    return [&] { calls.push_back("editor"); };
  });
  // One reader serves the whole test: its three reads differ only by what the scopes offer at that
  // moment.
  const FocusedValues values({editor, pane, window});

  (*values.createNote())();
  editorOffers = true;
  (*values.createNote())();
  pane->withdraw<CreateNoteKey>();
  editor->withdraw<CreateNoteKey>();
  (*values.createNote())();
  EXPECT_EQ(calls, (std::vector<std::string>{"pane", "editor", "window"}));

  // A key nobody on the path publishes reads as none; so does everything without a focus.
  EXPECT_FALSE(values.pinNote());
  EXPECT_FALSE(FocusedValues().createNote());
  EXPECT_TRUE(FocusedValues().chain().empty());
}

TEST(FocusedValues, aValueHeldByAReaderIsReadAgainFromItsPublisher) {
  auto window = scope();
  int changes = 0;
  window->changed().connect([&] { ++changes; });
  window->publish<SelectedNoteKey>(editor::Note{.title = u"Plan", .vaultPath = u"Plan"});
  bool shown = false;
  // The binding is a pair of closures over the publisher's own variable, so a write through a
  // reader changes `shown` itself and not a copy.
  window->publish<ShowSettingsKey>(
      {.get = [&] { return shown; }, .set = [&](bool value) { shown = value; }});
  const FocusedValues values({window});
  ASSERT_TRUE(values.selectedNote());
  EXPECT_EQ(values.selectedNote()->vaultPath, u"Plan");

  // Setting a flag binding writes through to the publisher at once.
  values.showSettings()->set(true);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(values.showSettings()->get());

  // The publisher went: what the reader kept now reads as none.
  window->withdrawAll();
  EXPECT_FALSE(values.selectedNote());
  EXPECT_FALSE(values.showSettings());
  // Two publishes and one withdrawal of everything; withdrawing what is not there is silent.
  window->withdraw<PinNoteKey>();
  window->withdrawAll();
  EXPECT_EQ(changes, 3);
  // The scope is empty by now, yet invalidate still signals and takes the count from 3 to 4.
  window->invalidate();
  EXPECT_EQ(changes, 4);
}

TEST(FocusedValues, eachReaderAnswersWithItsOwnKeysValue) {
  auto window = scope();
  std::vector<int64_t> slots;
  std::vector<shortcuts::AppAction> commands;
  window->publish<PinNoteToSlotKey>([&](int64_t slot) { slots.push_back(slot); });
  // This key and the one above both carry an action on an int64_t. Adding 100 tells which ran:
  // slot 3 records 3, position 0 records 100.
  window->publish<SelectPinnedNoteKey>([&](int64_t position) { slots.push_back(100 + position); });
  window->publish<FormatEditorCommandKey>(
      [&](shortcuts::AppAction action) { commands.push_back(action); });
  window->publish<CoordinatedFocusDestinationKey>(
      {.destination = editor::EditorFocusCoordinator::Destination::browseNotes, .generation = 7});
  const FocusedValues values({window});
  (*values.pinNoteToSlot())(3);
  (*values.selectPinnedNote())(0);
  (*values.formatEditorCommand())(shortcuts::AppAction::toggleBold);
  EXPECT_EQ(slots, (std::vector<int64_t>{3, 100}));
  EXPECT_EQ(commands, std::vector{shortcuts::AppAction::toggleBold});
  EXPECT_EQ(values.coordinatedFocusDestination(),
            (CoordinatedFocusMarker{
                .destination = editor::EditorFocusCoordinator::Destination::browseNotes,
                .generation = 7}));
  // Keys of one value kind stay apart.
  EXPECT_FALSE(values.pinNote());
  EXPECT_FALSE(values.showCheatSheet());
  EXPECT_FALSE(values.findBarVM());
}

TEST(SettingsOpenRouter, aRepeatedRequestNotifiesOnce) {
  SettingsOpenRouter& router = SettingsOpenRouter::shared();
  // The router is shared, so the flag gets a known value before the listener is attached;
  // otherwise the count would depend on what ran earlier.
  router.pendingShowSettings.set(false);
  int notified = 0;
  auto connection = router.pendingShowSettings.changed().connect([&] { ++notified; });
  router.pendingShowSettings.set(true);
  router.pendingShowSettings.set(true);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(router.pendingShowSettings.get());
  // Turning the flag off is a change too, hence the second notification. It also leaves the shared
  // flag clear for later tests.
  router.pendingShowSettings.set(false);
  EXPECT_EQ(notified, 2);
  // The lambda refers to the local counter and the router outlives this test, so the connection
  // has to be cut before the counter goes.
  connection.disconnect();
}

}  // namespace
}  // namespace kestrow::commands
