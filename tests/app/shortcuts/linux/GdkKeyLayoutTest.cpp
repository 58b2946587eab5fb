/*
 * Runs the key layout against the default GDK display, so the expected names hold for the keymap
 * that display has loaded. The fixture hands one layout object to KeyCombo, whose three text forms
 * are compared case by case, and also asks it directly for the character a bare key types. The
 * modifier conversion is tested outside the fixture, as plain functions on bit masks.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/shortcuts/KeyCombo.h"
#include "app/shortcuts/linux/GdkKeyLayout.h"

namespace kestrow::platform {
namespace {

namespace m = shortcuts::modifier;
namespace keycode = shortcuts::keycode;
using shortcuts::KeyCombo;

// The virtual X server starts with the US layout.
class GdkKeyLayoutTest : public ::testing::Test {
 protected:
  // Has to run before a fixture object is built, because layout_ takes the default display in its
  // initializer.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "needs a display"; }

  GdkKeyLayout layout_{gdk_display_get_default()};
};

TEST_F(GdkKeyLayoutTest, rendersCombinationsOnTheUsLayout) {
  struct Case {
    KeyCombo combo;
    std::string display;
    std::optional<std::string> editorSpec;
    std::optional<std::string> keyEquivalent;
  };
  // The command flag prints as Ctrl and the control flag as Super. The key equivalent names the
  // key alone, so Ctrl+Z gives just "z".
  const Case cases[] = {
      {{keycode::z, m::command}, "Ctrl+Z", "Mod-z", "z"},
      {{keycode::b, m::command}, "Ctrl+B", "Mod-b", "b"},
      {{keycode::slash, m::control | m::command}, "Ctrl+Super+/", "Meta-Mod-/", "slash"},
      {{keycode::returnKey, m::command}, "Ctrl+Return", "Mod-Enter", "Return"},
      {{keycode::upArrow, m::option}, "Alt+Up", "Alt-ArrowUp", "Up"},
      {{keycode::f5, 0}, "F5", std::nullopt, "F5"},
      {{keycode::a, m::option | m::shift | m::command}, "Shift+Ctrl+Alt+A", "Alt-Shift-Mod-a", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.combo.displayString(layout_), c.display);
    EXPECT_EQ(c.combo.editorKeySpec(layout_), c.editorSpec);
    EXPECT_EQ(c.combo.keyEquivalent(layout_), c.keyEquivalent);
  }
}

TEST_F(GdkKeyLayoutTest, translatesWhatAKeyTypesWithoutModifiers) {
  EXPECT_EQ(layout_.translatedKeyName(keycode::a), "a");
  EXPECT_EQ(layout_.translatedKeyName(0x12), "1");  // not "!"
  EXPECT_EQ(layout_.translatedKeyName(keycode::f5), std::nullopt);
  EXPECT_EQ(layout_.translatedKeyName(0x37), std::nullopt);  // no evdev key
}

TEST(CarbonModifiers, mapsKeyEventStateToStoredFlags) {
  struct Case {
    unsigned state;
    uint32_t flags;
  };
  // Ctrl is 0x100, Shift 0x200 and Alt 0x800, which add up to 0xB00. Lock, button, Meta and Hyper
  // bits add nothing.
  const Case cases[] = {
      {GDK_LOCK_MASK | GDK_CONTROL_MASK, 0x100},
      {GDK_CONTROL_MASK | GDK_SHIFT_MASK, 0x300},
      {GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK, 0xB00},
      {GDK_SUPER_MASK, 0x1000},
      {GDK_BUTTON1_MASK | GDK_META_MASK | GDK_HYPER_MASK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(carbonModifiers(static_cast<GdkModifierType>(c.state)), c.flags);
    // The way back is compared as flags, not as GDK state, since dropped bits such as Lock cannot
    // return.
    EXPECT_EQ(carbonModifiers(gdkModifiers(c.flags)), c.flags);
  }
}

}  // namespace
}  // namespace kestrow::platform
