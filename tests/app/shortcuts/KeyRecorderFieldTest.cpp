/*
 * Drives the shortcut recorder as a plain state machine, without a window. A click or Space starts
 * recording, and a key press then records, clears, leaves or is refused. The Recording helper
 * starts each case with Ctrl+N bound and collects what the callbacks report. The tests compare
 * three things: the returned result, the reports, and the combo the field holds afterwards.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shortcuts/KeyRecorderField.h"
#include "tests/app/shortcuts/FakeKeyLayout.h"

namespace kestrow::shortcuts {
namespace {

namespace m = modifier;

// The display server's keycodes: evdev code + 8.
constexpr uint32_t escapeKey = 1 + 8;
// Events carry these numbers while recorded combos carry stored key positions, so the field has to
// translate: hardware code 30 + 8 = 38 is expected back as keycode::a.
constexpr uint32_t aKey = 30 + 8;
constexpr uint32_t returnKey = 28 + 8;
constexpr uint32_t tabKey = 15 + 8;
constexpr uint32_t spaceKey = 57 + 8;
constexpr uint32_t f1Key = 59 + 8;
constexpr uint32_t f2Key = 60 + 8;
constexpr uint32_t f5Key = 63 + 8;
constexpr uint32_t homeKey = 102 + 8;
constexpr uint32_t leftKey = 105 + 8;
constexpr uint32_t upKey = 103 + 8;
constexpr uint32_t leftCtrlKey = 29 + 8;
// A key no stored position names (KEY_MUTE).
constexpr uint32_t muteKey = 113 + 8;

// A recorder that records, and what it reported.
struct Recording {
  // The callbacks set in the constructor hold this object's address, so a Recording must not be
  // copied or moved.
  KeyRecorderField field;
  std::vector<std::optional<KeyCombo>> changes;
  int refusals = 0;

  // The old binding is given before the click, because the field turns down a caller's value while
  // it records. It also lets the tests tell a kept binding from a cleared one.
  explicit Recording(KeyRequirement requirement = KeyRequirement::shortcut) : field(requirement) {
    field.setOnChange([this](std::optional<KeyCombo> combo) { changes.push_back(combo); });
    field.setOnInvalidCombo([this] { ++refusals; });
    (void)field.update(KeyCombo{.keyCode = 0x2D, .modifiers = m::command});
    EXPECT_TRUE(field.click());
  }
};

// The recorded field defaults to no combo, so the Escape case, which clears the binding, is
// checked by the same lines as the cases that record one.
TEST(KeyRecorderField, decidesWhichKeysFormAShortcut) {
  struct Case {
    const char* name;
    uint32_t keycode;
    uint32_t modifiers = 0;
    KeyRequirement requirement = KeyRequirement::shortcut;
    RecorderKeyResult result;
    std::optional<KeyCombo> recorded = std::nullopt;
  };
  using enum RecorderKeyResult;
  // Bare keys are accepted one by one, not by group: F1 and F5 pass but F2 does not, and Left and
  // Up pass but Home does not. A system-wide shortcut is stricter: Shift alone does not count as
  // its modifier, and F5 needs one too. In these rows command stands for Ctrl and control for
  // Super.
  const std::vector<Case> cases{
      {.name = "Escape alone clears", .keycode = escapeKey, .result = cleared},
      {.name = "Alt+Escape",
       .keycode = escapeKey,
       .modifiers = m::option,
       .result = recorded,
       .recorded = KeyCombo{keycode::escape, m::option}},
      {.name = "Return alone", .keycode = returnKey, .result = refused},
      // The focus keys leave the recording with the old binding kept.
      {.name = "Tab alone", .keycode = tabKey, .result = left},
      {.name = "Shift+Tab", .keycode = tabKey, .modifiers = m::shift, .result = left},
      {.name = "Ctrl+Tab",
       .keycode = tabKey,
       .modifiers = m::command,
       .result = recorded,
       .recorded = KeyCombo{keycode::tab, m::command}},
      {.name = "a letter alone", .keycode = aKey, .result = refused},
      {.name = "Ctrl+Return",
       .keycode = returnKey,
       .modifiers = m::command,
       .result = recorded,
       .recorded = KeyCombo{keycode::returnKey, m::command}},
      {.name = "Shift+A",
       .keycode = aKey,
       .modifiers = m::shift,
       .result = recorded,
       .recorded = KeyCombo{keycode::a, m::shift}},
      // Caps Lock is no stored modifier: the toolkit's state comes without it.
      {.name = "Caps Lock+A", .keycode = aKey, .result = refused},
      {.name = "F1 alone", .keycode = f1Key, .result = recorded, .recorded = KeyCombo{0x7A, 0}},
      {.name = "F5 alone", .keycode = f5Key, .result = recorded, .recorded = KeyCombo{0x60, 0}},
      {.name = "Left alone",
       .keycode = leftKey,
       .result = recorded,
       .recorded = KeyCombo{keycode::leftArrow, 0}},
      {.name = "Up alone",
       .keycode = upKey,
       .result = recorded,
       .recorded = KeyCombo{keycode::upArrow, 0}},
      {.name = "F2 alone", .keycode = f2Key, .result = refused},
      {.name = "Home alone", .keycode = homeKey, .result = refused},
      {.name = "a key without a position",
       .keycode = muteKey,
       .modifiers = m::command,
       .result = refused},
      {.name = "global: Shift+A",
       .keycode = aKey,
       .modifiers = m::shift,
       .requirement = KeyRequirement::systemWide,
       .result = refused},
      {.name = "global: F5 alone",
       .keycode = f5Key,
       .requirement = KeyRequirement::systemWide,
       .result = refused},
      {.name = "global: Super+Space",
       .keycode = spaceKey,
       .modifiers = m::control,
       .requirement = KeyRequirement::systemWide,
       .result = recorded,
       .recorded = KeyCombo{keycode::space, m::control}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new field for each case, since most results end the recording and would affect the next
    // key.
    Recording recording(c.requirement);
    EXPECT_EQ(recording.field.keyPressed({.hardwareKeycode = c.keycode, .modifiers = c.modifiers}),
              c.result);
    // A refusal is reported but keeps the recording open, so the user can try another key at once.
    if (c.result == refused) {
      EXPECT_EQ(recording.refusals, 1);
      EXPECT_TRUE(recording.changes.empty());
      EXPECT_TRUE(recording.field.isRecording());
      continue;
    }
    EXPECT_EQ(recording.refusals, 0);
    EXPECT_FALSE(recording.field.isRecording());
    // Leaving ends the recording without a report, and the Ctrl+N from the helper must still be
    // there.
    if (c.result == left) {
      EXPECT_TRUE(recording.changes.empty());
      EXPECT_EQ(recording.field.keyCombo(), (KeyCombo{.keyCode = 0x2D, .modifiers = m::command}));
      continue;
    }
    // Clearing counts as one change whose value is empty, which differs from no change at all. The
    // size must be checked fatally before the first element is read.
    ASSERT_EQ(recording.changes.size(), 1u);
    EXPECT_EQ(recording.changes[0], c.recorded);
    EXPECT_EQ(recording.field.keyCombo(), c.recorded);
    EXPECT_FALSE(recording.field.isRecording());
  }
}

// Pressing Ctrl on the way to Ctrl+A arrives as a key press of its own. It must neither be refused
// nor end the recording, or no combination could be typed.
TEST(KeyRecorderField, holdsOnWhileOnlyAModifierIsDown) {
  Recording recording;
  EXPECT_EQ(recording.field.keyPressed(
                {.hardwareKeycode = leftCtrlKey, .modifiers = m::command, .isModifierKey = true}),
            RecorderKeyResult::swallowed);
  EXPECT_TRUE(recording.field.isRecording());
  EXPECT_EQ(recording.refusals, 0);
  EXPECT_TRUE(recording.changes.empty());
}

// Outside a recording, Tab and Shift+Tab go on to the toolkit so that focus can move. Other keys
// are swallowed, and Escape does not clear the binding here as it does during a recording.
TEST(KeyRecorderField, idleTabMovesOnSpaceStartsAndOtherKeysDoNothing) {
  KeyRecorderField field;
  int changes = 0;
  field.setOnChange([&](std::optional<KeyCombo>) { ++changes; });
  EXPECT_EQ(field.keyPressed({.hardwareKeycode = tabKey}), RecorderKeyResult::passedOn);
  EXPECT_EQ(field.keyPressed({.hardwareKeycode = tabKey, .modifiers = m::shift}),
            RecorderKeyResult::passedOn);
  EXPECT_EQ(field.keyPressed({.hardwareKeycode = aKey, .modifiers = m::command}),
            RecorderKeyResult::swallowed);
  EXPECT_EQ(field.keyPressed({.hardwareKeycode = escapeKey}), RecorderKeyResult::swallowed);
  EXPECT_FALSE(field.isRecording());
  EXPECT_EQ(field.keyPressed({.hardwareKeycode = spaceKey}), RecorderKeyResult::started);
  EXPECT_TRUE(field.isRecording());
  EXPECT_EQ(changes, 0);
}

// While recording, both a new value and a second click return false. The refused value is dropped
// rather than kept for later: after focus is lost the field still holds Ctrl+N. Once idle, update
// is accepted again.
TEST(KeyRecorderField, keepsItsRecordingAgainstTheCallersValueAndEndsSilentlyOnFocusLoss) {
  Recording recording;
  const KeyCombo commandN{0x2D, m::command};
  EXPECT_FALSE(recording.field.update(KeyCombo{0x23, m::command}));
  EXPECT_FALSE(recording.field.click());
  // The fake table names just this one position, so the label "Ctrl+N" can come from nowhere but
  // the layout passed in.
  const testing::FakeKeyLayout layout({{0x2D, "n"}});
  EXPECT_EQ(recording.field.displayText(layout), "Press shortcut…");
  EXPECT_EQ(recording.field.accessibilityLabel(layout), "Recording shortcut");
  recording.field.focusLost();
  EXPECT_FALSE(recording.field.isRecording());
  EXPECT_TRUE(recording.changes.empty());
  EXPECT_EQ(recording.field.keyCombo(), commandN);
  EXPECT_EQ(recording.field.displayText(layout), "Ctrl+N");
  EXPECT_EQ(recording.field.accessibilityLabel(layout), "Shortcut: Ctrl+N");
  EXPECT_EQ(recording.field.accessibilityValue(layout), "Ctrl+N");
  EXPECT_TRUE(recording.field.update(std::nullopt));
  EXPECT_EQ(recording.field.displayText(layout), "None");
  EXPECT_EQ(recording.field.accessibilityLabel(layout), "Record shortcut");
  EXPECT_EQ(recording.field.accessibilityValue(layout), "None");
}

// The two texts differ by Shift, in line with the cases above where Shift+A is recorded for a
// shortcut but refused for a system-wide one.
TEST(KeyRecorderField, hintsNameTheModifiersTheRecorderTakes) {
  EXPECT_EQ(kf::toUtf8(KeyRecorderField::invalidComboHint(KeyRequirement::shortcut)),
            "Shortcuts require Ctrl, Alt, Shift or Super");
  EXPECT_EQ(kf::toUtf8(KeyRecorderField::invalidComboHint(KeyRequirement::systemWide)),
            "Global shortcuts require Ctrl, Alt or Super");
}

}  // namespace
}  // namespace kestrow::shortcuts
