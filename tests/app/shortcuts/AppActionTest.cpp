/*
 * Pins the tables behind the app's actions: their order, raw names, default keys, sections and
 * scopes. Whole-table loops check properties such as uniqueness and round trips, while a sample of
 * rows checks exact values. The fixed counts make an added or removed action show up here. The key
 * position mapping is checked at the end, since the defaults rely on it.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyPositions.h"

namespace kestrow::shortcuts {
namespace {

// The count, both ends and the set of names work together: 89 entries with 89 different names
// leave no room for a duplicate.
TEST(AppAction, listsEightyNineActionsInTableOrder) {
  const auto& all = allAppActions();
  ASSERT_EQ(all.size(), 89u);
  EXPECT_EQ(all.front(), AppAction::showSettings);
  EXPECT_EQ(all.back(), AppAction::jumpToPinnedNote9);
  std::set<std::string_view> names;
  for (AppAction action : all) {
    SCOPED_TRACE(std::string(rawValue(action)));
    EXPECT_EQ(appActionFromRawValue(rawValue(action)), action);
    names.insert(rawValue(action));
  }
  EXPECT_EQ(names.size(), 89u);
}

// The near misses cover a wrong first letter, a number past the last pinned note, a trailing space
// and a bare prefix; lookup must not trim, fold case or complete a name.
TEST(AppAction, rawValuesMatchExactly) {
  for (const char* raw : {"ShowSettings", "", "jumpToPinnedNote10", "showSettings ", "toggle"}) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(appActionFromRawValue(raw), std::nullopt);
  }
  EXPECT_EQ(rawValue(AppAction::savePDF), "savePDF");
}

// Packing a combo into one integer lets a set find clashes: insert reports false when two actions
// share both key and modifiers. With 8 of 89 actions unbound, 81 different combos remain.
TEST(AppAction, defaultsAreDistinctPhysicalKeys) {
  std::set<uint64_t> defaults;
  int unbound = 0;
  for (AppAction action : allAppActions()) {
    SCOPED_TRACE(std::string(rawValue(action)));
    const auto combo = defaultCombo(action);
    if (!combo) {
      ++unbound;
      continue;
    }
    EXPECT_TRUE(defaults.insert(packKeyCombo(*combo)).second);
    // Every default names a key that exists on a Linux keyboard.
    EXPECT_TRUE(evdevKeyCode(combo->keyCode));
  }
  EXPECT_EQ(unbound, 8);
}

TEST(AppAction, carriesTheTableOfEachAction) {
  namespace m = modifier;
  struct Case {
    AppAction action;
    std::optional<KeyCombo> combo;
    AppActionSection section;
    ShortcutScope scope;
    bool isFormat;
  };
  using enum AppActionSection;
  using enum ShortcutScope;
  // The pinned-note rows are there because key codes name positions and don't rise with the digit:
  // note 5 is 0x17 but note 6 is 0x16.
  const Case cases[] = {
      {AppAction::showSettings, KeyCombo{0x2B, m::command}, menuCommands, appWide, false},
      {AppAction::openTodaysNote, std::nullopt, menuCommands, appWide, false},
      {AppAction::pasteAndMatchStyle, KeyCombo{0x09, m::option | m::shift | m::command},
       editorActions, appWide, false},
      {AppAction::insertLineBelow, KeyCombo{0x24, m::command}, editorTextCommands, bodyEditor,
       false},
      {AppAction::pageUp, KeyCombo{0x74, 0}, editorTextCommands, bodyEditor, false},
      {AppAction::toggleComment, KeyCombo{0x2C, m::command}, editorTextCommands, bodyEditor, false},
      {AppAction::toggleBold, KeyCombo{0x0B, m::command}, editorTextCommands, appWide, true},
      {AppAction::toggleHighlight, std::nullopt, editorTextCommands, appWide, true},
      {AppAction::addNextOccurrence, KeyCombo{0x02, m::command}, editorTextCommands, bodyEditor,
       false},
      {AppAction::clipboardCapture, KeyCombo{0x31, m::option | m::shift}, global, appWide, false},
      {AppAction::jumpToPinnedNote4, KeyCombo{0x15, m::command}, pinnedNotes, appWide, false},
      {AppAction::jumpToPinnedNote5, KeyCombo{0x17, m::command}, pinnedNotes, appWide, false},
      {AppAction::jumpToPinnedNote6, KeyCombo{0x16, m::command}, pinnedNotes, appWide, false},
      {AppAction::jumpToPinnedNote8, KeyCombo{0x1C, m::command}, pinnedNotes, appWide, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.action)));
    EXPECT_EQ(defaultCombo(c.action), c.combo);
    EXPECT_EQ(section(c.action), c.section);
    EXPECT_EQ(shortcutScope(c.action), c.scope);
    EXPECT_EQ(isFormatCommand(c.action), c.isFormat);
  }
  int formats = 0, globals = 0;
  for (AppAction action : allAppActions()) {
    // Each bool adds 0 or 1, so the sums are counts over the whole table.
    formats += isFormatCommand(action);
    globals += isGlobal(action);
  }
  EXPECT_EQ(formats, 11);
  EXPECT_EQ(globals, 2);
  EXPECT_EQ(kf::toUtf8(title(AppAction::printNote)), "Print…");
  EXPECT_EQ(iconName(AppAction::exportNote), iconName(AppAction::importNote));
}

// The stored value is the title text, so the enumerator's own spelling "global" finds nothing.
TEST(AppActionSection, rawValuesAreTheEnglishTitles) {
  using enum AppActionSection;
  for (AppActionSection s :
       {menuCommands, editorActions, editorTextCommands, pinnedNotes, global}) {
    SCOPED_TRACE(std::string(rawValue(s)));
    EXPECT_EQ(appActionSectionFromRawValue(rawValue(s)), s);
    EXPECT_EQ(kf::toUtf8(title(s)), rawValue(s));
  }
  EXPECT_EQ(appActionSectionFromRawValue("global"), std::nullopt);
}

// Codes without an evdev counterpart are skipped. For the rest the way back must give the starting
// code, which fails if two codes share one evdev key, as the reverse lookup can return just one of
// them.
TEST(KeyPositions, evdevMappingIsOneToOne) {
  for (uint16_t code = 0; code < 0x80; ++code) {
    if (auto evdev = evdevKeyCode(code)) {
      SCOPED_TRACE(code);
      EXPECT_EQ(keyCodeForEvdev(*evdev), code);
    }
  }
  EXPECT_EQ(evdevKeyCode(0x06), 44);            // Z
  EXPECT_EQ(evdevKeyCode(0x37), std::nullopt);  // a modifier key
}

}  // namespace
}  // namespace kestrow::shortcuts
