/*
 * Checks that portalTrigger() joins the modifier names and the key with plus signs, in the fixed
 * order CTRL, ALT, SHIFT, LOGO, whatever order the flags are given in.
 */
#include <gtest/gtest.h>

#include "app/capture/hotkeys/PortalTrigger.h"
#include "app/shortcuts/KeyCombo.h"

namespace kestrow::capture::hotkeys {
namespace {

namespace modifier = shortcuts::modifier;

TEST(PortalTrigger, namesTheModifiersInOrderThenTheKey) {
  struct Case {
    uint32_t modifiers;
    const char* key;
    const char* trigger;
  };
  // The rows together fix the mapping: command gives CTRL, and control, the one flag left in the
  // fourth row, gives LOGO.
  for (const Case& c : {
           Case{modifier::option, "space", "ALT+space"},
           Case{modifier::option | modifier::shift, "space", "ALT+SHIFT+space"},
           Case{modifier::command | modifier::option, "F12", "CTRL+ALT+F12"},
           // Every flag, given in another order: the trigger's order stays.
           Case{modifier::control | modifier::shift | modifier::option | modifier::command,
                "bracketleft", "CTRL+ALT+SHIFT+LOGO+bracketleft"},
           Case{0, "F5", "F5"},
       }) {
    SCOPED_TRACE(c.trigger);
    EXPECT_EQ(portalTrigger(c.modifiers, c.key), c.trigger);
  }
}

}  // namespace
}  // namespace kestrow::capture::hotkeys
