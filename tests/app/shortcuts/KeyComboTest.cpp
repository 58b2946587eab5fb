/*
 * Checks the forms a key combo is turned into: the editor's key spec, the label shown to the user,
 * the toolkit's key name, JSON and a packed integer. Forms that depend on the keyboard take a
 * layout, so a small fake table and an empty layout stand in for the desktop's. The last test uses
 * the process-wide layout instead and has to put it back.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/shortcuts/KeyCombo.h"
#include "platform/base/JsonWriter.h"
#include "tests/app/shortcuts/FakeKeyLayout.h"

namespace kestrow::shortcuts {
namespace {

using testing::FakeKeyLayout;
namespace m = modifier;

const FakeKeyLayout usLayout({{keycode::a, "a"},
                              {keycode::b, "b"},
                              {keycode::z, "z"},
                              {keycode::slash, "/"},
                              {keycode::keypadEnter, "\r"},
                              {keycode::f5, ""}});
const NoKeyLayout noLayout;

// The prefixes come in a fixed order, Meta, Alt, Shift, Mod, for control, option, shift and
// command. All four with the A key give "Meta-Alt-Shift-Mod-a". Named keys such as Enter need no
// layout; letters do.
TEST(KeyCombo, editorKeySpecUsesPageNamesAndLayoutCharacters) {
  struct Case {
    KeyCombo combo;
    const KeyLayout* layout;
    std::optional<std::string> spec;
  };
  const Case cases[] = {
      {{keycode::returnKey, m::command}, &usLayout, "Mod-Enter"},
      {{keycode::leftArrow, m::control | m::command}, &usLayout, "Meta-Mod-ArrowLeft"},
      {{keycode::upArrow, m::option}, &usLayout, "Alt-ArrowUp"},
      {{keycode::b, m::command}, &usLayout, "Mod-b"},
      {{keycode::pageUp, 0}, &usLayout, "PageUp"},
      {{keycode::space, m::option}, &usLayout, "Alt-Space"},
      {{keycode::a, m::control | m::option | m::shift | m::command},
       &usLayout,
       "Meta-Alt-Shift-Mod-a"},
      // Keypad Enter has a page name although it has no display glyph.
      {{keycode::keypadEnter, 0}, &usLayout, "Enter"},
      {{keycode::forwardDelete, m::shift}, &noLayout, "Shift-Delete"},
      // A key the layout translates to nothing (or to an empty text) cannot be sent.
      {{keycode::b, m::command}, &noLayout, std::nullopt},
      {{keycode::f5, 0}, &usLayout, std::nullopt},
      {{keycode::returnKey, m::command}, &noLayout, "Mod-Enter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.combo.keyCode << "/" << c.combo.modifiers);
    EXPECT_EQ(c.combo.editorKeySpec(*c.layout), c.spec);
  }
}

// A layout may give more than one character for a key. Just the first is used, and lowering covers
// ASCII: "Ab" gives "a", while "Éx" keeps its "É".
TEST(KeyCombo, editorKeySpecLowersOnlyTheFirstCharacter) {
  const FakeKeyLayout layout({{keycode::a, "Ab"}, {keycode::b, "Éx"}});
  EXPECT_EQ((KeyCombo{keycode::a, m::command}.editorKeySpec(layout)), "Mod-a");
  EXPECT_EQ((KeyCombo{keycode::b, m::command}.editorKeySpec(layout)), "Mod-É");
}

// Without a label from the layout, the text is built from modifier names and the decimal key code,
// so the B key, code 11, becomes "Key11". Here command reads as Ctrl and control as Super.
TEST(KeyCombo, displayStringComesFromTheDesktopLabelOrFallsBackToTheCode) {
  EXPECT_EQ((KeyCombo{keycode::z, m::command}.displayString(usLayout)), "Ctrl+Z");
  EXPECT_EQ((KeyCombo{keycode::b, m::command}.displayString(noLayout)), "Ctrl+Key11");
  EXPECT_EQ((KeyCombo{105, m::control | m::option | m::shift | m::command}.displayString(noLayout)),
            "Shift+Ctrl+Alt+Super+Key105");
}

// Keys in the fixed table get their name even from the empty layout, while a letter depends on the
// layout. Keypad Enter has no name here, although the editor spec above gives it one.
TEST(KeyCombo, keyEquivalentNamesTableKeysWhateverTheLayout) {
  struct Case {
    uint16_t keyCode;
    const KeyLayout* layout;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {keycode::returnKey, &noLayout, "Return"},
      {keycode::tab, &noLayout, "Tab"},
      {keycode::space, &noLayout, "space"},
      {keycode::deleteKey, &noLayout, "BackSpace"},
      {keycode::escape, &noLayout, "Escape"},
      {keycode::pageDown, &noLayout, "Page_Down"},
      {keycode::upArrow, &noLayout, "Up"},
      {keycode::z, &usLayout, "z"},
      {keycode::z, &noLayout, std::nullopt},
      {keycode::f5, &usLayout, std::nullopt},
      {keycode::keypadEnter, &noLayout, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyCode);
    EXPECT_EQ((KeyCombo{c.keyCode, m::command}.keyEquivalent(*c.layout)), c.key);
  }
}

TEST(KeyCombo, storedFormRoundTrips) {
  const KeyCombo combo{.keyCode = keycode::c, .modifiers = m::command};
  EXPECT_EQ(kf::writeJson(combo.toJson()).value(), R"({"keyCode":8,"modifiers":256})");
  // The extremes fill the 16-bit key code and the 32-bit modifiers, so a narrower or signed step
  // on the way through JSON would change them.
  for (KeyCombo original : {combo, KeyCombo{0xFFFF, 0xFFFFFFFF}, KeyCombo{0, 0}}) {
    const auto decoded = kf::JsonDecode<KeyCombo>::decode(original.toJson(), "");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, original);
  }
}

// Each text is valid JSON, so the refusal comes from the decoder. 65536 and 4294967296 are one
// past the largest value of their fields and must not wrap to 0.
TEST(KeyCombo, decodingRefusesMissingAndOutOfRangeFields) {
  for (const char* text :
       {R"({"keyCode":8})", R"({"modifiers":256})", R"({"keyCode":65536,"modifiers":0})",
        R"({"keyCode":-1,"modifiers":0})", R"({"keyCode":8,"modifiers":4294967296})",
        R"({"keyCode":8.5,"modifiers":0})", R"({"keyCode":"8","modifiers":0})",
        R"({"keyCode":8,"modifiers":null})", "[8,256]", "null"}) {
    SCOPED_TRACE(text);
    const auto json = kf::parseJson(text);
    ASSERT_TRUE(json);
    EXPECT_FALSE(kf::JsonDecode<KeyCombo>::decode(*json, ""));
  }
}

// Option and command together are 0x900, which lands 32 bits up, and the key code 0x7E stays in
// the low bits.
TEST(KeyCombo, packsKeyCodeLowAndModifiersHigh) {
  const KeyCombo combo{.keyCode = 0x7E, .modifiers = m::option | m::command};
  EXPECT_EQ(packKeyCombo(combo), 0x0000'0900'0000'007EULL);
  EXPECT_EQ(unpackKeyCombo(packKeyCombo(combo)), combo);
}

// The calls without an argument read the installed layout each time, so the same combo changes its
// result as the layout comes and goes.
TEST(KeyCombo, renderingsFollowTheInstalledLayout) {
  const KeyCombo combo{.keyCode = keycode::b, .modifiers = m::command};
  EXPECT_EQ(combo.editorKeySpec(), std::nullopt);
  setCurrentKeyLayout(&usLayout);
  EXPECT_EQ(combo.editorKeySpec(), "Mod-b");
  EXPECT_EQ(translatedKeyName(keycode::b), "b");
  // Clears the process-wide layout so that other tests in this program start without one.
  setCurrentKeyLayout(nullptr);
  EXPECT_EQ(combo.displayString(), "Ctrl+Key11");
}

}  // namespace
}  // namespace kestrow::shortcuts
