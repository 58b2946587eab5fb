/*
 * Checks what a shortcut row shows and does as combinations are recorded, confirmed, cancelled,
 * refused or cleared. A test builds a row over a ShortcutStore and a fake hot key port, feeds it
 * through handleRecorded, then reads the row's line and texts and looks into the store and port
 * for the effects. Rows of one test share that store and port, so a combination taken through one
 * row is lost to another action. Bindings meant to look saved must be written before the store is
 * first used. The last test checks the panel's section list on its own.
 */
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shortcuts/ShortcutRowModel.h"
#include "app/shortcuts/ShortcutsPanelSections.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/shortcuts/FakeKeyLayout.h"

namespace kestrow::shortcuts {
namespace {

namespace m = modifier;

constexpr KeyCombo paletteKey{0x23, m::command};
constexpr KeyCombo undoKey{keycode::z, m::command};
constexpr KeyCombo ctrlAltN{0x2D, m::command | m::option};
constexpr KeyCombo altSpace{keycode::space, m::option};

// The desktop's hot keys: every registration succeeds or fails as told, and is remembered.
class FakeHotKeys final : public GlobalHotKeyPort {
 public:
  bool available = true;
  bool grants = true;
  std::map<AppAction, KeyCombo> registered;
  std::vector<AppAction> unregistered;

  [[nodiscard]] bool isAvailable() const override { return available; }
  bool registerHotKey(AppAction action, KeyCombo combo) override {
    // The old registration goes before the new one is tried, so a refusal leaves the action with
    // no hot key rather than its previous one.
    registered.erase(action);
    if (grants) registered[action] = combo;
    return grants;
  }
  void unregister(AppAction action) override {
    registered.erase(action);
    // Logged even when nothing was registered, so a test can see the request itself and not only
    // its effect on the map.
    unregistered.push_back(action);
  }
  [[nodiscard]] bool isRegistered(AppAction action) const override {
    return registered.contains(action);
  }
  [[nodiscard]] sigc::signal<void(AppAction)>& hotKeyRefused() override { return refused; }
  // The desktop takes an action's hot key back, as the portal's late answer does.
  void refuseLater(AppAction action) {
    // Erased before the signal goes out: a listener that asks isRegistered from its handler
    // already finds the hot key gone.
    registered.erase(action);
    refused.emit(action);
  }

  sigc::signal<void(AppAction)> refused;
};

// A store over a settings suite of its own, never saved.
class ShortcutRowModelTest : public ::testing::Test {
 protected:
  ShortcutRowModelTest()
      : defaults_("row-test", std::filesystem::temp_directory_path() / "kestrow-row-test") {}

  ShortcutStore& store() {
    // Built on first use, which lets a test call storeBindings beforehand. The same store then
    // serves until store_ is reset, and a reset leaves earlier references dangling, so rows over
    // the old store must be gone by then.
    if (!store_) store_.emplace(defaults_);
    return *store_;
  }
  // Stored bindings read by the next store, as an earlier version left them.
  void storeBindings(std::string json) {
    defaults_.set(std::string(ShortcutStore::defaultsKey), kf::Data{std::move(json)});
  }
  static std::string text(const kf::Text& value) { return kf::toUtf8(value); }

  kf::Defaults defaults_;
  // Declared after defaults_, so it is destroyed first, while the settings it was built on still
  // exist.
  std::optional<ShortcutStore> store_;
  FakeHotKeys hotKeys_;
};

// A combination held by another action stays pending in the row: cancelPending drops it,
// confirmPending writes it to the store and takes it from its holder.
TEST_F(ShortcutRowModelTest, anotherActionsCombinationWaitsForReassignOrCancel) {
  ShortcutRowModel row(AppAction::newNote, store(), &hotKeys_);
  row.handleRecorded(paletteKey);
  EXPECT_EQ(row.line(), ShortcutRowLine::pendingConflict);
  EXPECT_EQ(text(row.pendingConflictText()), "Already used by Command Palette");
  EXPECT_EQ(text(row.confirmLabel()), "Reassign");
  EXPECT_TRUE(row.isOutlined());
  // Nothing is written while the user decides.
  EXPECT_EQ(row.binding(), defaultCombo(AppAction::newNote));
  EXPECT_EQ(store().effectiveBinding(AppAction::showCommandPalette), paletteKey);

  row.cancelPending();
  EXPECT_EQ(row.line(), ShortcutRowLine::none);
  EXPECT_EQ(store().effectiveBinding(AppAction::showCommandPalette), paletteKey);

  row.handleRecorded(paletteKey);
  row.confirmPending();
  EXPECT_EQ(row.line(), ShortcutRowLine::none);
  EXPECT_EQ(row.binding(), paletteKey);
  // The loser ends with no shortcut at all. Falling back to its default would bring the collision
  // straight back, as that default is this very combination.
  EXPECT_EQ(store().effectiveBinding(AppAction::showCommandPalette), std::nullopt);
}

TEST_F(ShortcutRowModelTest, aReservedShortcutIsBoundOnlyWithUseAnywayAndNeverGlobally) {
  ShortcutRowModel row(AppAction::toggleTask, store(), &hotKeys_);
  row.handleRecorded(undoKey);
  EXPECT_EQ(text(row.pendingConflictText()), "Reserved by Undo (system shortcut)");
  EXPECT_EQ(text(row.confirmLabel()), "Use Anyway");
  EXPECT_TRUE(row.offersConfirm());
  row.confirmPending();
  EXPECT_EQ(row.binding(), undoKey);

  // A capture action would grab Shift+Ctrl+Z from every application: only Cancel is offered.
  ShortcutRowModel global(AppAction::textCapture, store(), &hotKeys_);
  global.handleRecorded(KeyCombo{keycode::z, m::shift | m::command});
  EXPECT_EQ(text(global.pendingConflictText()), "Reserved by Redo (system shortcut)");
  EXPECT_EQ(global.line(), ShortcutRowLine::pendingConflict);
  EXPECT_FALSE(global.offersConfirm());
  // Confirming without an offer must change nothing: the action keeps Alt+Space, its default, and
  // the conflict stays on the row.
  global.confirmPending();
  EXPECT_EQ(global.binding(), altSpace);
  EXPECT_EQ(global.line(), ShortcutRowLine::pendingConflict);
  EXPECT_EQ(global.keyRequirement(), KeyRequirement::systemWide);
}

TEST_F(ShortcutRowModelTest, escapeClearsTheBindingAtOnceEvenOverADefault) {
  ShortcutRowModel row(AppAction::newNote, store(), &hotKeys_);
  row.handleRecorded(std::nullopt);
  EXPECT_EQ(row.binding(), std::nullopt);
  // The clear is an entry holding nullopt, not a missing entry. With no entry the action would run
  // on its default again.
  EXPECT_TRUE(store().bindings().contains(AppAction::newNote));
  EXPECT_EQ(row.line(), ShortcutRowLine::none);
}

TEST_F(ShortcutRowModelTest, aRecordingOrAClearRemovesTheUpgradeClearCallout) {
  // The user gave Super+Ctrl+L to New Note before Select Line took it as its default.
  for (const std::optional<KeyCombo> recorded :
       {std::optional<KeyCombo>(ctrlAltN), std::optional<KeyCombo>()}) {
    SCOPED_TRACE(recorded ? "a recording" : "a clear");
    // Drops the previous pass's store so that the next store() call reads the JSON written below.
    // The row of that pass was local to it and is already gone.
    store_.reset();
    storeBindings(R"({"newNote":{"keyCode":37,"modifiers":4352}})");
    // This call finds the collision, unbinds Select Line and records the clear that the row then
    // shows. Key code 37 is 0x25, the key the fake layout below names l.
    ASSERT_EQ(store().resolveUpgradeConflicts().size(), 1u);
    ShortcutRowModel row(AppAction::selectLine, store(), &hotKeys_);
    EXPECT_EQ(row.line(), ShortcutRowLine::upgradeClear);
    EXPECT_EQ(text(row.upgradeClearText(testing::FakeKeyLayout({{0x25, "l"}}))),
              "Default Ctrl+L is used by New Note, which you assigned. Assign a shortcut?");
    row.handleRecorded(recorded);
    EXPECT_EQ(row.line(), ShortcutRowLine::none);
    EXPECT_TRUE(store().upgradeClears().empty());
  }
}

TEST_F(ShortcutRowModelTest, anUnheldClearedDefaultSaysTheKeyIsFreeAndDismissForgetsIt) {
  storeBindings(R"({"newNote":{"keyCode":37,"modifiers":4352}})");
  ASSERT_EQ(store().resolveUpgradeConflicts().size(), 1u);
  // New Note moves to another combination, so nobody holds the cleared default and the text says
  // the key is free instead of naming a holder.
  store().setBinding(ctrlAltN, AppAction::newNote);
  ShortcutRowModel row(AppAction::selectLine, store(), &hotKeys_);
  EXPECT_EQ(text(row.upgradeClearText(testing::FakeKeyLayout({{0x25, "l"}}))),
            "Default Ctrl+L was cleared when it collided with a shortcut you assigned; the key "
            "is free now. Assign a shortcut?");
  row.dismissUpgradeClear();
  EXPECT_EQ(row.line(), ShortcutRowLine::none);
}

TEST_F(ShortcutRowModelTest, standingConflictsNameTheFirstOwnerAndCountTheRest) {
  // Return is held by three built-in keys that Settings' app-wide scope overlaps.
  store().setBinding(KeyCombo{keycode::returnKey, 0}, AppAction::showSettings);
  ShortcutRowModel row(AppAction::showSettings, store(), &hotKeys_);
  // The list leaves out the action itself. Here it has three owners, so the text names the first
  // and counts 3 - 1 = 2 others.
  row.setStandingConflicts(store().conflictsByAction().at(AppAction::showSettings));
  EXPECT_EQ(row.line(), ShortcutRowLine::standingConflict);
  EXPECT_EQ(text(row.standingConflictText()),
            "Already used by New line / continue list and 2 others");

  // With exactly two owners both are named instead of counting one other.
  row.setStandingConflicts({BuiltInShortcut{"Accept autocomplete"}, AppAction::newNote});
  EXPECT_EQ(text(row.standingConflictText()), "Already used by Accept autocomplete and New Note");

  // Ctrl+V belongs to no action by default: only the built-in smart paste holds it.
  store().setBinding(KeyCombo{keycode::v, m::command}, AppAction::showSettings);
  row.setStandingConflicts(store().conflictsByAction().at(AppAction::showSettings));
  EXPECT_EQ(text(row.standingConflictText()),
            "Already used by Smart paste (rich text, media, tables)");
}

TEST_F(ShortcutRowModelTest, aCaptureActionsNewKeyBecomesItsHotKeyAndALosersIsDropped) {
  ShortcutRowModel capture(AppAction::textCapture, store(), &hotKeys_);
  capture.handleRecorded(KeyCombo{keycode::space, m::command | m::option});
  EXPECT_EQ(hotKeys_.registered.at(AppAction::textCapture),
            (KeyCombo{keycode::space, m::command | m::option}));
  EXPECT_FALSE(capture.registrationFailed());

  // New Note takes Alt+Shift+Space from Clipboard Capture: its hot key goes.
  ShortcutRowModel note(AppAction::newNote, store(), &hotKeys_);
  note.handleRecorded(KeyCombo{keycode::space, m::option | m::shift});
  EXPECT_EQ(text(note.pendingConflictText()), "Already used by Clipboard Capture");
  note.confirmPending();
  // Clipboard Capture never had a hot key in the fake, yet the request is logged. The single entry
  // also shows that Text Capture's hot key was left alone.
  EXPECT_EQ(hotKeys_.unregistered, std::vector<AppAction>{AppAction::clipboardCapture});
  EXPECT_EQ(store().effectiveBinding(AppAction::clipboardCapture), std::nullopt);
}

TEST_F(ShortcutRowModelTest, aRefusedHotKeyShowsItsLineForFiveSecondsFromEachRefusal) {
  kf::FakeMainLoopClock clock;
  hotKeys_.grants = false;
  ShortcutRowModel row(AppAction::textCapture, store(), &hotKeys_);
  row.handleRecorded(KeyCombo{keycode::space, m::command | m::option});
  EXPECT_EQ(row.line(), ShortcutRowLine::registrationFailed);
  EXPECT_TRUE(row.isOutlined());
  // The refusal does not undo the binding: the store keeps the combination and the row reports
  // that the desktop did not grant it.
  EXPECT_EQ(row.binding(), (KeyCombo{keycode::space, m::command | m::option}));
  clock.advance(2);
  row.handleRecorded(KeyCombo{keycode::space, m::control});
  // The second refusal came at 2 s, so this is 2 + 2.9 = 4.9 s after the first and the line still
  // stands. The next 0.2 s reach 5.1 s and it goes, though the second refusal is only 3.1 s old: a
  // repeat does not restart the timer.
  clock.advance(2.9);
  EXPECT_TRUE(row.registrationFailed());
  clock.advance(0.2);
  EXPECT_FALSE(row.registrationFailed()) << "gone 5 s after the first refusal";
  EXPECT_EQ(row.line(), ShortcutRowLine::none);
}

TEST_F(ShortcutRowModelTest, aRowComingOnScreenShowsAMissingHotKeyUntilTheNextOutcome) {
  kf::FakeMainLoopClock clock;
  ShortcutRowModel row(AppAction::clipboardCapture, store(), &hotKeys_);
  // The action has a default binding but the fake holds no registration for it, and the refresh
  // reports that mismatch as a failure.
  row.refreshRegistrationStatus();
  EXPECT_TRUE(row.registrationFailed());
  clock.advance(10);
  EXPECT_TRUE(row.registrationFailed()) << "no timer for a failure found on screen";
  row.handleRecorded(std::nullopt);
  EXPECT_FALSE(row.registrationFailed());
  // Without a binding there is nothing to miss.
  row.refreshRegistrationStatus();
  EXPECT_FALSE(row.registrationFailed());

  ShortcutRowModel ordinary(AppAction::newNote, store(), &hotKeys_);
  // New Note has no hot key either, but its shortcut is not system-wide, so none is missed.
  ordinary.refreshRegistrationStatus();
  EXPECT_FALSE(ordinary.registrationFailed());
}

TEST_F(ShortcutRowModelTest, aHotKeyRefusedAfterTheFactShowsItsLineAtOnceUntilTheNextOutcome) {
  kf::FakeMainLoopClock clock;
  ShortcutRowModel row(AppAction::textCapture, store(), &hotKeys_);
  ShortcutRowModel other(AppAction::clipboardCapture, store(), &hotKeys_);
  int changes = 0;
  row.changed().connect([&] { ++changes; });
  // A refusal at once, then a key the desktop takes at first.
  hotKeys_.grants = false;
  // This refusal starts the five-second reset at time 0. The grant at 1 s ends the failure early,
  // and the old reset must not touch the late refusal below.
  row.handleRecorded(KeyCombo{keycode::space, m::command | m::option});
  hotKeys_.grants = true;
  clock.advance(1);
  row.handleRecorded(KeyCombo{keycode::space, m::control});
  EXPECT_FALSE(row.registrationFailed());
  changes = 0;

  hotKeys_.refuseLater(AppAction::textCapture);
  EXPECT_TRUE(row.registrationFailed());
  EXPECT_EQ(row.line(), ShortcutRowLine::registrationFailed);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(other.registrationFailed()) << "only the refused action's row";
  // Brings the time to 11 s, well past the 5 s at which the first refusal's reset was due.
  clock.advance(10);
  EXPECT_TRUE(row.registrationFailed()) << "the first refusal's reset does not clear it";
  row.handleRecorded(KeyCombo{keycode::space, m::control | m::shift});
  EXPECT_FALSE(row.registrationFailed());
}

TEST_F(ShortcutRowModelTest, aDesktopWithoutGlobalShortcutsSaysSoAndRecordsNothing) {
  hotKeys_.available = false;
  ShortcutRowModel row(AppAction::textCapture, store(), &hotKeys_);
  // Nothing is registered here either, but an unavailable port takes precedence: the row shows the
  // unavailable line without an outline instead of a failure.
  row.refreshRegistrationStatus();
  EXPECT_FALSE(row.isRecordable());
  EXPECT_FALSE(row.isOutlined());
  EXPECT_EQ(row.line(), ShortcutRowLine::globalUnavailable);
  EXPECT_EQ(text(ShortcutRowModel::globalUnavailableText()),
            "Global shortcuts are not available on this desktop.");
  ShortcutRowModel ordinary(AppAction::newNote, store(), &hotKeys_);
  EXPECT_TRUE(ordinary.isRecordable());
}

TEST(ShortcutsPanelSections, listsFiveSectionsInOrderWithTheAsideOnlyOnGlobal) {
  const auto sections = shortcutsPanelSections(true);
  std::vector<std::string> titles;
  size_t actions = 0;
  for (const auto& section : sections) {
    titles.push_back(kf::toUtf8(section.title));
    EXPECT_EQ(section.aside.has_value(), section.section == AppActionSection::global);
    actions += section.actions.size();
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Menu Commands", "Editor Actions",
                                              "Editor Text Commands", "Pinned Notes", "Global"}));
  // The sections together must hold as many entries as there are actions, so a new action that is
  // placed in no section fails here.
  EXPECT_EQ(actions, appActionCount);
  EXPECT_EQ(kf::toUtf8(*sections.back().aside), "Works even when Kestrow is not focused");
  EXPECT_EQ(sections.back().actions,
            (std::vector<AppAction>{AppAction::textCapture, AppAction::clipboardCapture}));
  EXPECT_EQ(sections[0].actions.front(), AppAction::showSettings);

  for (const auto& section : shortcutsPanelSections(false)) EXPECT_FALSE(section.aside);
}

}  // namespace
}  // namespace kestrow::shortcuts
